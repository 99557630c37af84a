#pragma once
// A stand-in for the shell, for tests of one page on a bare form: it does
// nothing but note each step a page asks for, in order, and the texts of
// the message boxes.

#include "shell/shell_services.h"

#include <QObject>
#include <QStringList>

class RecordingShell final : public ShellServices {
public:
    QStringList calls;    // the steps asked for, by name
    QStringList messages; // error_show's and ask's texts
    std::function<void()> onYes; // what the last question's YES would run
    std::function<void()> onGranted; // what the last code asked for would run

    int count(const QString &step) const { return int(calls.count(step)); }

    void grpbox_setvisible() override { calls << QStringLiteral("grpbox_setvisible"); }
    void error_show(const QString &text, int) override
    {
        calls << QStringLiteral("error_show");
        messages << text;
    }
    void error_show(const QString &text, int kind, const QString &) override { error_show(text, kind); }
    void ask(int, const QString &text, std::function<void()> yes) override
    {
        calls << QStringLiteral("ask");
        messages << text;
        onYes = std::move(yes);
    }
    void Key_Pressed_Function() override { calls << QStringLiteral("Key_Pressed_Function"); }
    void startKeys() override { calls << QStringLiteral("startKeys"); }
    void homemenu_default() override { calls << QStringLiteral("homemenu_default"); }
    void maint_change_buttoncolor() override { calls << QStringLiteral("maint_change_buttoncolor"); }
    void Check_DDU_Lock_Status() override { calls << QStringLiteral("Check_DDU_Lock_Status"); }
    void cab_selected() override { calls << QStringLiteral("cab_selected"); }
    void goHome() override { calls << QStringLiteral("goHome"); }
    void password_Reset() override { calls << QStringLiteral("password_Reset"); }
    void askCode(int, const QString &, std::function<void()> granted, PadFocus) override
    {
        calls << QStringLiteral("askCode");
        onGranted = std::move(granted);
    }
    void keypad_open(bool) override { calls << QStringLiteral("keypad_open"); }
    QObject &lifetime() override { return lifetime_; }

private:
    QObject lifetime_;
};
