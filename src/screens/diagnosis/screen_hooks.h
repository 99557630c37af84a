#pragma once
// What the diagnosis screens need of the shell, handed in by the one who
// builds them: hiding every page and pop-up before one is shown, the message
// box, the reset of the home menu row and the start of the key highlight on
// a newly opened view. A hook left empty does nothing (tests of one screen).

#include <QString>

#include <functional>

struct ScreenHooks {
    std::function<void()> hideAllPages;                        // grpbox_setvisible()
    std::function<void(const QString &text, int kind)> messageBox; // error_show(text, kind)
    std::function<void()> startKeyHighlight; // key_press_count, Enter, Return to 0; Key_Pressed_Function()
    std::function<void()> resetHomeMenu;     // homemenu_default()

    void hideAll() const { if (hideAllPages) hideAllPages(); }
    void message(const QString &text, int kind) const { if (messageBox) messageBox(text, kind); }
    void startKeys() const { if (startKeyHighlight) startKeyHighlight(); }
    void resetMenu() const { if (resetHomeMenu) resetHomeMenu(); }
};
