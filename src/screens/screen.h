#pragma once
// What every screen family holds: the window, for the shell's common steps
// (hiding the screen boxes, the message box, the key navigation pass, going
// home), the form whose widgets its pages fill, the registry it registers
// its key rings, tick rows, VCU page openers, pop-up targets and focus
// resets with, and the navigation whose cursor and waiting keys its key
// rings serve. See docs/design.md, "Adding a screen".

#include "shell/navigation.h"

class MainWindow;
class ScreenRegistry;
class Ui_MainWindow;

struct ScreenContext {
    MainWindow &window;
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
        : window(context.window)
        , ui(context.ui)
        , registry(context.registry)
        , navigation(context.navigation)
    {
    }

    MainWindow &window;
    Ui_MainWindow &ui;
    ScreenRegistry &registry;
    Navigation &navigation;
};
