/*
 * Defines the shell's style sheets and the GUI-thread globals with their start values, plus
 * resetShellGlobals, which puts each of those globals back. Each style sheet is a constant text
 * that widgets receive through setStyleSheet. Within one family (menu, submenu, menu tab,
 * password, keypad, cab), the plain, select and border variants differ only in background, text
 * colour or an added border line. The key cursor can therefore mark a control just by swapping its
 * sheet. Every mutable global gets its start value twice: once in its initialiser here and once in
 * resetShellGlobals. A start value changed in one place must be changed in the other.
 */
#include "shell/globals.h"

// Resting look of the main menu buttons; homemenu_default gives it to the four menu buttons, and
// the cab focus reset gives it to the cab buttons.
const QString Key_menu_Style = QStringLiteral(
    "font: 75 20pt DejaVu Sans; background-color: rgb(41, 36, 36); color: rgb(122, 122, 122);border: 2 px groove rgb(102, 102, 102);");
const QString Key_menu_border_Style = QStringLiteral(
    "background-color: rgb(41, 36, 36);color: rgb(122, 122, 122);font: 75 22pt Sans; border:2px solid rgb(122, 122, 122);");
const QString key_menu_select_Style = QStringLiteral(
    "border-style:none;background-color: rgb(41, 36, 36);color: rgb(230,172,0);font: 75 22pt Sans;");
// Selected text colour plus the grey border; home_default puts it on the home button.
const QString key_menu_border_select_Style = QStringLiteral(
    "border-style:none;background-color: rgb(41, 36, 36);color: rgb(230,172,0);font: 75 22pt Sans; border:2px solid rgb(122, 122, 122);");
// The teal background marks the selected submenu entry; this variant adds the grey border, and
// Key_submenu_select_Style below has none.
const QString Key_submenu_select_border_Style = QStringLiteral(
    "font: 75 20pt DejaVu Sans;background-color: rgb(40,90,102);color: rgb(122, 122, 122); border:2px solid rgb(122, 122, 122);");
const QString Key_submenu_select_Style = QStringLiteral(
    "font: 75 20pt DejaVu Sans;background-color: rgb(40,90,102);color: rgb(122, 122, 122);");
const QString Key_submenu_border_Style = QStringLiteral(
    "background-color: rgb(41, 36, 36);color: rgb(122, 122, 122);font: 75 20pt DejaVu Sans; border:2px solid rgb(122, 122, 122);");
// Same as Key_submenu_border_Style except for a brighter border colour.
const QString Key_submenu_border_Bright_Style = QStringLiteral(
    "background-color: rgb(41, 36, 36);color: rgb(122, 122, 122);font: 75 20pt DejaVu Sans; border:2px solid rgb(212, 212, 212);");
// Resting submenu look with no border; the focus resets return the subsystem, inching and
// maintenance buttons to it.
const QString Key_submenu_Style = QStringLiteral(
    "font: 75 20pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(122, 122, 122); border-style:none;");
const QString Key_menutab_select_Style = QStringLiteral(
    "font: 75 22pt DejaVu Sans;background-color: rgba(241, 241, 195, 150);color: rgb(0,0,0);");
const QString Key_menutab_select_border_Style = QStringLiteral(
    "font: 75 22pt DejaVu Sans;background-color: rgba(241, 241, 195, 150);color: rgb(0,0,0);border:2px solid rgb(122, 122, 122);");
const QString Key_menutab_Style = QStringLiteral(
    "font: 75 22pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(102,102,102);");
const QString Key_menutab_border_Style = QStringLiteral(
    "font: 75 22pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(102,102,102);border:2px solid rgb(122, 122, 122);");
const QString Password_Button_Style = QStringLiteral(
    "font: 26pt DejaVu Serif;font-weight:500;background-color: rgb(94,93,88);color: rgb(0,0,0);border: 2px solid #070707;background: qradialgradient(cx: 0.3, cy: -0.4,fx: 0.3, fy: -0.4,radius: 1.35, stop: 0 #6d6e68, stop: 1 #53544f);");
const QString Password_Button_Style_Border = QStringLiteral(
    "font: 26pt DejaVu Serif;font-weight:500;background-color: rgb(94,93,88);color: rgb(0,0,0);border:2px solid rgb(122, 122, 122);background: qradialgradient(cx: 0.3, cy: -0.4,fx: 0.3, fy: -0.4,radius: 1.35, stop: 0 #6d6e68, stop: 1 #53544f);");
const QString Password_Text_Style = QStringLiteral(
    "font: 22pt DejaVu Serif;border: 2px solid #070707;color: #070707;background-color: rgb(135, 133, 121);");
const QString Password_Error_Style = QStringLiteral(
    "font: 22pt DejaVu Serif;border: 2px solid #070707;color: #ff0000;background-color: rgb(135, 133, 121);");
const QString Password_Line_Style = QStringLiteral(
    "color #070707;border:2px solid #070707;");
const QString Password_Box_Style = QStringLiteral(
    "background-color: rgb(94,93,88);border:2px solid #070707;");
const QString Password_Header_Style = QStringLiteral(
    "font: 75 22pt Sans;border:1px solid #070707;");
const QString Keypad_Button_Style = QStringLiteral(
    "background-color: rgb(94,93,88); color: rgb(0, 0, 0); font: 28pt Ubuntu;border: 1px groove rgb(40,90,102);");
const QString Keypad_Button_Border_Style = QStringLiteral(
    "background-color: rgb(94,93,88); color: rgb(0, 0, 0); font: 28pt Ubuntu;border: 1px groove rgb(40,90,102); border:4px solid rgb(122, 122, 122);");
// The two cab button looks differ only in background: the dark one here and the teal one of
// Cab_button_blue.
const QString Cab_button_normal = QStringLiteral(
    "font: 75 20pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(122, 122, 122);");
const QString Cab_button_blue = QStringLiteral(
    "font: 75 20pt DejaVu Sans;background-color: rgb(40,90,102);color: rgb(122, 122, 122);");

// Working texts start empty; resetShellGlobals clears each one.
QString datetimestring;
QString password_text;
QString Keypad_Text;
QString Subsystem_No;
QString edit;
QString time_sub;
QString subsys_sub;
QString code_sub;
QString faultmessage_sub;
QString subsys_locotype;
QString filename_diag;
QString status_diagdb;
QString locodetails_status;
QString Loco_Details;
QString loadsave_filename;
QString MVB_Loco1_NO_String_old;

// Starts null; resetShellGlobals sets it back to null without touching any timer object it pointed
// to.
QTimer *timer1 = nullptr;
int screen_id = 0;
int old_screen_id = 0;
bool blurr_screen_present = false;

int cab_selected_LPC = 0;
// B at start, matching the header's rule for a unit whose cab has not been answered yet.
CabEnd cab_end = CabEnd::B;
int fault_flag = 0;
int info_flag = 0;
int screennumber_sub = 0;
int timer_increment = 0;
// The maintenance area starts locked.
bool DDU_Maintenance_Password_lock = true;
int loco_subsys = 1;
// The start value 3 is also the touch debounce reload.
int key_pressure_max = 3;
int globle_faultlabel = 1;
bool MVB_enum_EMD = true;

int confirm_flag = 0;
int masterslave_flag = 0;
int PasswordPad_Stage = 0;
int Keypad_Stage = 0;
int DialogBox_Select = 0;
int Table_updown_Fault = 0;
int Total_Table_Row_Fault = 0;
bool updown_check = false;

// Restores every global of the header to the initialiser above. No value depends on another, so
// the order of the statements does not matter.
void resetShellGlobals()
{
    datetimestring.clear();
    password_text.clear();
    Keypad_Text.clear();
    Subsystem_No.clear();
    edit.clear();
    time_sub.clear();
    subsys_sub.clear();
    code_sub.clear();
    faultmessage_sub.clear();
    subsys_locotype.clear();
    filename_diag.clear();
    status_diagdb.clear();
    locodetails_status.clear();
    Loco_Details.clear();
    loadsave_filename.clear();
    MVB_Loco1_NO_String_old.clear();
    timer1 = nullptr;
    screen_id = old_screen_id = 0;
    blurr_screen_present = false;
    // Chained assignments run right to left, so every variable in the chain ends at 0.
    cab_selected_LPC = fault_flag = info_flag = screennumber_sub = timer_increment = 0;
    cab_end = CabEnd::B;
    // These are the only start values that are not zero, false or empty; each must equal its
    // initialiser above.
    DDU_Maintenance_Password_lock = true;
    loco_subsys = 1;
    key_pressure_max = 3;
    globle_faultlabel = 1;
    MVB_enum_EMD = true;
    confirm_flag = masterslave_flag = PasswordPad_Stage = Keypad_Stage = DialogBox_Select = 0;
    Table_updown_Fault = Total_Table_Row_Fault = 0;
    updown_check = false;
}
