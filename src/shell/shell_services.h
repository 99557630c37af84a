#pragma once
// What a screen may ask of the shell: the one door from a page to the
// window. The shell implements it over MainWindow (shell/window_services.h);
// a test of one page hands in a double (tests/support/shell_services_double.h).
// The names of the steps are the ones the other subsystems know them by.

#include <QString>

#include <functional>

class QObject;

// When the password pad repaints the key focus after a right code: before
// the action, so the page beneath keeps its cursor, or after it, for an
// action that opens a page whose cursor the repaint then starts.
enum class PadFocus { BeforeAction, AfterAction };

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // Hides every screen box and pop-up; a page opener calls it before it
    // shows its own box.
    virtual void grpbox_setvisible() = 0;
    // The message box with `text`; `kind` is a message_kind (shell/screen_ids.h).
    virtual void error_show(const QString &text, int kind) = 0;
    // The same, `name` (a part of `text` that names a file) shortened in its
    // middle where the whole text needs more lines than the box has; the
    // rest of the text stands whole.
    virtual void error_show(const QString &text, int kind, const QString &name) = 0;
    // The YES/NO question `text`; YES runs `onYes`, which shows what follows
    // in the box's place (its result, or the pad above the question); NO, or
    // a box that replaces the question, drops it. `question` (a
    // confirm_question) names the question while it awaits its answer.
    virtual void ask(int question, const QString &text, std::function<void()> onYes) = 0;
    // One key navigation pass over the screen on show, with the key flags
    // as they stand; an opener calls it to paint its first highlight.
    virtual void Key_Pressed_Function() = 0;
    // The key cursor at the start of the screen on show (no key pending),
    // then a navigation pass.
    virtual void startKeys() = 0;

    // Resting looks of the home menu row and of the maintenance menu.
    virtual void homemenu_default() = 0;
    virtual void maint_change_buttoncolor() = 0;
    // Shows the maintenance lock as it stands.
    virtual void Check_DDU_Lock_Status() = 0;
    // Names the cab-dependent rows and labels after the cab choice.
    virtual void cab_selected() = 0;
    // What the home entry does.
    virtual void goHome() = 0;

    // Resting looks of the password pad's keys.
    virtual void password_Reset() = 0;
    // Opens the password pad titled `title` for the access code of `stage`
    // (a pad_stage). The right code closes the pad and runs `onGranted`,
    // with the focus repaint where `focus` puts it; a wrong code says so
    // and waits for another; a pad closed otherwise drops the action.
    virtual void askCode(int stage, const QString &title, std::function<void()> onGranted, PadFocus focus) = 0;
    // Opens the on-screen keyboard, empty, at the top or at the bottom, for
    // the destination already in Keypad_Stage.
    virtual void keypad_open(bool top) = 0;

    // The object whose life bounds the screens' connections, timers and
    // background work: what a page hands to connect() or runInBackground().
    virtual QObject &lifetime() = 0;
};
