#pragma once
// The key navigation's building blocks: the screens the navigation pass
// serves, the key rings of their controls, and the common cursor rules.
//
// The pass (MainWindow::Key_Pressed_Function) tries the registered screens
// in row order and serves the first one that is shown. A screen joins with
// ScreenRegistry::addKeyScreen from its family's constructor (the shell's
// own pop-ups from MainWindow::buildKeyScreens):
//
//   - a page with levels (its own controls, the sub-menu of its area, the
//     menu row) describes them as a KeyLevelPage and registers
//     levelPageScreen(navigation, row, name, box, page);
//   - a pop-up with rules of its own registers a KeyScreen whose `serve`
//     moves the cursor of its Navigation (Navigation::moveCursor) and uses
//     the helpers below (highlight, press).
//
// A key press acts only on a control that is visible and enabled: a ring
// position whose control is hidden or disabled is highlighted but never
// pressed, so no key reaches an action the screen does not offer.

#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class Navigation;
class QAbstractButton;
class QWidget;
class Ui_MainWindow;

// One position of a key ring: the control there and its look under the
// cursor.
struct KeySpot {
    QAbstractButton *button = nullptr; // nullptr: the position names no control
    const QString *highlight = nullptr;
    bool press = true; // Enter presses it
};

// A screen the navigation pass serves.
struct KeyScreen {
    int row = 0;                 // place in the pass; lower rows are tried first
    QString name;                // for the log and the tests
    std::function<bool()> shown; // the screen is on show
    std::function<void()> serve; // one pass: move, paint, press
};

// A page with levels. Positions are numbered across the levels in order:
// level 1 holds positions 0 .. n1-1, level 2 the next n2, and so on. The
// last level is the menu row. Return climbs one level (on a two-level page
// it always goes to the menu row's first entry; on a three-level page it
// does nothing at the menu row); Up and Down wrap within the level; Enter
// presses the control at the cursor unless its spot says otherwise.
struct KeyLevelPage {
    std::vector<std::vector<KeySpot>> levels;
    // Only the role DDU1 may use level 1: on the other display the cursor
    // starts on the first entry of level 2.
    bool roleRule = false;
    // Restores the normal looks of the page and draws its selection marks;
    // runs before the highlight, with the navigation's key_menu_no and
    // key_press_count set.
    std::function<void()> restoreLooks;
    // Told the level in force at the end of every pass (optional).
    std::function<void(int level)> onLevel;
};

namespace keynav {

// Gives the spot's control its highlight look, when it names one.
void highlight(const KeySpot &spot);

// The spot at `position` of `ring`; nullptr outside the ring.
const KeySpot *spotAt(const std::vector<KeySpot> &ring, int position);

// A control that a key may act on: it exists, is visible and enabled.
bool actionable(const QAbstractButton *button);
// Presses the button as a key does (drawn pressed, its clicked signal 100 ms
// later). Returns false, and does nothing, for a control that is not
// actionable.
bool press(QAbstractButton *button);
// Clicks the button at once; the same guard.
bool click(QAbstractButton *button);

// One pass of a page with levels, on the cursor and keys of `nav`.
void serveLevelPage(Navigation &nav, const KeyLevelPage &page);

// A registration for a page with levels, shown while `box` is visible and
// served on `nav`.
KeyScreen levelPageScreen(Navigation &nav, int row, const QString &name, QWidget *box, KeyLevelPage page);

// The spots of a menu in cursor order starting at `own` and wrapping to the
// entry before it; `own` and the entries in `selected` get
// `selectedHighlight`, the others `highlight`. Entries not in the form are
// positions that name no control.
std::vector<KeySpot> subMenuRing(const std::vector<QAbstractButton *> &menu, QAbstractButton *own,
                                 const std::vector<QAbstractButton *> &selected, const QString &selectedHighlight,
                                 const QString &highlight);

// The menu row (home, process, diagnosis, maintenance) as the last level of
// a page: the entry of the page's area keeps its selected look under the
// cursor.
std::vector<KeySpot> menuRowSpots(const Ui_MainWindow &ui, QAbstractButton *areaEntry);

// Gives each of `controls` the resting `style`; missing controls are
// skipped. What a focus reset does.
void restyle(std::initializer_list<QWidget *> controls, const QString &style);

} // namespace keynav

// Rows of the navigation pass, in the order the screens are tried.
namespace keyrow {
constexpr int FaultPopup = 1;
constexpr int PasswordPad = 2;
constexpr int MessageBox = 3;
constexpr int EnergyConsumed = 4;
constexpr int EnergyRegenerated = 5;
constexpr int CabPopup = 6;
constexpr int SubsystemFaultList = 7;
constexpr int HomeMenuRow = 8;
// 9 to 17: the process information pages Gnode, Genergy, Gsimulation,
// Gmotor, Gsoftware, Ginching, Gdatetime, Gcondition, Gmotorconv.
constexpr int ProcessPages = 9;
// The condition data entry pop-up: the row of the condition data page
// beneath it, registered before the page, so that it is served first.
constexpr int ConditionEntry = ProcessPages + 7;
// 18 to 20: Gdiagnostics, Gdiag_db, Gdiag_details.
constexpr int DiagnosisPages = 18;
// 21 to 26: Gmaint_ddudisp, Gmaint_ddulogin, GMVBTelegram, GMVBFreshness,
// Gmaint_mvbvarsel, Gmaint_mvbvariables.
constexpr int DduDisplayPage = 21;
constexpr int DduLoggingPage = 22;
constexpr int MvbTelegramPage = 23;
constexpr int MvbFreshnessPage = 24;
// The processor filter pop-up, served before the browser page beneath it.
constexpr int MvbVariableFilter = 25;
// 25: the selected-signal display, and the variable browser's pop-ups
// (served before the browser, which stays visible under them).
constexpr int MvbSelectedSignals = 25;
constexpr int MvbVariablesPage = 26;
constexpr int MaintenancePages = 21;
// 27, 28: the RIOM I/O and version pages.
constexpr int RiomIoPages = 27;
constexpr int RiomInfoPages = 28;
} // namespace keyrow
