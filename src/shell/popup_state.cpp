// The pop-ups' shared state (popup_state.h) and the shell's state flags
// (shell_state.h), defined apart from the window so that the screens that
// read them link without it.

#include "shell/popup_state.h"

#include "shell/access_codes.h"
#include "shell/shell_state.h"

int error_show_yesno_enable = 0;
int softwareupdated = 0;
bool password_style_changed = false;
int deleteeventrecord = 0;
int keyboard_isopen = 0;
bool keypad_position = false;
const char kPasswordPrompt[] = "Please enter security code and use OK button\nUse C button to clear or cancel";
const char kNotSavedText[] = "File Not Saved";

void resetPopupGlobals()
{
    error_show_yesno_enable = 0;
    softwareupdated = 0;
    password_style_changed = false;
    deleteeventrecord = 0;
    keyboard_isopen = 0;
    keypad_position = false;
    access_codes::resetAccessState();
}

int MVB_FAULT_SCREEN_old = 0;
int cab_in_file_temp = 0;
int cab_selected_maint = 0;
int cab_saved = 0;
int blurr_screen_required = 0;

void resetShellStateGlobals()
{
    MVB_FAULT_SCREEN_old = 0;
    cab_in_file_temp = 0;
    cab_selected_maint = 0;
    cab_saved = 0;
    blurr_screen_required = 0;
}
