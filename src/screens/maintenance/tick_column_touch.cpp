/*
 * Fixes how taps behave on a tick list, working on both the touch controller's reports and the
 * pointer events on the view's viewport. The constructor puts this object on both the viewport and
 * the view. eventFilter sends viewport events to pointerEvent and uses the view itself only to see
 * Hide. pointerEvent follows one tap at a time in pressed_, dragging_, the press point and
 * pressCell_, and swaps in its own press or release where a tap would otherwise click twice or
 * click after a drag. touched and clickedTickCell are the page's entry points: the first for a
 * controller report, the second for a click the list has already received, and both change ticks
 * only through ticked_ and setTicked_.
 */
#include "screens/maintenance/tick_column_touch.h"

#include "input/touch_hit_map.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

// The view is the QObject parent, so this object is deleted along with the view.
TickColumnTouch::TickColumnTouch(QAbstractItemView *view, std::function<Cell(const QModelIndex &)> cellOf,
                                 std::function<bool(int)> ticked, std::function<void(int, bool)> setTicked)
    : QObject(view)
    , view_(view)
    , viewport_(view->viewport())
    , cellOf_(std::move(cellOf))
    , ticked_(std::move(ticked))
    , setTicked_(std::move(setTicked))
{
    // Installed after the view's own filter, so the taps are seen first.
    view_->viewport()->installEventFilter(this);
    // The view's own events are watched only for Hide, which ends a tap in progress.
    view_->installEventFilter(this);
}

TickColumnTouch::~TickColumnTouch() = default;

// Raw controller coordinates are turned into a window point by touchScreenPoint and then into
// viewport coordinates. A hidden view, or a point outside the viewport, gives the default Cell
// (row -1), which is not valid.
TickColumnTouch::Cell TickColumnTouch::cellAtRaw(int x, int y) const
{
    if (!view_->isVisible())
        return {};
    const ScreenPoint on = touchScreenPoint(x, y);
    QWidget *viewport = view_->viewport();
    const QPoint local = viewport->mapFrom(view_->window(), QPoint(on.x, on.y));
    if (!viewport->rect().contains(local))
        return {};
    return cellOf_(view_->indexAt(local));
}

std::function<void()> TickColumnTouch::touched(int x, int y)
{
    const Cell cell = cellAtRaw(x, y);
    if (!cell.valid())
        return {};
    // The row touched, whichever the list shows there when this runs.
    const QPointer<TickColumnTouch> self(this);
    // The row number is taken now, not a model index. The QPointer makes the act do nothing if
    // this object has been deleted before the act runs.
    return [self, row = cell.row] {
        if (self)
            self->setTicked_(row, !self->ticked_(row));
    };
}

// Example: if tickedBefore is false and ticked_(row) is now true, the view has already toggled the
// box, so this returns false and changes nothing. If the tick is still false, this toggles it and
// returns true.
bool TickColumnTouch::clickedTickCell(int row, bool tickedBefore)
{
    // The view has toggled a box clicked on before the click arrives here.
    if (ticked_(row) != tickedBefore)
        return false;
    setTicked_(row, !tickedBefore);
    return true;
}

bool TickColumnTouch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_) {
        if (event->type() == QEvent::Hide)
            pressed_ = dragging_ = false;
        return false;
    }
    if (watched == viewport_)
        return pointerEvent(event);
    return false;
}

bool TickColumnTouch::pointerEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint at = mouse->position().toPoint();
        pressed_ = true;
        dragging_ = false;
        pressX_ = at.x();
        pressY_ = at.y();
        // The press cell is kept so the release can tell whether it landed on the same cell.
        pressCell_ = cellOf_(view_->indexAt(at));
        if (event->type() == QEvent::MouseButtonPress)
            return false;
        // A second tap is a tap: the view gets it as a press, so that its
        // release clicks (and toggles a box it lands on) as the first did.
        QMouseEvent press(QEvent::MouseButtonPress, mouse->position(), mouse->scenePosition(),
                          mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                          mouse->pointingDevice());
        press.setTimestamp(mouse->timestamp());
        QCoreApplication::sendEvent(view_->viewport(), &press);
        // The real double-click is swallowed; the view sees only the press built above.
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (pressed_ && (mouse->buttons() & Qt::LeftButton)) {
            const QPoint moved = mouse->position().toPoint() - QPoint(pressX_, pressY_);
            // Manhattan distance from the press point. Once the drag distance is passed, dragging_
            // stays true until the release, even if the pointer comes back.
            if (moved.manhattanLength() >= QApplication::startDragDistance())
                dragging_ = true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release with no press recorded here (for example, after a Hide) goes to the view as it
        // is.
        if (mouse->button() != Qt::LeftButton || !pressed_)
            return false;
        pressed_ = false;
        const Cell released = cellOf_(view_->indexAt(mouse->position().toPoint()));
        // Same cell and no drag: the view gets the real release, and so the click.
        if (!dragging_ && released == pressCell_)
            return false;
        dragging_ = false;
        // The view ends the press on no cell: no click, no box toggled.
        const QPointF nowhere(-1, -1);
        QMouseEvent release(QEvent::MouseButtonRelease, nowhere, mouse->scenePosition(), mouse->globalPosition(),
                            mouse->button(), mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
        release.setTimestamp(mouse->timestamp());
        QCoreApplication::sendEvent(view_->viewport(), &release);
        // The real release is swallowed, and the view sees only the one at (-1, -1).
        return true;
    }
    default:
        return false;
    }
}
