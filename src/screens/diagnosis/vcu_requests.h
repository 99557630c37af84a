#pragma once
// What the refresh tick does with the vehicle control units' screen
// commands: information messages first (while one of the six bits stands,
// the sixth only with a new request number), then a page or message
// request once per new number, and the clear requests. A plain decision
// over the command values; the tick carries it out.

#include <array>

struct ProcessImage;

namespace vcurequests {

struct ScreenCommands {
    int faultScreen = 0; // MVB_FAULT_SCREEN
    int setScreen = 0;   // MVB_SET_SCREEN
    int clearScreen = 0; // MVB_CLEAR_SCREEN
    std::array<int, 6> info{}; // MVB_INFO1 .. MVB_INFO6
    int infoClear = 0;   // MVB_INFO_CLEAR

    static ScreenCommands from(const ProcessImage &img);
};

constexpr int kFirstInformation = 90; // information request n shows 89 + n

enum class Action {
    None,        // nothing this tick
    Information, // raise information message `number` (90 to 95); reply it
    Page,        // open page `number` (its opener); the page rule replies
    // raise message `number` on the fault pop-up (a fault, an isolation,
    // or below 100 an information message); reply it
    Message,
};

struct Decision {
    Action action = Action::None;
    int number = 0;
    // The request was acted on: MVB_FAULT_SCREEN_old takes the request
    // number as read again after the action (9999 included).
    bool remember = false;
};

// `old` is MVB_FAULT_SCREEN_old.
Decision decide(const ScreenCommands &commands, int old);

enum class Clear { None, All, Information };
// MVB_CLEAR_SCREEN clears both pop-ups, both buttons and both flags and
// forgets the last request; MVB_INFO_CLEAR only the information pop-up.
Clear decideClear(const ScreenCommands &commands);

} // namespace vcurequests
