#pragma once
// The touch on a tick list's box (the variable list, the telegram filter).
//
// One tap on the variant edition's screen comes twice: as the touch
// controller's report, read on the refresh tick, and as the window
// system's pointer press and release, which the list's view turns into a
// cell click. Either may come first. The report is what lets a finger
// anywhere in the tick cell toggle the box, where the click alone toggles
// it only on the small box itself; so a report and a click pair when they
// name the same cell (row and column) within kPairWindowMs of each other,
// and the pair toggles the box once. A report that came first is used by
// the click: the box is set to the opposite of what the list's tick book
// held before the click. A click that came first has done its part: when
// it toggled the box itself, its report adds nothing; when it landed
// beside the box, its report toggles the box as it stands then, so what
// came between (another tap, Clear Selection) keeps its effect.
//
// A report that finds no waiting click on its cell waits as a mark; a
// click that finds no mark waits likewise, after the list's own click rule
// ran (the box itself toggles on a click on it). Each pairs once and is
// then gone. What waits longer than the window, or while the list is
// hidden, is dropped: it never acts on a later tap or another cell. Only a
// report that came while its tap was down waits past the window, for that
// tap's click, so a tap held long still toggles once. A
// report below the last row names no cell and leaves nothing.
//
// On the pointer side each tap is one click: a second tap within the
// double-click time reaches the view as a plain press (the view would
// neither toggle the box nor click on it), and a drag (released on another
// cell, or moved past the drag distance) reaches it as a release on no
// cell, so it clicks nothing; its report, whichever comes first, pairs
// with the drag and does nothing.

#include <QObject>

#include <functional>
#include <vector>

class QAbstractItemView;
class QModelIndex;

class TickColumnTouch : public QObject {
public:
    // Long enough for the report, read on the next 100 ms tick after the
    // finger lands, and a tick held up by a busy window, to meet a click
    // that came as the finger lifted; and for a tap held that long before
    // its click follows the report. Shorter than two taps on one box that
    // the lock-out lets both through.
    static constexpr qint64 kPairWindowMs = 500;
    // What waits at once, at most: a report and a click a tap, a few taps.
    static constexpr size_t kMaxWaiting = 8;

    // A cell of the list as its page counts it.
    struct Cell {
        int row = -1;
        int column = -1;
        bool valid() const { return row >= 0 && column >= 0; }
        bool operator==(const Cell &other) const { return row == other.row && column == other.column; }
    };

    // `cellOf` gives the list's cell of one of the view's indexes (invalid
    // for none); `ticked` tells whether row's box is ticked; `setTicked`
    // sets it, its tick book following it (a refused tick undone at once).
    TickColumnTouch(QAbstractItemView *view, std::function<Cell(const QModelIndex &)> cellOf,
                    std::function<bool(int row)> ticked, std::function<void(int row, bool on)> setTicked);
    ~TickColumnTouch() override;

    // The controller's report at raw (x, y), landing in the tick column.
    void touched(int x, int y);
    // A click on `cell`, the row's tick book holding `tickedBefore` before
    // it. True when a waiting report paired with it: the box has been set
    // to the opposite and the list's own click rule must not run.
    bool clicked(Cell cell, bool tickedBefore);

    // What waits, for tests: reports, and clicks and drags.
    int waitingReports() const;
    int waitingClicks() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { Report, Click, Drag };
    struct Waiting {
        Kind kind;
        Cell cell;
        qint64 at;
        bool toggled; // Click: it toggled the box itself
    };

    Cell cellAtRaw(int x, int y) const;
    // Drops what waited too long. Then takes the oldest waiting entry on
    // `cell` of the kinds `match` accepts, if any.
    bool take(Cell cell, const std::function<bool(Kind)> &match, Waiting *taken);
    void wait(Waiting waiting);
    void forget();
    // The pointer on the view's viewport: true when the event was taken.
    bool pointerEvent(QEvent *event);

    QAbstractItemView *view_;
    // Its viewport, kept: while the view is destroyed its viewport's last
    // events still pass the filter, and the view can no longer be asked.
    QObject *viewport_;
    std::function<Cell(const QModelIndex &)> cellOf_;
    std::function<bool(int)> ticked_;
    std::function<void(int, bool)> setTicked_;
    std::vector<Waiting> waiting_;

    // The tap under way on the viewport.
    bool pressed_ = false;
    bool dragging_ = false;
    int pressX_ = 0;
    int pressY_ = 0;
    Cell pressCell_;
    qint64 pressAt_ = 0;
    // Pressed, and neither clicked nor dragged yet.
    bool tapOpen_ = false;
};
