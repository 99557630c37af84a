#include "shell/tap_pairing.h"

#include "platform/clock.h"
#include "platform/guarded.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>

namespace {

// While a report waits, its window is looked at this often (and at every
// report and pointer event): a waiting report acts within this of its end.
constexpr int kExpiryLookMs = 50;
// An animated click holds its button down this long.
constexpr int kAnimatedClickMs = 100;
// A panel repeats its report this often while a finger is held.
constexpr qint64 kReportRepeatMs = 100;

// What a button and a scroll bar keep to themselves: where a press hits the
// button (a check box only on its box and text), and where the bar's parts lie.
struct ButtonHit : QAbstractButton {
    static bool at(const QAbstractButton *button, QPoint local) { return (button->*(&ButtonHit::hitButton))(local); }
};
struct ScrollBarParts : QScrollBar {
    static QStyle::SubControl at(const QScrollBar *bar, QPoint local)
    {
        QStyleOptionSlider option;
        (bar->*(&ScrollBarParts::initStyleOption))(&option);
        return bar->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, local, bar);
    }
};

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

quint64 TapPairing::remember(Mark mark)
{
    // The marks kept stay; the one past the bound is not kept.
    if (marks_.size() >= kMaxMarks)
        return 0;
    mark.id = ++lastId_;
    mark.at = platform::steadyMs();
    marks_.push_back(std::move(mark));
    return lastId_;
}

void TapPairing::restamp(quint64 id)
{
    for (Mark &m : marks_)
        if (m.id == id)
            m.at = platform::steadyMs();
}

void TapPairing::act(QWidget *control, const std::function<void()> &act, quint64 mark)
{
    auto *button = qobject_cast<QAbstractButton *>(control);
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QList<int> before;
    if (button && dispatcher)
        for (const auto &timer : dispatcher->registeredTimers(button))
            before << timer.timerId;
    if (act)
        act();
    restamp(mark);
    // An animated click acts when its button comes up: the act's time is
    // then, and a later act waits for it. Its timer is the one the act
    // started; a repeating button's own timer, started as it went down,
    // is told apart by its delay, and where the two cannot be, the click
    // is left to run as it is.
    if (!button || !dispatcher || !button->isDown())
        return;
    if (button->autoRepeat() && button->autoRepeatDelay() == kAnimatedClickMs)
        return;
    int started = 0;
    int found = 0;
    for (const auto &timer : dispatcher->registeredTimers(button)) {
        if (timer.interval == kAnimatedClickMs && !before.contains(timer.timerId)) {
            started = timer.timerId;
            ++found;
        }
    }
    if (found != 1)
        return;
    animations_.push_back({button, started, mark});
    button->installEventFilter(this);
}

void TapPairing::finishAnimations()
{
    // Each ends through its button's own timer event, as it would have.
    while (!animations_.empty()) {
        const Animation running = animations_.front();
        if (running.button) {
            QTimerEvent end(running.timerId);
            QCoreApplication::sendEvent(running.button, &end);
        }
        // Gone with its button, or ended above.
        animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                         [&](const Animation &a) { return a.timerId == running.timerId; }),
                          animations_.end());
    }
}

void TapPairing::finishWaitingActs()
{
    finishAnimations();
    // A waiting report acts at its own place; its pointer half, still to
    // come, is then swallowed as any acted report's.
    for (;;) {
        const auto waiting = std::find_if(marks_.begin(), marks_.end(),
                                          [](const Mark &m) { return m.kind == Kind::Waiting; });
        if (waiting == marks_.end())
            return;
        waiting->kind = Kind::Acted;
        const std::function<void()> due = std::move(waiting->act);
        waiting->act = nullptr;
        act(nullptr, due, waiting->id);
    }
}

bool TapPairing::downForReport()
{
    if (!down_)
        return false;
    const qint64 now = platform::steadyMs();
    if (now < downSeenAt_ || now - downSeenAt_ > kPairWindowMs) {
        // Its release never came: the tap is over, and takes no report.
        down_ = false;
        swallowing_ = false;
        return false;
    }
    downSeenAt_ = now;
    return true;
}

void TapPairing::reported(QWidget *control, Timing timing, std::function<void()> act)
{
    expire();
    finishWaitingActs();
    // The oldest pointer tap no report joined yet is this report's, also
    // when another finger has pressed since.
    const auto lifted = std::find_if(marks_.begin(), marks_.end(),
                                     [](const Mark &m) { return m.kind == Kind::Lifted && !m.held; });
    if (lifted != marks_.end()) {
        const bool pointerActed = lifted->acts;
        marks_.erase(lifted);
        if (!pointerActed)
            this->act(control, act, 0);
        return;
    }
    // The pointer is down: its finger's reports are its, wherever they land.
    if (downForReport()) {
        ++downReports_;
        if (downPaired_)
            return;
        downPaired_ = true;
        if (!downActs_)
            this->act(control, act, 0);
        return;
    }
    // A held tap's report read just after it lifted.
    if (std::any_of(marks_.begin(), marks_.end(), [](const Mark &m) { return m.kind == Kind::Lifted && m.held; }))
        return;
    if (!act) {
        missed();
        return;
    }
    if (timing == Timing::AfterPointer) {
        if (remember({Kind::Waiting, 0, 0, false, false, act}) != 0) {
            expiry_->start();
            return;
        }
        act(); // no room to wait: alone, it still acts
        return;
    }
    this->act(control, act, remember({Kind::Acted, 0, 0, false, false, {}}));
}

void TapPairing::missed()
{
    expire();
    finishWaitingActs();
    const auto lifted = std::find_if(marks_.begin(), marks_.end(),
                                     [](const Mark &m) { return m.kind == Kind::Lifted && !m.held; });
    if (lifted != marks_.end()) {
        marks_.erase(lifted);
        return;
    }
    if (downForReport()) {
        ++downReports_;
        downPaired_ = true;
        return;
    }
    if (std::any_of(marks_.begin(), marks_.end(), [](const Mark &m) { return m.kind == Kind::Lifted && m.held; }))
        return;
    // A run of misses (a noisy panel) is one: the newest stands for it.
    if (!marks_.empty() && marks_.back().kind == Kind::Missed) {
        restamp(marks_.back().id);
        return;
    }
    remember({Kind::Missed, 0, 0, false, false, {}});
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

void TapPairing::busySince(qint64 sinceMs)
{
    const qint64 now = platform::steadyMs();
    if (now <= sinceMs)
        return;
    // Each window is held back by the part of the busy time after it began.
    const auto holdBack = [&](qint64 &at) {
        if (at < now)
            at += now - std::max(at, sinceMs);
    };
    for (Mark &m : marks_)
        holdBack(m.at);
    if (down_)
        holdBack(downSeenAt_);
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

bool TapPairing::pressActs(QWidget *widget, QPoint point) const
{
    // A press goes up from the widget under it to the widgets holding it
    // until one takes it, never to one it lies over.
    const QWidget *below = nullptr;
    for (QWidget *w = widget; w && w != window_; below = w, w = w->parentWidget()) {
        const QPoint local = w->mapFrom(window_.data(), point);
        if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            if (button->isEnabled() && ButtonHit::at(button, local))
                return true;
            continue; // a miss goes on to its holder
        }
        if (const auto *bar = qobject_cast<const QScrollBar *>(w)) {
            // A tap on the handle moves nothing.
            const QStyle::SubControl part = ScrollBarParts::at(bar, local);
            return bar->isEnabled() && part != QStyle::SC_None && part != QStyle::SC_ScrollBarSlider;
        }
        if (qobject_cast<const QAbstractSlider *>(w))
            return w->isEnabled();
        if (const auto *view = qobject_cast<const QAbstractItemView *>(w)) {
            if (below != view->viewport())
                return false;
            const QPoint inViewport = view->viewport()->mapFrom(window_.data(), point);
            return view->isEnabled() && view->indexAt(inViewport).isValid();
        }
    }
    return false;
}

bool TapPairing::pressed(QWidget *widget, QPoint point)
{
    down_ = true;
    downAt_ = platform::steadyMs();
    downSeenAt_ = downAt_;
    downActs_ = pressActs(widget, point);
    downPaired_ = false;
    downReports_ = 0;
    swallowing_ = false;
    // The oldest report no pointer tap joined yet is this tap's.
    const auto report = std::find_if(marks_.begin(), marks_.end(), [](const Mark &m) {
        return m.kind == Kind::Acted || m.kind == Kind::Waiting || m.kind == Kind::Missed;
    });
    std::function<void()> waiting;
    if (report != marks_.end()) {
        downPaired_ = true;
        const Kind kind = report->kind;
        waiting = std::move(report->act);
        marks_.erase(report);
        // Its report acted: the whole tap is swallowed, wherever it lands.
        if (kind == Kind::Acted) {
            swallowing_ = true;
            return true;
        }
        // A waiting report: the pointer's place decides, unless nothing
        // acts there.
        if (kind != Kind::Waiting || downActs_)
            waiting = nullptr;
    }
    // What waits acts before this tap reaches a widget.
    finishAnimations();
    if (waiting)
        act(nullptr, waiting, 0);
    finishWaitingActs();
    return false;
}

bool TapPairing::released(QObject *handle, QEvent *event)
{
    if (!down_)
        return false;
    const bool swallowed = swallowing_;
    // Held past the panel's repeat, with its reports coming: its last
    // repeat may still be on its way.
    const bool held = downReports_ > 1 || (downReports_ == 1 && platform::steadyMs() - downAt_ >= kReportRepeatMs);
    quint64 mark = 0;
    if (!downPaired_ || held)
        mark = remember({Kind::Lifted, 0, 0, downActs_, held, {}});
    down_ = false;
    swallowing_ = false;
    if (swallowed)
        return true;
    // Delivered here, so that the tap's time is when its click returned.
    handle->event(event);
    restamp(mark);
    return true;
}

bool TapPairing::animationEvent(QObject *watched, QEvent *event)
{
    const auto running = std::find_if(animations_.begin(), animations_.end(),
                                      [&](const Animation &a) { return a.button == watched; });
    if (running == animations_.end()) {
        watched->removeEventFilter(this);
        return false;
    }
    if (event->type() != QEvent::Timer || static_cast<QTimerEvent *>(event)->timerId() != running->timerId)
        return false;
    const quint64 mark = running->mark;
    animations_.erase(running);
    // Through every other filter of the button, as it came.
    watched->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    restamp(mark);
    return true;
}

bool TapPairing::eventFilter(QObject *watched, QEvent *event)
{
    if (handle_ && watched == handle_) {
        bool taken = false;
        platform::guarded([&] { taken = pointerEvent(watched, event); });
        return taken;
    }
    if (watched == window_) {
        if (!handle_ && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show))
            watchNativeWindow();
        return false;
    }
    bool taken = false;
    platform::guarded([&] { taken = animationEvent(watched, event); });
    return taken;
}

bool TapPairing::pointerEvent(QObject *handle, QEvent *event)
{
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
    auto *mouse = static_cast<QMouseEvent *>(event);
    expire();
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
            return pressed(on ? on : window_.data(), at);
        }
        return swallowing_;
    case QEvent::MouseMove:
        return swallowing_;
    case QEvent::MouseButtonRelease:
        if (mouse->button() != Qt::LeftButton)
            return swallowing_;
        return released(handle, event);
    default:
        return false;
    }
}
