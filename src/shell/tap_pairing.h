#pragma once
// One tap, one act, on every control of the window.
//
// On the variant edition's panel a tap comes twice: as the touch
// controller's report, read on the next refresh tick and acted on through
// the hit map, and as the window system's pointer press and release, which
// Qt turns into the control's own click. Either may come first, and the
// report may fall between the press and the release; a panel without
// pointer events gives the report alone, a mouse (the PC run over VNC) the
// pointer alone. The window pairs them by control and time, with one rule:
//
// - A pointer tap on a control takes every report on that control that
//   comes while it is down or within kPairWindowMs after it lifted: those
//   reports do nothing, the pointer's own click is the act.
// - A report that no pointer tap took acts. Where the control is the place
//   (a button, a check box, a scroll track, a call row) it acts at once, and
//   a pointer tap pressed on the same control within kPairWindowMs after it
//   is that tap's other half: its press, moves and release never reach the
//   control. Where the place within the control decides what the act does
//   (a tick list's cell), the report waits up to kPairWindowMs for a
//   pointer press on the control; one that comes takes the report and its
//   place decides, else the report acts at its own place.
//
// A report belongs to a control when it is the widget the hit map acts on;
// a pointer tap when it is pressed on that widget or on a widget inside it
// (a list's viewport or scroll bar), or on another control within the
// control's place in the window: one lying over it (a label button on a
// locomotive's button), or one the act brought there (the next page's
// button). A tap on what takes no tap there (a label, a box's background)
// leaves the report to act, as the pointer does nothing. Every mark goes
// with its act or its window: a report waits at most kPairWindowMs, a
// swallowed tap ends with its release, a lifted tap takes reports for
// kPairWindowMs more. What waits at once is bounded: beyond kMaxMarks a new
// report acts alone and a new lifted tap takes no later report; the marks
// already kept stay.
// Intervals are on platform::steadyMs().

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QTimer;
class QWindow;

class TapPairing : public QObject {
public:
    // A report read on the tick after the finger landed, or a late tick,
    // against a pointer press or release of the same tap; shorter than two
    // taps on one control that the touch lock-out lets both through.
    static constexpr qint64 kPairWindowMs = 500;
    // Reports come at most one a tick, taps one per control touched: well
    // within this in any window.
    static constexpr size_t kMaxMarks = 16;

    enum class Timing {
        AtOnce,       // the control is the place
        AfterPointer, // the pointer's place decides where both came
    };

    // Pairs the pointer taps of `window` (its native window's events) with
    // the reports given to reported().
    explicit TapPairing(QWidget *window);
    ~TapPairing() override;

    // A touch report on `control`; `act` does what it asks. Acts at once,
    // later or never, by the rule above.
    void reported(QWidget *control, Timing timing, std::function<void()> act);

    // Tests: the marks kept once those past their window are gone (a
    // waiting report then acts); and the waiting reports whose window had
    // ended at `nowMs`, which act at the next look.
    int marks();
    int waitingReportsPast(qint64 nowMs) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind {
        Acted,   // a report that acted: swallows the pointer half that follows
        Waiting, // a report waiting for the pointer
        Lifted,  // a pointer tap that lifted: takes its late reports
    };
    struct Mark {
        Kind kind;
        QPointer<QWidget> control;
        // Acted, Waiting: the control's place in the window when reported;
        // Lifted: the point the tap was pressed at.
        QRect place;
        qint64 at;
        std::function<void()> act; // Waiting
    };

    // Watches the window's native window as it is now.
    void watchNativeWindow();
    bool pointerEvent(QEvent *event);
    void pressed(QWidget *widget, QPoint point);
    // What of `control` shows in the window (empty for one outside it).
    QRect placeOf(const QWidget *control) const;
    // Whether a pointer tap pressed at `point` on `widget` is the tap of a
    // report on `control`, whose place is `place`.
    static bool sameTap(const QWidget *control, const QRect &place, const QWidget *widget, QPoint point);
    // Whether a press on `widget` reaches a control that acts on it.
    static bool takesTaps(const QWidget *widget);
    // Acts on the waiting reports whose window has passed, drops every
    // other mark past it.
    void expire();
    void scheduleExpiry();
    bool remember(Mark mark);
    static bool within(const QWidget *control, const QWidget *widget);

    QPointer<QWidget> window_;
    // The window's native window, whose events are watched; null while the
    // window has none (then the window's own events are, for its coming).
    QPointer<QWindow> handle_;
    std::vector<Mark> marks_;
    QTimer *expiry_ = nullptr;
    // The pointer tap that is down, and whether it is the other half of a
    // report that acted (then none of its events reach the window).
    bool down_ = false;
    bool swallowing_ = false;
    QPointer<QWidget> downOn_;
    QPoint downAt_;
};
