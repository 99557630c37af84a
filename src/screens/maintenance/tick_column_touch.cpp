#include "screens/maintenance/tick_column_touch.h"

#include "input/touch_hit_map.h"
#include "platform/clock.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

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
    view_->installEventFilter(this);
}

TickColumnTouch::~TickColumnTouch() = default;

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

bool TickColumnTouch::take(Cell cell, const std::function<bool(Kind)> &match, Waiting *taken)
{
    const qint64 now = platform::steadyMs();
    // A report that came while the tap under way was down is that tap's,
    // however long the finger stays: it waits for the tap's click.
    const auto ofTapUnderWay = [this](const Waiting &w) {
        return tapOpen_ && w.kind == Kind::Report && w.cell == pressCell_ && w.at >= pressAt_;
    };
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [&](const Waiting &w) {
                                      if (now < w.at)
                                          return true;
                                      return now - w.at > kPairWindowMs && !ofTapUnderWay(w);
                                  }),
                   waiting_.end());
    const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                 [&](const Waiting &w) { return w.cell == cell && match(w.kind); });
    if (it == waiting_.end())
        return false;
    *taken = *it;
    waiting_.erase(it);
    return true;
}

void TickColumnTouch::wait(Waiting waiting)
{
    if (waiting_.size() >= kMaxWaiting)
        waiting_.erase(waiting_.begin());
    waiting_.push_back(waiting);
}

void TickColumnTouch::forget()
{
    waiting_.clear();
    pressed_ = false;
    tapOpen_ = false;
    dragging_ = false;
}

void TickColumnTouch::touched(int x, int y)
{
    const Cell cell = cellAtRaw(x, y);
    if (!cell.valid())
        return; // below the last row: no cell, nothing to pair
    Waiting pointer{};
    if (take(cell, [](Kind k) { return k != Kind::Report; }, &pointer)) {
        // The tap's click came first. One that toggled the box has done
        // the tap's toggle; one beside it leaves the toggle to its report,
        // from the box as it stands now. A drag toggles nothing.
        if (pointer.kind == Kind::Click && !pointer.toggled)
            setTicked_(cell.row, !ticked_(cell.row));
        return;
    }
    wait({Kind::Report, cell, platform::steadyMs(), false});
}

bool TickColumnTouch::clicked(Cell cell, bool tickedBefore)
{
    if (!cell.valid())
        return false;
    Waiting report{};
    const bool paired = take(cell, [](Kind k) { return k == Kind::Report; }, &report);
    tapOpen_ = false;
    if (paired) {
        setTicked_(cell.row, !tickedBefore);
        return true;
    }
    // The view has toggled a box clicked on before the click arrives here.
    wait({Kind::Click, cell, platform::steadyMs(), ticked_(cell.row) != tickedBefore});
    return false;
}

int TickColumnTouch::waitingReports() const
{
    return int(std::count_if(waiting_.begin(), waiting_.end(), [](const Waiting &w) { return w.kind == Kind::Report; }));
}

int TickColumnTouch::waitingClicks() const { return int(waiting_.size()) - waitingReports(); }

bool TickColumnTouch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_) {
        if (event->type() == QEvent::Hide)
            forget();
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
        pressCell_ = cellOf_(view_->indexAt(at));
        pressAt_ = platform::steadyMs();
        tapOpen_ = true;
        if (event->type() == QEvent::MouseButtonPress)
            return false;
        // A second tap is a tap: the view gets it as a press, so that its
        // release clicks (and toggles a box it lands on) as the first did.
        QMouseEvent press(QEvent::MouseButtonPress, mouse->position(), mouse->scenePosition(),
                          mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                          mouse->pointingDevice());
        press.setTimestamp(mouse->timestamp());
        QCoreApplication::sendEvent(view_->viewport(), &press);
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (pressed_ && (mouse->buttons() & Qt::LeftButton)) {
            const QPoint moved = mouse->position().toPoint() - QPoint(pressX_, pressY_);
            if (moved.manhattanLength() >= QApplication::startDragDistance())
                dragging_ = true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !pressed_)
            return false;
        pressed_ = false;
        const Cell released = cellOf_(view_->indexAt(mouse->position().toPoint()));
        if (!dragging_ && released == pressCell_)
            return false;
        dragging_ = false;
        // A drag: its report, before or after, is used up by it.
        if (pressCell_.valid()) {
            Waiting report{};
            if (!take(pressCell_, [](Kind k) { return k == Kind::Report; }, &report))
                wait({Kind::Drag, pressCell_, platform::steadyMs(), false});
        }
        tapOpen_ = false;
        // The view ends the press on no cell: no click, no box toggled.
        const QPointF nowhere(-1, -1);
        QMouseEvent release(QEvent::MouseButtonRelease, nowhere, mouse->scenePosition(), mouse->globalPosition(),
                            mouse->button(), mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
        release.setTimestamp(mouse->timestamp());
        QCoreApplication::sendEvent(view_->viewport(), &release);
        return true;
    }
    default:
        return false;
    }
}
