/*
 * Builds the touch-screen hit tables. Each screen id maps to rows of raw-coordinate rectangles,
 * and each row has an action (press, toggle, call, absorb or scroll), a control name, a condition
 * and optional handler arguments. Small builders fill every field of a row. Tables that several
 * screens share, such as the password pad and the keyboard, are built once as function-local
 * statics. addBuiltInPages appends menus and each page's own rows into pages_ through addPage.
 * Handlers are registered by name with addCall or addPlaceCall and run by runCall, and free
 * functions decide whether a row's condition holds, which way a scroll touch moves a table, and
 * where a raw point lands in screen pixels.
 */
#include "input/touch_hit_map.h"

namespace {

using C = TouchCondition;

// Every field set by name, so a row never leaves one to an aggregate's gaps.
TouchRow makeRow(TouchRect rect, TouchAction action, const char *control = "",
                 C condition = C::Always, const char *handler = "", int a = 0, int b = 0)
{
    // The row starts from TouchRow's own construction; its gate is not set here and keeps whatever
    // that construction gives until gated() overwrites it.
    TouchRow row;
    row.rect = rect;
    row.action = action;
    row.control = control;
    row.condition = condition;
    row.handler = handler;
    // arg1 and arg2 carry a call row's two handler arguments; a scroll row carries its kind in
    // arg1.
    row.arg1 = a;
    row.arg2 = b;
    return row;
}

TouchRow press(const char *control, int x1, int y1, int x2, int y2, C condition = C::Always)
{
    // Rectangles are x1, y1, x2, y2 in raw touch units. In these tables y1 is the larger y,
    // because raw y grows toward the top of the screen (see touchScreenPoint).
    return makeRow({x1, y1, x2, y2}, TouchAction::Press, control, condition);
}

TouchRow toggle(const char *control, int x1, int y1, int x2, int y2)
{
    return makeRow({x1, y1, x2, y2}, TouchAction::Toggle, control);
}

TouchRow call(const char *control, const char *handler, int a, int b, TouchRect rect, C condition = C::Always)
{
    return makeRow(rect, TouchAction::Call, control, condition, handler, a, b);
}

TouchRow absorb(int x1, int y1, int x2, int y2)
{
    return makeRow({x1, y1, x2, y2}, TouchAction::Absorb);
}

TouchRow scroll(const char *table, int kind, int x1, int y1, int x2, int y2)
{
    // The table's name goes in the control field. Each scrolling table below gets its own kind
    // number, 1 to 6.
    return makeRow({x1, y1, x2, y2}, TouchAction::Scroll, table, C::Always, "", kind);
}

TouchRows maintenanceMenu()
{
    // Every button of this menu is dead while an overlay is up. No row covers the band between
    // exporteventrecord (down to 1900) and system (from 1343).
    const C c = C::NoOverlay;
    return {
        press("ddulogging", 3099, 3673, 3940, 3399, c),
        press("ddudisplay", 3099, 3373, 3940, 3099, c),
        press("mvbtelegram", 3099, 3073, 3940, 2800, c),
        press("mvbfreshness", 3099, 2774, 3940, 2500, c),
        press("mvbvariables", 3099, 2474, 3940, 2200, c),
        press("exporteventrecord", 3099, 2174, 3940, 1900, c),
        press("system", 3099, 1343, 3940, 1069, c),
        press("vcu", 3099, 1043, 3940, 770, c),
        press("close", 3099, 744, 3940, 470, c),
    };
}

TouchRows processMenu()
{
    const C c = C::NoOverlay;
    return {
        press("node", 3099, 3672, 3939, 3398, c),
        press("energy", 3099, 3372, 3939, 3099, c),
        press("simulation", 3099, 3073, 3939, 2799, c),
        press("motortemp", 3099, 2773, 3939, 2500, c),
        press("software", 3099, 2474, 3939, 2200, c),
        press("inching", 3099, 2174, 3939, 1900, c),
        press("setdatetime", 3099, 1875, 3939, 1601, c),
        press("condition", 3099, 1575, 3939, 1301, c),
        press("motorconv", 3099, 1275, 3939, 1002, c),
    };
}

TouchRows riomMenu()
{
    // Unlike the other two menus these rows take C::Always, so they stay live under an overlay.
    return {
        press("riom1aio", 3099, 3672, 3939, 3414),   press("riom1ainfo", 3099, 3388, 3939, 3130),
        press("riom1bio", 3099, 3104, 3939, 2846),   press("riom1binfo", 3099, 2820, 3939, 2562),
        press("riom2aio", 3099, 2536, 3939, 2277),   press("riom2ainfo", 3099, 2252, 3939, 1993),
        press("riom2bio", 3099, 1968, 3939, 1709),   press("riom2binfo", 3099, 1683, 3939, 1425),
        press("system", 3099, 1343, 3940, 1069),     press("vcu", 3099, 1043, 3940, 770),
        press("close", 3099, 744, 3940, 470),
    };
}

// One page's table behind a menu.
TouchRows after(TouchRows menu, const TouchRows &own)
{
    // The menu rows come first in the returned table and the page's own rows after them; an empty
    // own leaves just the menu.
    menu.insert(menu.end(), own.begin(), own.end());
    return menu;
}

} // namespace

TouchRows gated(TouchRows rows, TouchGate gate)
{
    // rows is taken by value, so the caller's table, such as a shared static, is untouched. Every
    // row gets the same gate, whatever it held before.
    for (TouchRow &row : rows)
        row.gate = gate;
    return rows;
}

bool touchConditionHolds(TouchCondition condition, const TouchContext &context)
{
    // Screen ids below 14, plus 43 and 44, count as main pages. For example, id 0 passes MainPages
    // but not MainPagesNotHome, and id 20 passes neither.
    const bool mainPage = context.screenId < 14 || context.screenId == 43 || context.screenId == 44;
    switch (condition) {
    case C::Always:
        return true;
    case C::NoOverlay:
        return !context.overlay;
    // A pop-up dims a main page as it does the menu row: its controls are
    // dead beneath it, as they are to the pointer.
    case C::MainPages:
        return mainPage && !context.overlay;
    case C::MainPagesNotHome:
        return mainPage && context.screenId != 0 && !context.overlay;
    case C::NoDiagnosisOverlay:
        return !context.diagnosisOverlay;
    }
    // Reached only for a value outside the enumerators, which then never holds.
    return false;
}

int touchScrollStep(int top, int length, int perPage, int position, int rows, int y)
{
    // A non-positive page size would divide by zero below, so it moves nothing.
    if (perPage <= 0)
        return 0;
    // Only whole pages count: 35 rows at 10 per page are 3 pages, and the remaining 5 rows are
    // ignored.
    const int pages = rows / perPage;
    if (pages <= 0)
        return 0; // shorter than one page: nothing to move
    // Worked example: top 2769, length 1075, perPage 10 and rows 35 give 3 pages and a pageLength
    // of 358. At position 10, onShow is 1, so the dividing line sits at 2769 - 716 = 2053.
    const int pageLength = length / pages;
    const int onShow = position / perPage;
    // With those numbers, a touch above the line (raw y 2200) returns -10 and one at or below it
    // (1900) returns +10. The result is a signed step in rows, not a new position.
    return y > top - pageLength * (onShow + 1) ? -perPage : perPage;
}

namespace {
// Raw touch coordinates are scaled from 0..kRawSpan onto the 1024 x 768 screen.
constexpr int kRawSpan = 3968;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
} // namespace

ScreenPoint touchScreenPoint(int x, int y)
{
    // Adding half the span before dividing rounds to the nearest pixel, so raw x 3968 gives 1024.
    // Raw y 0 gives screen y 768 and raw y 3968 gives 0: y is flipped to count down from the top.
    return {(x * kScreenWidth + kRawSpan / 2) / kRawSpan,
            kScreenHeight - (y * kScreenHeight + kRawSpan / 2) / kRawSpan};
}

namespace touchmap {

const TouchRows &passwordPad()
{
    // Built once on the first call and kept for the program's life, so the returned reference
    // stays valid. The keys are stored in the order listed, not in digit order.
    static const TouchRows rows{
        press("b_key8", 1770, 1668, 2204, 1219), press("b_key9", 2197, 1668, 2630, 1219),
        press("b_key4", 1325, 2133, 1759, 1684), press("b_key1", 1325, 2598, 1759, 2149),
        press("b_keyC", 1325, 1204, 1759, 754),  press("b_keyOK", 2216, 1204, 2650, 754),
        press("pwd_close_button", 2611, 3440, 2747, 3259),
        press("b_key2", 1770, 2598, 2204, 2148), press("b_key3", 2216, 2598, 2650, 2149),
        press("b_key5", 1770, 2133, 2204, 1684), press("b_key6", 2216, 2133, 2650, 1684),
        press("b_key7", 1325, 1668, 1759, 1219), press("b_key0", 1770, 1204, 2204, 754),
    };
    return rows;
}

const TouchRows &messageYesNo()
{
    static const TouchRows rows{press("ok", 1545, 1699, 1933, 1411), press("no", 2011, 1699, 2398, 1441)};
    return rows;
}

const TouchRows &messageOk()
{
    static const TouchRows rows{press("ok", 1778, 1648, 2166, 1389)};
    return rows;
}

const TouchRows &shared()
{
    // The four tab buttons along the top (raw y 3930 to 3734) are dead under any overlay. The
    // arrow, clear, enter and l2 keys and the homesub_table call also need a main page, and l1
    // additionally needs a screen other than 0.
    static const TouchRows rows{
        press("home", 38, 3930, 813, 3734, C::NoOverlay),
        press("process", 832, 3930, 1607, 3734, C::NoOverlay),
        press("diagnosis", 1627, 3930, 2401, 3734, C::NoOverlay),
        press("maintenance", 2421, 3930, 3196, 3734, C::NoOverlay),
        press("uparr", 3360, 950, 3590, 516, C::MainPages),
        press("downarr", 3360, 470, 3590, 30, C::MainPages),
        press("clear", 3640, 950, 3870, 516, C::MainPages),
        press("enter", 3640, 470, 3870, 30, C::MainPages),
        call("homesub_table", "homesub_table", 0, 0, {1437, 956, 2640, 26}, C::MainPages),
        press("l1", 116, 583, 677, 325, C::MainPagesNotHome),
        press("l2", 774, 583, 1336, 325, C::MainPages),
    };
    return rows;
}

const TouchRows &driverAdvice()
{
    static const TouchRows rows{
        press("DriveradviceBack", 3397, 3058, 3839, 2748),
        press("up_button", 3397, 2660, 3839, 2144),
        press("down_button", 3397, 1585, 3839, 1069),
    };
    return rows;
}

const TouchRows &faultMessage()
{
    static const TouchRows rows{press("driveradvice", 3250, 1400, 3870, 1038)};
    return rows;
}

const TouchRows &statusButtons()
{
    static const TouchRows rows{
        press("info_button", 3215, 3915, 3568, 3755),
        press("fault_button", 3583, 3915, 3936, 3755),
    };
    return rows;
}

const TouchRows &keyboard()
{
    // The lambda runs once, while the static is initialised, and the static keeps its gated
    // result.
    static const TouchRows rows = [] {
        // Columns and rows of the key grid, top row first.
        static const int columns[12][2] = {{220, 472},   {490, 742},   {760, 1013},  {1033, 1285},
                                           {1304, 1555}, {1575, 1827}, {1846, 2100}, {2138, 2390},
                                           {2409, 2661}, {2680, 2932}, {3029, 3281}, {3300, 3552}};
        // Each pair is the top then the bottom raw y of a key line; the four lines step down by
        // about 335 units.
        static const int lines[4][2] = {{1358, 1049}, {1023, 713}, {686, 377}, {351, 41}};
        static const char *const letters[] = {
            "keybutton_A", "keybutton_B", "keybutton_C", "keybutton_D", "keybutton_E", "keybutton_F",
            "keybutton_G", "keybutton_H", "keybutton_I", "keybutton_J", "keybutton_K", "keybutton_L",
            "keybutton_M", "keybutton_N", "keybutton_O", "keybutton_P", "keybutton_Q", "keybutton_R",
            "keybutton_S", "keybutton_T", "keybutton_U", "keybutton_V", "keybutton_W", "keybutton_X",
            "keybutton_Y", "keybutton_Z"};
        static const char *const digits[] = {"keybutton_1", "keybutton_2", "keybutton_3", "keybutton_4",
                                             "keybutton_5", "keybutton_6", "keybutton_7", "keybutton_8",
                                             "keybutton_9"};
        // A bottom of 0 means the line's own bottom, and any other value replaces it. The lambda
        // reads columns and lines without capturing them, which it may do because both are static.
        auto key = [](const char *name, int line, int column, int bottom = 0) {
            return press(name, columns[column][0], lines[line][0], columns[column][1],
                         bottom ? bottom : lines[line][1]);
        };
        // The finished table has 47 rows: close, 26 letters, clear, 9 digits, 0, submit and 8
        // symbols.
        TouchRows r{press("keybutton_close", 3726, 1658, 3920, 1399)};
        for (int i = 0; i < 26; ++i)
            r.push_back(key(letters[i], i / 7, i % 7));
        // Clear spans columns 5 and 6 of the last line (x 1575 to 2100), beside Z, which ends at
        // 1555.
        r.push_back(press("keybutton_clear", 1575, 351, 2100, 41));
        // The second row's digit and symbol keys reach down to 712.
        for (int i = 0; i < 9; ++i)
            r.push_back(key(digits[i], i / 3, 7 + i % 3, i / 3 == 1 ? 712 : 0));
        // 0 sits below the digit block at column 7 of the last line, and submit beside it spans
        // columns 8 and 9 (x 2409 to 2932).
        r.push_back(key("keybutton_0", 3, 7));
        r.push_back(press("keybutton_submit", 2409, 351, 2932, 41));
        const char *const symbols[2][4] = {
            {"keybutton_quesmark", "keybutton_slash", "keybutton_hyphen", "keybutton_star"},
            {"keybutton_percentage", "keybutton_at", "keybutton_hash", "keybutton_exclamatory"}};
        // Symbols are indexed as symbols[column][line]: the first list of names fills grid column
        // 10 from top to bottom, and the second fills column 11.
        for (int column = 0; column < 2; ++column)
            for (int line = 0; line < 4; ++line)
                r.push_back(key(symbols[column][line], line, 10 + column, line == 1 ? 712 : 0));
        // Every keyboard row carries the gate {"keypad_groupbox", true}, and the static holds this
        // gated copy.
        return gated(r, {"keypad_groupbox", true});
    }();
    return rows;
}

} // namespace touchmap

void TouchHitMap::addPage(int screenId, const TouchRows &rows)
{
    // operator[] creates an empty table for a new screen id. An existing table is extended, never
    // replaced, so a second addPage for the same id appends after the first; that is how pages 8
    // and 10 get the process menu and then their own rows.
    TouchRows &table = pages_[screenId];
    table.insert(table.end(), rows.begin(), rows.end());
}

const TouchRows &TouchHitMap::page(int screenId) const
{
    // One shared empty table answers unknown ids, so the returned reference stays valid and page()
    // never adds an entry.
    static const TouchRows none;
    const auto it = pages_.find(screenId);
    return it == pages_.end() ? none : it->second;
}

void TouchHitMap::addCall(const char *handler, std::function<void(int, int)> call)
{
    // An empty function registers nothing and leaves any earlier handler of that name in place.
    if (!call)
        return;
    // The call is stored under the four-argument form that runCall uses, and the x and y it is
    // given are dropped.
    calls_[handler] = [call = std::move(call)](int a, int b, int, int) { call(a, b); };
    // Erasing the place call keeps placeCall and placeAct from answering with a handler that
    // runCall no longer runs.
    placeCalls_.erase(handler);
}

void TouchHitMap::addPlaceCall(const char *handler, PlaceCall call)
{
    if (!call)
        return;
    // The lambda copies call before the move below; moving first would leave the copy empty.
    calls_[handler] = [call](int, int, int x, int y) {
        // A place call may return an empty act to let the touch pass, and only a non-empty act
        // runs.
        if (const auto act = call(x, y))
            act();
    };
    placeCalls_[handler] = std::move(call);
}

bool TouchHitMap::hasCall(const char *handler) const
{
    const auto it = calls_.find(handler);
    // An entry that holds an empty function counts as absent.
    return it != calls_.end() && it->second;
}

bool TouchHitMap::placeCall(const char *handler) const { return placeCalls_.count(handler) != 0; }

std::function<void()> TouchHitMap::placeAct(const char *handler, int x, int y) const
{
    // Returns the act that the place call chooses for x, y without running it. The result is empty
    // when no place call is registered under the name, or when the place call chooses none.
    const auto it = placeCalls_.find(handler);
    if (it == placeCalls_.end())
        return {};
    return it->second(x, y);
}

bool TouchHitMap::runCall(const char *handler, int a, int b, int x, int y) const
{
    const auto it = calls_.find(handler);
    // Returns false when no non-empty handler has that name. a and b reach every handler, while x
    // and y matter only to one registered with addPlaceCall.
    if (it == calls_.end() || !it->second)
        return false;
    it->second(a, b, x, y);
    return true;
}

// A second list of the same kind replaces the first.
void TouchHitMap::addScrollList(int kind, TouchScrollList list) { scrollLists_[kind] = std::move(list); }

const TouchScrollList *TouchHitMap::scrollList(int kind) const
{
    const auto it = scrollLists_.find(kind);
    // Returns null for a kind that has no list.
    return it == scrollLists_.end() ? nullptr : &it->second;
}

// Pages 0 and 1 get no table here, so page() answers them with the empty table.
void TouchHitMap::addBuiltInPages()
{
    // Process information pages 2 to 10: the menu.
    for (int page = 2; page <= 10; ++page)
        addPage(page, processMenu());
    // Page 8's own rows follow the process menu that the loop above added.
    addPage(8, {press("datetime_up", 2545, 2763, 2797, 2479), press("datetime_down", 2545, 2195, 2797, 1911),
                press("datetime_left", 2293, 2479, 2545, 2195), press("datetime_right", 2797, 2479, 3048, 2195),
                press("get_datetime", 414, 1580, 1034, 1270), press("set_datetime", 1189, 1580, 1809, 1270)});
    {
        // Six lines of enable and disable pairs, one pair per line; the enable column starts at x
        // 1665 and the disable column at 2343.
        static const int lines[6][2] = {{3099, 2892}, {2835, 2629}, {2572, 2365},
                                        {2308, 2102}, {2045, 1838}, {1782, 1575}};
        static const char *const enables[6] = {"enable1", "enable2", "enable3", "enable4", "enable5", "enable6"};
        static const char *const disables[6] = {"disable1", "disable2", "disable3",
                                                "disable4", "disable5", "disable6"};
        TouchRows r;
        for (int n = 0; n < 6; ++n)
            r.push_back(press(enables[n], 1665, lines[n][0], 2301, lines[n][1]));
        for (int n = 0; n < 6; ++n)
            r.push_back(press(disables[n], 2343, lines[n][0], 2979, lines[n][1]));
        r.push_back(press("applychng", 918, 1425, 1576, 1064));
        r.push_back(press("discardchng", 1634, 1425, 2293, 1064));
        r.push_back(press("resetlocked", 2351, 1425, 3010, 1064));
        // Page 10 thus holds the menu followed by 15 rows: 6 enables, 6 disables and the three
        // change buttons.
        addPage(10, r);
    }
    // Page 11, the diagnosis list.
    addPage(11, {
                    press("diag_db", 2448, 3647, 3146, 3440, C::NoDiagnosisOverlay),
                    press("diag_details", 3184, 3647, 3882, 3440, C::NoDiagnosisOverlay),
                    press("diag_top", 3533, 3388, 3882, 3071, C::NoDiagnosisOverlay),
                    press("diag_up", 3533, 3052, 3882, 2742, C::NoDiagnosisOverlay),
                    press("diag_down", 3533, 1720, 3882, 1410, C::NoDiagnosisOverlay),
                    press("diag_bottom", 3533, 1384, 3882, 1074, C::NoDiagnosisOverlay),
                    absorb(85, 3120, 3498, 1074),
                    scroll("t_diagnosis", 4, 3533, 2769, 3882, 1694),
                });
    // Pages 12 and 13 get no menu and no condition, so their buttons stay live under overlays.
    addPage(12, {press("diag_dbsaveall", 666, 1425, 1208, 1115), press("diag_dbsavenew", 1363, 1425, 1906, 1115),
                 press("diag_dbdelete", 2060, 1425, 2603, 1115), press("diag_dbback", 2758, 1425, 3300, 1115)});
    addPage(13, {press("diag_detailsymp", 279, 2400, 1054, 2164), press("diag_detailcause", 279, 2122, 1054, 1813),
                 press("diag_detailadvice", 279, 1772, 1054, 1462),
                 press("diag_detailsback", 3688, 1286, 3921, 1054)});

    // Maintenance pages 14 to 34: the menu, then the page's own rows.
    std::map<int, TouchRows> own;
    // own collects each maintenance page's rows before the menu is placed in front of them.
    own[15] = {press("dduconfigure_button", 457, 2862, 1154, 2428),
               press("ddusettings_button", 1945, 2862, 2642, 2428)};
    own[16] = {press("Energy", 278, 2603, 976, 2272),
               press("Select_Cab", 1200, 2603, 1898, 2272),
               press("clear_button", 2122, 2603, 2820, 2169),
               press("filetransfer_button", 278, 1983, 976, 1549),
               press("Wheeldia_transfer_button", 1200, 1983, 1898, 1549),
               press("dduconfigure_close_button", 2122, 1983, 2820, 1549)};
    own[17] = {press("retype_button_ec", 937, 2283, 1448, 2024), press("clear_button_ec", 1712, 2283, 2223, 2024),
               press("save_next_button_ec", 2487, 2283, 2998, 2024),
               press("close_button_ec", 2944, 3259, 3137, 3052)};
    own[18] = {press("retype_button_er", 937, 2283, 1448, 2024), press("clear_button_er", 1712, 2283, 2223, 2024),
               press("save_button_er", 2487, 2283, 2998, 2024), press("close_button_er", 2944, 3259, 3137, 3052)};
    // The checkbox is a Toggle row; the other rows on this page are presses.
    own[19] = {press("cab1", 1045, 2262, 1510, 1952),
               press("cab2", 1705, 2262, 2169, 1953),
               press("nocab", 2344, 2262, 2809, 1953),
               toggle("reversewheeldia_cbsave", 1472, 1772, 1588, 1617),
               press("Save", 1046, 1436, 1821, 1023),
               press("Close_cabselect", 2034, 1436, 2809, 1023)};
    own[20] = {press("swupdate_button", 279, 2603, 976, 2169),
               press("filetransfer_frompendrive_button", 1201, 2603, 1898, 2169),
               press("filetransfer_topendrive_button", 2123, 2603, 2820, 2169),
               press("ddusettings_pendrivecheck_button", 279, 1984, 976, 1550),
               press("ddusettings_sdcardcheck_button", 1201, 1984, 1898, 1550),
               press("ddusettings_close_button", 2123, 1983, 2820, 1550)};
    own[21] = {press("restart_button", 511, 3337, 1286, 2903), press("exit_app", 1673, 3337, 2448, 2903),
               press("on_button", 1209, 2510, 1828, 2076), press("off_button", 1925, 2510, 2545, 2076)};
    own[22] = {press("b_exporteventrecord", 0, 1575, 780, 1150),
               press("b_deleteeventrecord", 819, 1575, 1555, 1150)};
    own[23] = {press("bmvbtele_bin", 918, 3027, 1306, 2614),  press("bmvbtele_byte", 918, 2562, 1306, 2149),
               press("bmvbtele_word", 918, 2097, 1306, 1684), press("bmvbtele_top", 531, 3445, 801, 3084),
               press("bmvbtele_up", 531, 3058, 802, 2696),    press("bmvbtele_down", 531, 1250, 802, 888),
               press("bmvbtele_bottm", 531, 863, 802, 501),   absorb(46, 3177, 496, 501),
               scroll("tmvbtelegram", 2, 531, 2722, 802, 1244)};
    own[24] = {press("bmvbfreh_reset", 2615, 3445, 2964, 3187), press("bmvbfreh_top", 2615, 3161, 2964, 2851),
               press("bmvbfreh_up", 2615, 2825, 2964, 2516),    press("bmvbfreh_down", 2615, 1167, 2964, 857),
               press("bmvbfreh_bottom", 2615, 832, 2964, 522),  absorb(124, 3177, 2580, 522),
               scroll("tmvbfreshness", 1, 2615, 2753, 2964, 1095)};
    // Page 25 holds a call row over the tick column at the left edge of the table. An absorb row
    // covers the rest of the table up to the scroll buttons, and the scroll strip lies between the
    // up and down buttons.
    own[25] = {press("mvbvar_clearsel", 46, 759, 581, 501),
               press("mvbvar_filter", 659, 759, 1193, 501),
               press("mvbvar_loadfile", 1271, 759, 1805, 501),
               press("mvbvar_savefile", 1882, 759, 2417, 501),
               press("mvbvar_display", 2494, 759, 3029, 501),
               press("mvbvar_top", 2700, 3440, 3029, 3078),
               press("mvbvar_up", 2700, 3052, 3029, 2691),
               press("mvbvar_down", 2700, 1555, 3029, 1193),
               press("mvbvar_bottom", 2700, 1167, 3029, 895),
               call("t_mvbvar", "t_mvbvar tick column", 0, 0, {46, 3197, 240, 806}),
               absorb(240, 3197, 2665, 806),
               scroll("t_mvbvar", 3, 2700, 2717, 3029, 1529)};
    own[26] = {press("mvbvar_loadsave1", 240, 2153, 550, 1792),   press("mvbvar_loadsave2", 588, 2153, 898, 1792),
               press("mvbvar_loadsave3", 937, 2153, 1247, 1792),  press("mvbvar_loadsave4", 1286, 2153, 1596, 1792),
               press("mvbvar_loadsave5", 1634, 2153, 1944, 1792), press("mvbvar_loadsave6", 1983, 2153, 2293, 1792),
               press("mvbvar_cancel", 2332, 2153, 2835, 1792)};
    own[27] = {press("back", 2720, 3647, 3029, 3440)};
    own[28] = {press("filterclose_button_5", 2363, 2934, 2557, 2727), press("proc_filter", 445, 2365, 1084, 2055),
               press("tele_filter", 1158, 2365, 1797, 2055),
               press("signalname_filter_5", 1859, 2365, 2498, 2055)};
    {
        TouchRows r{press("filter_ok", 918, 1430, 1421, 1224), press("filter_cancel", 1654, 1430, 2157, 1224)};
        static const int lines[4][2] = {{2660, 2438}, {2370, 2148}, {2081, 1859}, {1792, 1570}};
        static const int columns[5][2] = {{240, 406}, {774, 940}, {1309, 1475}, {1844, 2010}, {2378, 2544}};
        static const char *const boxes[19] = {
            "fcheck1",  "fcheck2",  "fcheck3",  "fcheck4",  "fcheck5",  "fcheck6",  "fcheck7",
            "fcheck8",  "fcheck9",  "fcheck10", "fcheck11", "fcheck12", "fcheck13", "fcheck14",
            "fcheck15", "fcheck16", "fcheck17", "fcheck18", "fcheck19"};
        for (int i = 0; i < 19; ++i) {
            const int line = i / 5, column = i % 5;
            int right = columns[column][1];
            // Only the right edge is changed; the left edge, top and bottom stay the grid's.
            if (i == 1)
                right = 938; // fcheck2
            if (i == 13 || i == 18)
                right = 2018; // fcheck14, fcheck19
            r.push_back(toggle(boxes[i], columns[column][0], lines[line][0], right, lines[line][1]));
        }
        // Page 29 holds filter_ok and filter_cancel, then the 19 toggles.
        own[29] = r;
    }
    own[30] = {press("clearselec", 162, 1084, 697, 860),
               press("ok_btn", 976, 1084, 1510, 860),
               press("cancel_btn", 1789, 1084, 2324, 860),
               press("tele_top", 1975, 3223, 2305, 2964),
               press("tele_up", 1975, 2944, 2305, 2685),
               press("tele_down", 1975, 1745, 2305, 1487),
               press("tele_bottom", 1975, 1466, 2305, 1208),
               toggle("filtertelegram_all", 356, 3409, 705, 3238),
               call("t_MVBfiltertelegram", "t_MVBfiltertelegram tick column", 0, 0, {426, 2980, 1162, 1209}),
               absorb(1162, 2980, 1898, 1209),
               scroll("t_MVBfiltertelegram", 6, 1976, 2707, 2305, 1725)};
    own[31] = {press("rewrite_button_5", 522, 2148, 949, 1891), press("Search_button_5", 1220, 2149, 1646, 1891),
               press("Cancel_button_5", 1937, 2149, 2363, 1891)};
    // The keyboard follows the entry pages' own buttons; its keys are only
    // tested while it is on show.
    for (int page : {17, 18, 31})
        own[page].insert(own[page].end(), touchmap::keyboard().begin(), touchmap::keyboard().end());
    // For pages 14, 32, 33 and 34, own[page] default-constructs an empty table, so those pages
    // carry the menu alone. Pages 17, 18 and 31 already have the keyboard appended after their own
    // rows.
    for (int page = 14; page <= 34; ++page)
        addPage(page, after(maintenanceMenu(), own[page]));

    // The RIOM pages repeat one menu and have no rows of their own.
    for (int page = 35; page <= 42; ++page)
        addPage(page, riomMenu());

    // Page 43, the subsystem grid: its 4 x 5 cells, row by row.
    {
        static const int lines[4][2] = {{3388, 2810}, {2809, 2231}, {2231, 1653}, {1653, 1074}};
        static const int columns[5][2] = {{349, 992}, {992, 1635}, {1635, 2278}, {2278, 2921}, {2921, 3564}};
        TouchRows r;
        // Cells go row by row, with arg1 the row (0 to 3) and arg2 the column (0 to 4). For
        // example, cell (2, 3) spans x 2278 to 2921 and y 2231 to 1653, and neighbouring columns
        // share their edges.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 5; ++column)
                r.push_back(call("t_subsystem", "t_subsystem", row, column,
                                 {columns[column][0], lines[row][0], columns[column][1], lines[row][1]}));
        // touchConditionHolds counts page 43 as a main page, but these call rows take C::Always.
        addPage(43, r);
    }
    addPage(44, {press("subsys_back", 3533, 3646, 3881, 3440), press("subsys_up", 3533, 3052, 3881, 2742),
                 press("subsys_bottom", 3533, 1384, 3881, 1074), press("subsys_top", 3533, 3388, 3881, 3078),
                 press("subsys_down", 3533, 1720, 3881, 1410), absorb(85, 3120, 3498, 1074),
                 scroll("t_browseloco", 5, 3533, 2769, 3882, 1694)});
    // Page 45 has no menu, and its rows have no condition.
    addPage(45, {press("Cab1A", 1266, 2267, 1886, 1957), press("Cab2A", 2119, 2267, 2738, 1957),
                 press("Cab1B", 1266, 1802, 1886, 1492), press("Cab2B", 2119, 1802, 2738, 1492)});
}
