#pragma once
// The key navigation's state: the keys waiting for the next navigation
// pass, the cursor over the screen on show, its bounds and level, and the
// home area's flags. The window owns one and hands it to every screen
// through ScreenContext.
//
// A key travels one way: the keypad link's parser hands each frame's code
// to the window, which posts the key here; the refresh tick sees a key
// waiting and runs the pass (MainWindow::Key_Pressed_Function), which
// serves the first key screen on show; the screen reads the keys and moves
// the cursor held here; the pass ends by clearing every key.
//
// GUI thread only. The key events for the vehicle are atomics of their own
// (bus/shared_state.h) and do not pass through here.

#include "input/keypad_parser.h"

#include <functional>

class Navigation {
public:
    // ---- Keys waiting for the pass ----

    // A key press from the keypad link. A key posted twice before the pass
    // counts once.
    void post(KeypadKey key);
    // Whether the refresh tick should run a pass: any key waits other than
    // brightness-up, which alone waits for the next one.
    bool keyWaiting() const;
    // Forgets one waiting key (an opener that only paints its highlight
    // drops Enter and Return first).
    void drop(KeypadKey key);
    // Forgets every waiting key: the end of each pass.
    void Rest_Key_Pressed();

    // The waiting keys by their names.
    bool Key_BRUP_Pressed() const { return waiting(KeypadKey::BrightnessUp); }
    bool Key_Auto_Pressed() const { return waiting(KeypadKey::Auto); }
    bool Key_BRDown_Pressed() const { return waiting(KeypadKey::BrightnessDown); }
    bool Key_Home_Pressed() const { return waiting(KeypadKey::Home); }
    bool Key_Retrun_Pressed() const { return waiting(KeypadKey::Return); }
    bool Key_UP_Pressed() const { return waiting(KeypadKey::Up); }
    bool Key_Down_Pressed() const { return waiting(KeypadKey::Down); }
    bool Key_Enter_Pressed() const { return waiting(KeypadKey::Enter); }

    // The cursor after this pass's move, always within [min, max]: Down
    // wins over Up and wraps past max to min, Up wraps below min to max. A
    // cursor outside the bounds (an opener's or a closer's value meant for
    // another screen) comes back in at max with Up, else at min. Every key
    // ring takes its cursor from here before it picks a control, so no ring
    // is ever indexed outside itself. Bounds with min above max name no
    // position: min is given back, and the ring has nothing to pick.
    int moveCursor(int cursor, int min, int max);
    // The same for a ring whose resting position `rest`, outside its
    // bounds, names no control (the password pad's and the energy entry's
    // 0): the cursor stays at rest until an arrow moves it in.
    int moveCursorFromRest(int cursor, int rest, int min, int max);

    // The ring the last move served: its bounds, its resting position if
    // it has one, and the cursor handed back; for checks that every ring
    // keeps its cursor inside itself.
    struct RingUse {
        int min = 0;
        int max = -1;
        bool hasRest = false;
        int rest = 0;
        int cursor = 0;
        // The cursor names a position of the ring, or its rest.
        bool inside() const { return (hasRest && cursor == rest) || (cursor >= min && cursor <= max); }
    };
    const RingUse &lastRing() const { return lastRing_; }
    // Told every ring use as it is handed back: a check of every ring from
    // outside (the random-input explorer). Empty in the program.
    std::function<void(const RingUse &)> cursorWatch;

    // ---- The cursor, set by the pass and by the openers ----

    // A position on the screen on show; 0 is the first control of most
    // screens.
    int key_press_count = 1;
    // The positions the cursor may take at the current level.
    int key_min = 0;
    int key_max = 0;
    // The level of a page with levels: 1 its own controls, the last the
    // menu row.
    int key_menu_no = 0;
    // 1 while the cursor is on the inching page's arrows; the tick gives
    // them their resting looks once that page is gone.
    int home_screen_key_select = 0;
    // 1 while the home area is active: the home menu row takes the keys
    // and the tick runs only the home rule.
    int we_are_in_home = 1;

private:
    int move(int cursor, int min, int max, const int *rest);
    bool waiting(KeypadKey key) const { return (keys_ & bit(key)) != 0; }
    static unsigned bit(KeypadKey key) { return 1u << unsigned(key); }

    unsigned keys_ = 0;
    RingUse lastRing_;
};
