#pragma once
// One finger, one act, on every control of the window.
//
// On the variant edition's panel a tap comes twice: as the touch
// controller's report, read on the next refresh tick and acted on through
// the hit map, and as the window system's pointer press and release, which
// Qt turns into the control's own click. Either may come first, and the
// report may fall between the press and the release; a panel without
// pointer events gives the report alone, a mouse (the PC run over VNC) the
// pointer alone. The two halves come from one finger, so they are paired
// by their order and time, wherever each lands (the panel's calibration
// and the hit map's plain mapping may name two neighbouring controls):
//
// - A report and a pointer tap pair when the later comes within
//   kPairWindowMs of the time the program could first take it: when the
//   earlier half's act had returned (a half read after a long act is still
//   that act's, and so is one read after a busy refresh tick, whose time
//   no window counts). Each half pairs with the oldest unpaired half of the other
//   stream, and with one only: never with a later tap's.
// - The half taken first decides: a report that came first has acted at
//   once, and its pointer half (press, moves, release) reaches no widget; a
//   pointer that came first (or is down) is Qt's click, and its report does
//   nothing. A report waiting on a tick list, whose place within the list
//   decides, is the one exception: its pointer half's place decides.
// - Where one half lands on nothing that acts there (a report on no control,
//   a press on a label, a box's margin, a scroll bar's handle, the gap
//   between keys), the other acts.
// - While the pointer is down, every report that no earlier lifted pointer
//   tap takes is that tap's (a held finger repeats its report): one act.
//   Reports of a held tap read just after it lifted are its too. A report past the window after the press and its
//   last report is a new finger's: the release was lost.
// - A waiting act runs before any later one: a report waiting for its
//   pointer, and a report's animated click still holding its button down,
//   act before the next report acts or the next pointer tap reaches a
//   widget.
//
// Every mark goes with its pair or its window; at most kMaxMarks are kept
// (beyond, a new report acts alone and a new pointer tap waits for no
// report). Intervals are on platform::steadyMs().

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QTimer;
class QWindow;

class TapPairing : public QObject {
public:
    // A report read on the tick after the finger landed, or a late tick,
    // against a pointer press or release of the same tap; shorter than two
    // taps that the touch lock-out lets through.
    static constexpr qint64 kPairWindowMs = 500;
    // Reports come at most one a tick: well within this in any window.
    static constexpr size_t kMaxMarks = 16;

    enum class Timing {
        AtOnce,       // the control is the place
        AfterPointer, // the pointer's place decides where both came
    };

    // Pairs the pointer taps of `window` (its native window's events) with
    // the reports given to reported() and missed().
    explicit TapPairing(QWidget *window);
    ~TapPairing() override;

    // A touch report on `control`; `act` does what it asks. Acts at once,
    // later or never, by the rules above.
    void reported(QWidget *control, Timing timing, std::function<void()> act);
    // A touch report on nothing that acts at its place.
    void missed();
    // The program was busy from `sinceMs` until now (a refresh tick that
    // built a page): no window counts that time, as no half could be
    // taken meanwhile.
    void busySince(qint64 sinceMs);

    // Tests: the marks kept once those past their window are gone (a
    // waiting report then acts); and the waiting reports whose window had
    // ended at `nowMs`, which act at the next look.
    int marks();
    int waitingReportsPast(qint64 nowMs) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind {
        Acted,   // a report that acted: its pointer half is swallowed
        Waiting, // a report waiting for its pointer half, whose place decides
        Missed,  // a report on nothing that acts: its pointer half acts
        Lifted,  // a pointer tap that lifted
    };
    struct Mark {
        Kind kind;
        quint64 id = 0;
        qint64 at = 0; // when the program could first take its pair
        // Lifted: whether the press landed on something that acts there;
        // whether it was held with its report coming (then the reports
        // read just after it lifted are its too), else it waits for its
        // one report.
        bool acts = false;
        bool held = false;
        std::function<void()> act; // Waiting
    };
    // A report's animated click, its button down until its timer's event.
    // The button is held as an object: its filter still sees events while
    // it is destroyed, when it is no longer a button.
    struct Animation {
        QPointer<QObject> button;
        int timerId = 0;
        quint64 mark = 0;
    };

    // Watches the window's native window as it is now.
    void watchNativeWindow();
    bool pointerEvent(QObject *handle, QEvent *event);
    bool animationEvent(QObject *watched, QEvent *event);
    // A press at `point` (window) on `widget`: true when it is swallowed.
    bool pressed(QWidget *widget, QPoint point);
    bool released(QObject *handle, QEvent *event);
    // Whether a press at `point` (window) on `widget` does something there.
    bool pressActs(QWidget *widget, QPoint point) const;
    // Runs a report's act now, keeping its time and its click.
    void act(QWidget *control, const std::function<void()> &act, quint64 mark);
    // The acts that wait: running clicks end, waiting reports act.
    void finishWaitingActs();
    void finishAnimations();
    // Whether the pointer is down with a report coming now: false, and
    // the press let go, when its release was lost.
    bool downForReport();
    // Acts on the waiting reports whose window has passed, drops every
    // other mark past it.
    void expire();
    // The mark's id, 0 when it is past the bound and not kept.
    quint64 remember(Mark mark);
    void restamp(quint64 id);

    QPointer<QWidget> window_;
    // The window's native window, whose events are watched; null while the
    // window has none (then the window's own events are, for its coming).
    QPointer<QWindow> handle_;
    std::vector<Mark> marks_;
    std::vector<Animation> animations_;
    quint64 lastId_ = 0;
    QTimer *expiry_ = nullptr;
    // The pointer tap that is down: when it was pressed, whether its press
    // acts, whether a report joined it (before its press or while down),
    // the reports that came while it was down, and whether it is the
    // pointer half of a report that acted (then none of its events reach
    // the window).
    bool down_ = false;
    qint64 downAt_ = 0;
    // The press or its latest report: a held finger repeats its report, so
    // a report past the window after it is a new finger's, the release lost.
    qint64 downSeenAt_ = 0;
    bool downActs_ = false;
    bool downPaired_ = false;
    int downReports_ = 0;
    bool swallowing_ = false;
};
