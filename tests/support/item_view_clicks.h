#pragma once
// Real mouse clicks on a cell of an item view, on its check box as the view
// places it or beside the box; and the taps the tick lists are tried with,
// each a touch controller's report and the window system's pointer events
// in either order.

#include "input/touch_hit_map.h"
#include "shell/mainwindow.h"
#include "shell/screen_registry.h"
#include "shell/tap_pairing.h"

#include "platform/clock.h"
#include "support/touch_double.h"
#include "support/window_pointer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <vector>

namespace itemviewclicks {

// Where the view draws the check box of `index`, in its viewport.
inline QRect checkBoxRect(QAbstractItemView *view, const QModelIndex &index)
{
    struct Delegate : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } delegate;
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.widget = view;
    delegate.initStyleOption(&option, index);
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}

// ---- One tap, as the variant edition's screen gives it ----
//
// A finger on a tick list comes twice: as the touch controller's report
// (the hit map's dispatch, as the refresh tick calls it) and as the window
// system's pointer events, delivered through Qt's own path, which turns a
// second press within the double-click time into a double-click.

// A place on a list row: its tick cell's box or beside it, its name cell.
enum class Spot { Box, BesideBox, Name };

// What a tick list test needs of its page.
struct TickList {
    MainWindow *window = nullptr;
    QAbstractItemView *view = nullptr;
    int tickColumn = 0;
    int nameColumn = 1;
    std::function<QModelIndex(int row, int column)> index; // the view's cell of a list cell
    std::function<bool(int row)> ticked;                   // the row's box
    std::function<bool(int row)> booked;                   // the page's tick book holds the row
    std::function<int()> bookCount;
    std::function<void()> clear;  // Clear Selection
    std::function<void()> reopen; // the page left and opened again
};

// The row below the last one shown.
constexpr int kBelowLastRow = -1;

// The viewport point of `spot` on `row`; for kBelowLastRow, half a row
// below the last shown row's tick cell (null when no space is left there).
inline QPoint spotPoint(const TickList &list, int row, Spot spot)
{
    QAbstractItemView *view = list.view;
    if (row == kBelowLastRow) {
        const int rows = view->model()->rowCount();
        const QRect last = view->visualRect(view->model()->index(rows - 1, list.tickColumn));
        const QPoint below(last.center().x(), last.bottom() + last.height() / 2);
        if (!view->viewport()->rect().contains(below) || view->indexAt(below).isValid())
            return {};
        return below;
    }
    const QModelIndex cell = list.index(row, spot == Spot::Name ? list.nameColumn : list.tickColumn);
    const QRect rect = view->visualRect(cell);
    const QRect box = checkBoxRect(view, cell);
    if (spot == Spot::Box)
        return box.center();
    if (spot == Spot::BesideBox) {
        const QPoint at(rect.right() - 2, rect.center().y());
        return box.contains(at) ? QPoint(rect.left() + 1, rect.center().y()) : at;
    }
    return rect.center();
}

inline QPoint windowPoint(const TickList &list, QPoint viewportPoint)
{
    return list.view->viewport()->mapTo(list.view->window(), viewportPoint);
}

// The controller's report of a finger at `at` (viewport), dispatched.
inline void report(const TickList &list, QPoint at)
{
    const QPoint raw = TouchDouble::rawAt(windowPoint(list, at));
    list.window->Touch_Screen_Connect(raw.x(), raw.y());
}

// One pointer event through the window system, `afterMs` after the last.
inline void pointer(const TickList &list, QEvent::Type type, QPoint at, int afterMs)
{
    windowpointer::event(list.view->window(), type, windowPoint(list, at), afterMs);
}

inline int doubleClickMs() { return windowpointer::doubleClickMs(); }

// A tap: press and release 30 ms apart, the press `afterMs` after the last
// pointer event.
inline void tap(const TickList &list, QPoint at, int afterMs)
{
    pointer(list, QEvent::MouseButtonPress, at, afterMs);
    pointer(list, QEvent::MouseButtonRelease, at, 30);
}

// A press at `from`, moved in two steps to `to`, released there.
inline void drag(const TickList &list, QPoint from, QPoint to)
{
    pointer(list, QEvent::MouseButtonPress, from, 2 * doubleClickMs());
    pointer(list, QEvent::MouseMove, (from + to) / 2, 20);
    pointer(list, QEvent::MouseMove, to, 20);
    pointer(list, QEvent::MouseButtonRelease, to, 20);
}

enum class Act {
    Report,      // the controller's report at the spot
    Tap,         // a tap at the spot, long after the last
    QuickTap,    // a tap at the spot within the double-click time of the last
    HeldTap,     // a tap at the spot held 600 ms, its report read just after it landed
    DragToNext,  // pressed at the spot, released on the next row's spot
    DragInCell,  // pressed at the tick cell's left, moved past the drag distance within it
    Wait400,     // 400 ms pass: within the pairing window
    Wait600,     // 600 ms pass: past the pairing window
    MuchLater,   // a minute passes
    Reopen,      // the page is left and opened again
    Clear,       // Clear Selection
};

struct Step {
    Act act;
    int row = 0;
    Spot spot = Spot::Box;
};

struct TapCase {
    const char *what;
    std::vector<Step> steps;
    std::vector<int> ticked; // the rows ticked afterwards, of rows 0 to 2
};

// Every order of a tap's report and click, and what must toggle nothing.
// A tap toggles its row once wherever in the tick cell it lands, whether
// it comes as the report alone, the click alone or both in either order
// within the pairing window; where both came, the click's place decides.
// Rows 0 to 2 are tried; row 3 is kept for the check that nothing is left
// waiting.
inline const std::vector<TapCase> &tapCases()
{
    using A = Act;
    static const std::vector<TapCase> cases = {
        {"a report alone", {{A::Report, 1}}, {1}},
        {"a report, then the click on the box", {{A::Report, 1}, {A::Tap, 1, Spot::Box}}, {1}},
        {"a report, then the click beside the box", {{A::Report, 1}, {A::Tap, 1, Spot::BesideBox}}, {1}},
        {"the click on the box, then its report", {{A::Tap, 1, Spot::Box}, {A::Report, 1}}, {1}},
        {"the click beside the box, then its report", {{A::Tap, 1, Spot::BesideBox}, {A::Report, 1}}, {1}},
        {"a click on the box alone", {{A::Tap, 1, Spot::Box}}, {1}},
        {"a click beside the box alone", {{A::Tap, 1, Spot::BesideBox}}, {1}},
        {"two quick taps on the box, each report first",
         {{A::Report, 1}, {A::Tap, 1, Spot::Box}, {A::Report, 1}, {A::QuickTap, 1, Spot::Box}}, {}},
        {"two quick taps on the box, each click first",
         {{A::Tap, 1, Spot::Box}, {A::Report, 1}, {A::QuickTap, 1, Spot::Box}, {A::Report, 1}}, {}},
        {"two quick taps beside the box, each report first",
         {{A::Report, 1}, {A::Tap, 1, Spot::BesideBox}, {A::Report, 1}, {A::QuickTap, 1, Spot::BesideBox}}, {}},
        {"two quick taps beside the box, each click first",
         {{A::Tap, 1, Spot::BesideBox}, {A::Report, 1}, {A::QuickTap, 1, Spot::BesideBox}, {A::Report, 1}}, {}},
        {"two quick taps on the box, the second report held off by the lock-out",
         {{A::Report, 1}, {A::Tap, 1, Spot::Box}, {A::QuickTap, 1, Spot::Box}}, {}},
        {"two quick taps beside the box, the second report held off by the lock-out",
         {{A::Report, 1}, {A::Tap, 1, Spot::BesideBox}, {A::QuickTap, 1, Spot::BesideBox}}, {}},
        {"two quick taps on the box, both clicks before the first report",
         {{A::Tap, 1, Spot::Box}, {A::QuickTap, 1, Spot::Box}, {A::Report, 1}}, {}},
        {"a tap beside the box, a quick tap on it, then the first report",
         {{A::Tap, 1, Spot::BesideBox}, {A::QuickTap, 1, Spot::Box}, {A::Report, 1}}, {}},
        {"the click on the box, Clear Selection, then its report",
         {{A::Tap, 1, Spot::Box}, {A::Clear}, {A::Report, 1}}, {}},
        {"three quick taps on the box", {{A::Tap, 1, Spot::Box}, {A::Report, 1}, {A::QuickTap, 1, Spot::Box},
                                          {A::Report, 1}, {A::QuickTap, 1, Spot::Box}, {A::Report, 1}},
         {1}},
        {"nine quick clicks over three rows, then their nine reports",
         {{A::Tap, 0, Spot::BesideBox}, {A::QuickTap, 1, Spot::BesideBox}, {A::QuickTap, 2, Spot::BesideBox},
          {A::QuickTap, 0, Spot::Box}, {A::QuickTap, 1, Spot::Box}, {A::QuickTap, 2, Spot::Box},
          {A::QuickTap, 0, Spot::BesideBox}, {A::QuickTap, 1, Spot::BesideBox}, {A::QuickTap, 2, Spot::BesideBox},
          {A::Report, 0}, {A::Report, 1}, {A::Report, 2}, {A::Report, 0}, {A::Report, 1}, {A::Report, 2},
          {A::Report, 0}, {A::Report, 1}, {A::Report, 2}},
         {0, 1, 2}},
        {"a report, then a drag to the next row", {{A::Report, 1}, {A::DragToNext, 1, Spot::BesideBox}}, {}},
        {"a drag to the next row, then its report", {{A::DragToNext, 1, Spot::BesideBox}, {A::Report, 1}}, {}},
        {"a report, then a drag within the box's cell", {{A::Report, 1}, {A::DragInCell, 1}}, {}},
        {"a drag within the box's cell, then its report", {{A::DragInCell, 1}, {A::Report, 1}}, {}},
        {"a tap held beside the box", {{A::HeldTap, 1, Spot::BesideBox}}, {1}},
        {"a tap held on the box", {{A::HeldTap, 1, Spot::Box}}, {1}},
        {"a tap held beside the box, a repeated report read just after it lifted",
         {{A::HeldTap, 1, Spot::BesideBox}, {A::Report, 1}}, {1}},
        {"a report and a tap below the last row", {{A::Report, kBelowLastRow}, {A::Tap, kBelowLastRow}}, {}},
        {"a tap below the last row, then its report", {{A::Tap, kBelowLastRow}, {A::Report, kBelowLastRow}}, {}},
        {"a report on one row, the click beside another's box: the click's place decides",
         {{A::Report, 1}, {A::Tap, 2, Spot::BesideBox}}, {2}},
        {"the click beside one row's box, a report on another: the click's place decides",
         {{A::Tap, 2, Spot::BesideBox}, {A::Report, 1}}, {2}},
        {"a report in the tick cell, the click on the row's name", {{A::Report, 1}, {A::Tap, 1, Spot::Name}}, {}},
        {"the click on the row's name, then a report in its tick cell", {{A::Tap, 1, Spot::Name}, {A::Report, 1}}, {}},
        {"a report, the click beside the box 400 ms later",
         {{A::Report, 1}, {A::Wait400}, {A::Tap, 1, Spot::BesideBox}}, {1}},
        {"the click beside the box, its report 400 ms later",
         {{A::Tap, 1, Spot::BesideBox}, {A::Wait400}, {A::Report, 1}}, {1}},
        {"a report, the click beside the box 600 ms later: two taps",
         {{A::Report, 1}, {A::Wait600}, {A::Tap, 1, Spot::BesideBox}}, {}},
        {"the click beside the box, its report 600 ms later: two taps",
         {{A::Tap, 1, Spot::BesideBox}, {A::Wait600}, {A::Report, 1}}, {}},
        {"a report, and the click beside the box a minute later",
         {{A::Report, 1}, {A::MuchLater}, {A::Tap, 1, Spot::BesideBox}}, {}},
        {"the click beside the box, and a report a minute later",
         {{A::Tap, 1, Spot::BesideBox}, {A::MuchLater}, {A::Report, 1}}, {}},
        {"a report, the page reopened, then the click beside the box",
         {{A::Report, 1}, {A::Reopen}, {A::Tap, 1, Spot::BesideBox}}, {1}},
        {"the click beside the box, the page reopened, then a report",
         {{A::Tap, 1, Spot::BesideBox}, {A::Reopen}, {A::Report, 1}}, {1}},
    };
    return cases;
}

// One row a case, by its text: the case's index in tapCases().
inline void addTapCaseRows()
{
    QTest::addColumn<int>("tapCase");
    for (size_t i = 0; i < tapCases().size(); ++i)
        QTest::newRow(tapCases()[i].what) << int(i);
}

// Runs `c` on `list` from no tick and checks the ticks, the book, and
// that nothing waits for a later tap: a tap on row 3's name a minute later
// (after the tap of each row's report) ticks nothing. Fails the test with
// the case's text.
inline void runTapCase(const TickList &list, const TapCase &c)
{
    const QByteArray what(c.what);
    TapPairing &pairing = list.window->tapPairing();
    // `ms` pass; a report waiting for its click meanwhile acts when its
    // window ends.
    auto pass = [&pairing, &what](qint64 ms) {
        platform::advanceFixedNow(ms);
        QTRY_VERIFY2(pairing.waitingReportsPast(platform::steadyMs()) == 0, what);
    };
    auto later = [&pass] { pass(60000); };
    // The pairing's intervals on a clock the case moves on.
    platform::setFixedSteadyMs(platform::steadyMs());
    list.clear();
    later();
    for (const Step &s : c.steps) {
        const QPoint at = spotPoint(list, s.row, s.spot);
        if (s.act == Act::Report || s.act == Act::Tap || s.act == Act::QuickTap || s.act == Act::HeldTap
            || s.act == Act::DragToNext || s.act == Act::DragInCell)
            QVERIFY2(!at.isNull() && list.view->viewport()->rect().contains(at), what);
        switch (s.act) {
        case Act::Report:
            report(list, at);
            break;
        case Act::Tap:
            tap(list, at, 2 * doubleClickMs());
            break;
        case Act::QuickTap:
            tap(list, at, doubleClickMs() / 4);
            break;
        case Act::HeldTap: {
            const int heldMs = 600;
            pointer(list, QEvent::MouseButtonPress, at, 2 * doubleClickMs());
            report(list, spotPoint(list, s.row, Spot::Box)); // as a Report step places it
            platform::advanceFixedNow(heldMs);
            pointer(list, QEvent::MouseButtonRelease, at, heldMs);
            break;
        }
        case Act::DragToNext:
            drag(list, at, spotPoint(list, s.row + 1, s.spot));
            break;
        case Act::DragInCell: {
            const QRect cell = list.view->visualRect(list.index(s.row, list.tickColumn));
            const QPoint from(cell.left() + 2, cell.center().y());
            const QPoint to = from + QPoint(QApplication::startDragDistance() + 4, 0);
            QVERIFY2(cell.contains(to), what);
            drag(list, from, to);
            break;
        }
        case Act::Wait400:
            pass(400);
            break;
        case Act::Wait600:
            pass(600);
            break;
        case Act::MuchLater:
            later();
            break;
        case Act::Reopen:
            list.reopen();
            QVERIFY2(list.view->isVisible(), what);
            break;
        case Act::Clear:
            list.clear();
            break;
        }
    }
    auto tickedRows = [&list] {
        std::vector<int> rows;
        for (int r = 0; r <= 3; ++r)
            if (list.ticked(r))
                rows.push_back(r);
        return rows;
    };
    // What still waits acts or goes once its window is over; then no mark
    // is left.
    pass(TapPairing::kPairWindowMs + 1);
    QVERIFY2(pairing.marks() == 0, what + ": a mark outlives its window");
    QVERIFY2(tickedRows() == c.ticked, what + " ticks");
    later();
    tap(list, spotPoint(list, 3, Spot::Name), 2 * doubleClickMs());
    QVERIFY2(tickedRows() == c.ticked, what + ": a later tap on another row's name ticks it");
    for (int r = 0; r <= 3; ++r)
        QVERIFY2(list.booked(r) == list.ticked(r), what + " book");
    QVERIFY2(list.bookCount() == int(c.ticked.size()), what + " count");
}

} // namespace itemviewclicks
