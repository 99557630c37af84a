#include "shell/tap_pairing.h"

#include "platform/clock.h"
#include "platform/guarded.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// While a report waits, its window is looked at this often (and at every
// report and pointer event): a waiting report acts within this of its end.
constexpr int kExpiryLookMs = 50;

} // namespace

TapPairing::TapPairing(QWidget *window)
    : QObject(window)
    , window_(window)
    , expiry_(new QTimer(this))
{
    expiry_->setInterval(kExpiryLookMs);
    connect(expiry_, &QTimer::timeout, this, [this] { platform::guarded([&] { expire(); }); });
    // The native window gets each pointer event once, before any widget,
    // and nothing of other threads: only its events are looked at.
    watchNativeWindow();
}

TapPairing::~TapPairing() = default;

void TapPairing::watchNativeWindow()
{
    QWindow *handle = window_ ? window_->windowHandle() : nullptr;
    // One without its platform window is being made or taken down.
    if (handle && !handle->handle())
        handle = nullptr;
    if (handle && handle == handle_)
        return;
    if (handle_)
        handle_->removeEventFilter(this);
    handle_ = handle;
    if (!window_)
        return;
    if (!handle_) {
        // Until the window has a native window (made as it is first shown,
        // and made again when its flags change), the window itself tells
        // when one comes.
        window_->installEventFilter(this);
        return;
    }
    window_->removeEventFilter(this);
    handle_->installEventFilter(this);
    connect(handle_, &QObject::destroyed, this, [this] {
        if (!handle_ && window_)
            window_->installEventFilter(this);
    });
}

bool TapPairing::within(const QWidget *control, const QWidget *widget)
{
    return control && widget && (control == widget || control->isAncestorOf(widget));
}

QRect TapPairing::placeOf(const QWidget *control) const
{
    if (!window_ || !window_->isAncestorOf(control))
        return {};
    // Clipped by every widget holding it: beyond them the press lands on them.
    QRect place(control->mapTo(window_.data(), QPoint(0, 0)), control->size());
    for (const QWidget *holder = control->parentWidget(); holder && holder != window_; holder = holder->parentWidget())
        place &= QRect(holder->mapTo(window_.data(), QPoint(0, 0)), holder->size());
    return place;
}

bool TapPairing::takesTaps(const QWidget *widget)
{
    // A press goes up from the widget under it to the widgets holding it,
    // never to one it lies over.
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QAbstractSlider *>(w)
            || qobject_cast<const QAbstractItemView *>(w))
            return true;
    }
    return false;
}

bool TapPairing::sameTap(const QWidget *control, const QRect &place, const QWidget *widget, QPoint point)
{
    return within(control, widget) || (place.contains(point) && takesTaps(widget));
}

bool TapPairing::remember(Mark mark)
{
    // The marks kept stay; the one past the bound is not kept.
    if (marks_.size() >= kMaxMarks)
        return false;
    marks_.push_back(std::move(mark));
    return true;
}

void TapPairing::reported(QWidget *control, Timing timing, std::function<void()> act)
{
    expire();
    const qint64 now = platform::steadyMs();
    // Taken before the act, which may hide or move the control.
    const QRect place = placeOf(control);
    // The pointer tap under way on this control is the act; so is one that
    // lifted within the window (a report read late, a held tap's repeats,
    // also where the tap's click brought this control under the finger).
    if (down_ && sameTap(control, place, downOn_, downAt_))
        return;
    const bool lifted = std::any_of(marks_.begin(), marks_.end(), [&](const Mark &m) {
        return m.kind == Kind::Lifted && sameTap(control, place, m.control, m.place.topLeft());
    });
    if (lifted)
        return;
    if (timing == Timing::AfterPointer) {
        if (remember({Kind::Waiting, control, place, now, act})) {
            expiry_->start();
            return;
        }
        act(); // no room to wait: alone, it still acts
        return;
    }
    act();
    remember({Kind::Acted, control, place, now, {}});
}

void TapPairing::expire()
{
    const qint64 now = platform::steadyMs();
    std::vector<std::function<void()>> due;
    marks_.erase(std::remove_if(marks_.begin(), marks_.end(),
                                [&](Mark &m) {
                                    // A clock set back ends the window too.
                                    const bool over = now < m.at || now - m.at > kPairWindowMs;
                                    if (!over)
                                        return false;
                                    if (m.kind == Kind::Waiting)
                                        due.push_back(std::move(m.act));
                                    return true;
                                }),
                   marks_.end());
    const bool waiting = std::any_of(marks_.begin(), marks_.end(), [](const Mark &m) { return m.kind == Kind::Waiting; });
    if (!waiting)
        expiry_->stop();
    // Acted on after the marks are settled: an act may show or hide what
    // the next report names.
    for (auto &act : due)
        act();
}

int TapPairing::marks()
{
    expire();
    return int(marks_.size());
}

int TapPairing::waitingReportsPast(qint64 nowMs) const
{
    return int(std::count_if(marks_.begin(), marks_.end(), [&](const Mark &m) {
        return m.kind == Kind::Waiting && (nowMs < m.at || nowMs - m.at > kPairWindowMs);
    }));
}

void TapPairing::pressed(QWidget *widget, QPoint point)
{
    down_ = true;
    swallowing_ = false;
    downOn_ = widget;
    downAt_ = point;
    // The pointer half of a report that acted: the whole tap is swallowed,
    // also where the act brought something else under the finger.
    const auto acted = std::find_if(marks_.begin(), marks_.end(), [&](const Mark &m) {
        return m.kind == Kind::Acted && sameTap(m.control, m.place, widget, point);
    });
    if (acted != marks_.end()) {
        marks_.erase(acted);
        swallowing_ = true;
        return;
    }
    // Reports waiting on this control are this tap's: its click is the act.
    marks_.erase(std::remove_if(marks_.begin(), marks_.end(),
                                [&](const Mark &m) {
                                    return m.kind == Kind::Waiting && sameTap(m.control, m.place, widget, point);
                                }),
                 marks_.end());
}

bool TapPairing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && !handle_) {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            watchNativeWindow();
        return false;
    }
    if (!handle_ || watched != handle_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    if (!window_)
        return false;
    bool taken = false;
    platform::guarded([&] { taken = pointerEvent(event); });
    return taken;
}

bool TapPairing::pointerEvent(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    expire();
    const qint64 now = platform::steadyMs();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton)
            return swallowing_;
        // The double-click that follows a press is the same tap; a press
        // begins a new one (also when the last one's release never came).
        if (event->type() == QEvent::MouseButtonPress || !down_) {
            // The native window's coordinates are the window widget's.
            const QPoint at = mouse->position().toPoint();
            QWidget *on = window_->childAt(at);
            pressed(on ? on : window_.data(), at);
        }
        return swallowing_;
    case QEvent::MouseMove:
        return swallowing_;
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton)
            return swallowing_;
        const bool swallowed = swallowing_;
        if (down_ && downOn_)
            remember({Kind::Lifted, downOn_, QRect(downAt_, QSize(1, 1)), now, {}});
        down_ = false;
        swallowing_ = false;
        downOn_.clear();
        return swallowed;
    }
    default:
        return false;
    }
}
