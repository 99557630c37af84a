#pragma once
// What every screen family holds: the shell's services (hiding the screen
// boxes, the message box, the key navigation pass, going home, the password
// pad: shell/shell_services.h), the form whose widgets its pages fill, the
// registry it registers its key rings, tick rows, VCU page openers, pop-up
// targets and focus resets with, and the navigation whose cursor and
// waiting keys its key rings serve. See docs/design.md, "Adding a screen".

#include "shell/navigation.h"

class ScreenRegistry;
class ShellServices;
class Ui_MainWindow;

struct ScreenContext {
    ShellServices &shell;
    Ui_MainWindow &ui;
    ScreenRegistry &registry;
    Navigation &navigation;
};

class Screen {
public:
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;
    virtual ~Screen() = default;

protected:
    explicit Screen(const ScreenContext &context)
        : context(context)
        , shell(context.shell)
        , ui(context.ui)
        , registry(context.registry)
        , navigation(context.navigation)
    {
    }

    // The whole context, for the helpers and pages a family hands it on to.
    const ScreenContext context;
    ShellServices &shell;
    Ui_MainWindow &ui;
    ScreenRegistry &registry;
    Navigation &navigation;
};
