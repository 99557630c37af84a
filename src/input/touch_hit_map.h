#pragma once
// The touch hit map as data: for each page, rectangles in raw controller
// units and the control (by object name) that a touch inside presses. The
// shell's dispatcher (shell/touch_dispatch.cpp) looks each control up in the
// form and acts on it only while it is visible and enabled.
//
// The fixed groups (password pad, message box, the shared menu row and
// bezel keys, the fault pop-ups, the status buttons, the keyboard) are
// functions here; the pages' own tables are kept by screen number in a
// TouchHitMap, to which a page adds its rows from its constructor (through
// ScreenRegistry::touchMap()). builtInPages() fills the tables whose
// controls are all plain buttons of the form.

#include <functional>
#include <map>
#include <string>
#include <vector>

// x1 left, y1 top (the larger y: y grows upwards), x2 right, y2 bottom. A
// point is inside when it lies strictly within: edges hit nothing.
struct TouchRect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool holds(int x, int y) const { return x1 < x && x < x2 && y2 < y && y < y1; }
    int centreX() const { return (x1 + x2) / 2; }
    int centreY() const { return (y1 + y2) / 2; }
};

enum class TouchAction {
    Press,  // an animated click of the button `control`
    Toggle, // an immediate click of the check box `control`
    Call,   // the call handler `handler` with (arg1, arg2), while `control` is usable
    Absorb, // nothing beyond the hit itself
    Scroll, // the scroll track of list kind `arg1`, while `control` is usable
};

enum class TouchCondition {
    Always,
    NoOverlay,          // no pop-up over the dimmed background
    MainPages,          // page number below 14, or 43 or 44, no pop-up over it
    MainPagesNotHome,   // main pages, page number not 0, no pop-up over it
    NoDiagnosisOverlay, // the diagnosis list's overlay is not up
};

// A group of rows that exists only while a box is on show (the keyboard,
// an entry pop-up) or only while it is hidden (the page under that pop-up).
// Outside that state its rectangles are not tested at all: a touch there is
// no hit, so it neither presses anything nor drops bytes or starts the
// lock-out.
struct TouchGate {
    const char *box = ""; // object name; "" tests the rows always
    bool shown = true;    // true: only while `box` is visible; false: only while hidden
};

struct TouchRow {
    TouchRect rect;
    TouchAction action = TouchAction::Press;
    const char *control = "";
    TouchCondition condition = TouchCondition::Always;
    const char *handler = ""; // TouchAction::Call
    int arg1 = 0;             // Call: first argument; Scroll: list kind
    int arg2 = 0;
    TouchGate gate;
};
using TouchRows = std::vector<TouchRow>;

// `rows` with every row behind `gate`.
TouchRows gated(TouchRows rows, TouchGate gate);

// What the conditions read, taken at the moment of the touch.
struct TouchContext {
    int screenId = 0;
    bool overlay = false;
    bool diagnosisOverlay = false;
};
bool touchConditionHolds(TouchCondition condition, const TouchContext &context);

// The scroll track rule: for a touch at height `y` on a track with top
// `top` and length `length`, a list of `rows` rows shown `perPage` at a time
// at position `position`: -perPage (one page up) when the touch lies above
// the lower edge of the page on show, else +perPage. 0 (nothing) when the
// list is shorter than one page, so that no page length can be formed.
int touchScrollStep(int top, int length, int perPage, int position, int rows, int y);

// Where the raw point (x, y) lies on the 1024 x 768 screen, in pixels from
// its top left corner: the raw units run from about 0 to 3968 on both
// axes, y from the bottom edge up, with no calibration applied.
struct ScreenPoint {
    int x = 0;
    int y = 0;
};
ScreenPoint touchScreenPoint(int x, int y);

// A list a scroll track moves, registered by the page that owns it.
struct TouchScrollList {
    const char *table = ""; // the table widget whose vertical scroll bar follows
    std::function<int()> position;
    std::function<int()> rows;
    std::function<void(int)> setPosition;
    int perPage = 1;
};

namespace touchmap {
// Screen numbers of the fixed groups.
constexpr int kPasswordPadPage = 46;
const TouchRows &passwordPad();
const TouchRows &messageYesNo();
const TouchRows &messageOk();
const TouchRows &shared();
const TouchRows &driverAdvice();  // while the advice view is up
const TouchRows &faultMessage();  // while the fault message is up
const TouchRows &statusButtons();
// The on-screen keyboard in its lower position, tested only while it is on
// show.
const TouchRows &keyboard();
} // namespace touchmap

class TouchHitMap {
public:
    // Appends `rows` to the table of page `screenId`.
    void addPage(int screenId, const TouchRows &rows);
    // The table of `screenId`; empty when the page has none.
    const TouchRows &page(int screenId) const;

    // A call given the row's two arguments.
    void addCall(const char *handler, std::function<void(int, int)> call);
    // A call given the touch's raw point instead, for a handler that finds
    // the place itself (a list's cell): it finds it at once and gives what
    // acting there does (empty for nothing), run then or later.
    using PlaceCall = std::function<std::function<void()>(int x, int y)>;
    void addPlaceCall(const char *handler, PlaceCall call);
    // Runs `handler` for a touch at raw (x, y) on a row with arguments (a,
    // b). False when nobody registered `handler`.
    bool runCall(const char *handler, int a, int b, int x, int y) const;
    bool hasCall(const char *handler) const;
    // Whether `handler` was added with addPlaceCall: where within its
    // control the touch lies decides what it does.
    bool placeCall(const char *handler) const;
    // The act of place call `handler` for a touch at raw (x, y), its place
    // found now (what lies there may move before it runs); empty for none.
    std::function<void()> placeAct(const char *handler, int x, int y) const;

    void addScrollList(int kind, TouchScrollList list);
    const TouchScrollList *scrollList(int kind) const;

    // The page tables of menus and pages whose controls are plain buttons of
    // the form (maintenance menu and its pages, process and RIOM menus, the
    // cab question, the keyboard on its pages, ...).
    void addBuiltInPages();

private:
    std::map<int, TouchRows> pages_;
    std::map<std::string, std::function<void(int a, int b, int x, int y)>> calls_;
    std::map<std::string, PlaceCall> placeCalls_;
    std::map<int, TouchScrollList> scrollLists_;
};
