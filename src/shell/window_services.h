/*
 * Adapts a MainWindow to the ShellServices interface, so code that holds ShellServices reaches the
 * window; a forward declaration of MainWindow is all this header needs.
 */
#pragma once
// The shell's side of ShellServices: each step is the window's own.

#include "shell/shell_services.h"

class MainWindow;

class WindowServices final : public ShellServices {
public:
    explicit WindowServices(MainWindow &window) : window_(window) {}

    void grpbox_setvisible() override;
    void error_show(const QString &text, int kind) override;
    void error_show(const QString &text, int kind, const QString &name) override;
    void ask(int question, const QString &text, std::function<void()> onYes) override;
    void Key_Pressed_Function() override;
    void startKeys() override;
    void homemenu_default() override;
    void maint_change_buttoncolor() override;
    void Check_DDU_Lock_Status() override;
    void cab_selected() override;
    void goHome() override;
    void password_Reset() override;
    void askCode(int stage, const QString &title, std::function<void()> onGranted, PadFocus focus) override;
    void keypad_open(bool top) override;
    QObject &lifetime() override;

private:
    // A reference, not owned: the window must outlive this object, since every override calls
    // straight into it.
    MainWindow &window_;
};
