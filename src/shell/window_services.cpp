/*
 * Forwards each ShellServices call to the MainWindow given at construction, and moves any callback
 * across instead of copying it. Only startKeys takes steps of its own before it hands over, and
 * lifetime hands back the window itself.
 */
#include "shell/window_services.h"

#include "shell/globals.h"
#include "shell/mainwindow.h"

void WindowServices::grpbox_setvisible() { window_.grpbox_setvisible(); }
void WindowServices::error_show(const QString &text, int kind) { window_.error_show(text, kind); }
void WindowServices::error_show(const QString &text, int kind, const QString &name)
{
    window_.error_show(text, kind, name);
}
void WindowServices::ask(int question, const QString &text, std::function<void()> onYes)
{
    window_.ask(question, text, std::move(onYes));
}
void WindowServices::Key_Pressed_Function() { window_.Key_Pressed_Function(); }

// Drops Enter and Return from the window's navigation and zeroes key_press_count before
// Key_Pressed_Function runs, so that call begins with the count at zero.
void WindowServices::startKeys()
{
    Navigation &navigation = window_.navigation();
    navigation.drop(KeypadKey::Enter);
    navigation.key_press_count = 0;
    navigation.drop(KeypadKey::Return);
    window_.Key_Pressed_Function();
}

void WindowServices::homemenu_default() { window_.homemenu_default(); }
void WindowServices::maint_change_buttoncolor() { window_.maint_change_buttoncolor(); }
void WindowServices::Check_DDU_Lock_Status() { window_.Check_DDU_Lock_Status(); }
void WindowServices::cab_selected() { window_.cab_selected(); }
void WindowServices::goHome() { window_.goHome(); }
void WindowServices::password_Reset() { window_.password_Reset(); }
void WindowServices::askCode(int stage, const QString &title, std::function<void()> onGranted, PadFocus focus)
{
    window_.askCode(stage, title, std::move(onGranted), focus);
}
void WindowServices::keypad_open(bool top) { window_.keypad_open(top); }
// The window is the QObject handed out, so connections or children tied to it end when the window
// does.
QObject &WindowServices::lifetime() { return window_; }
