#pragma once
// A tap on a tick list's box (the variable list, the telegram filter).
//
// A finger anywhere in a row's tick cell toggles its box once, however the
// tap comes: the touch controller's report alone toggles the row the hit
// map's tick column names; the pointer alone, or with its report, toggles
// the row it clicks, wherever in the tick cell (the window pairs a report
// with the pointer half of its tap, shell/tap_pairing.h, and lets the
// pointer's place decide).
//
// On the pointer side each tap is one click: a second tap within the
// double-click time reaches the view as a plain press (the view would
// neither toggle the box nor click on it), and a drag (released on another
// cell, or moved past the drag distance) reaches it as a release on no
// cell, so it clicks nothing.

#include <QObject>

#include <functional>

class QAbstractItemView;
class QModelIndex;

class TickColumnTouch : public QObject {
public:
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

    // The controller's report at raw (x, y) in the tick column: the row it
    // lands on now (none below the last row), and the act, run when no
    // pointer tap took the report, that toggles that row's box (empty for
    // no row).
    std::function<void()> touched(int x, int y);
    // A click in `row`'s tick cell, the row's tick book holding
    // `tickedBefore` before it. True when the click landed beside the box
    // and this toggled it; false when the view toggled the box itself and
    // the list's own click rule is to follow it.
    bool clickedTickCell(int row, bool tickedBefore);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Cell cellAtRaw(int x, int y) const;
    // The pointer on the view's viewport: true when the event was taken.
    bool pointerEvent(QEvent *event);

    QAbstractItemView *view_;
    // Its viewport, kept: while the view is destroyed its viewport's last
    // events still pass the filter, and the view can no longer be asked.
    QObject *viewport_;
    std::function<Cell(const QModelIndex &)> cellOf_;
    std::function<bool(int)> ticked_;
    std::function<void(int, bool)> setTicked_;

    // The tap under way on the viewport.
    bool pressed_ = false;
    bool dragging_ = false;
    int pressX_ = 0;
    int pressY_ = 0;
    Cell pressCell_;
};
