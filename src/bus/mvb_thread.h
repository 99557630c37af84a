#pragma once
// The bus thread: the display's only client of the MVB controller.
//
// Every pass of its loop steps the heartbeat DDU_MVB_Thread_Life, then runs
// one demonstration step (and pauses a second, publishing the step's ticks)
// without any bus work; or brings the controller up when that is asked for
// and due (ControllerLink) and runs one live bus cycle, or, with no cab
// chosen or no activated controller, idles for a short pause. A live or
// demonstration pass ends by publishing the image it decoded; before the
// first one, on entering an idle pass, and once a live cycle has taken
// kNoCycleNoDataMs without completing (when the bound passes, in the middle
// of the exchange that waits then), the thread publishes the no-data
// image instead, and while it idles it publishes again whenever the wheel
// texts of that image change (a cab chosen, kept diameters read or saved).
// The loop checks for an
// interruption request in every pass, so the program can stop it and wait;
// after the request the cycle in progress finishes without port traffic.

#include "bus/bus_cycle.h"
#include "bus/controller_bringup.h"

#include <QMutex>
#include <QThread>

#include <memory>

class Mvb_Thread : public QThread {
    Q_OBJECT
public:
    explicit Mvb_Thread(QObject *parent = nullptr);
    // Asks the loop to end and waits for it; everything the thread did
    // comes before the destruction, also as the thread sanitizer sees it.
    ~Mvb_Thread() override;

    // Tests and tools: the ports to use instead of the controller, and the
    // steps to run (both before start(); the source is not owned).
    void usePortSource(PortSource *source);
    void useSteps(BusCycleSteps steps);
    // Tests: the bring-up retry pause and the lost-link rule of the
    // controller (used without a port source only).
    void useLinkTiming(ControllerLink::Timing timing);
    // Tests that do not check the no-data image of a stalled cycle: a longer
    // bound than kNoCycleNoDataMs, as a loaded machine may stretch a healthy
    // cycle past it (before start()).
    void useNoCycleBound(int milliseconds);

    // Pause of an idle pass, so that waiting for a cab or for the controller
    // does not take a whole processor.
    static constexpr int kIdlePauseMs = 20;
    static constexpr int kDemonstrationPauseMs = 1000;
    // A live pass that has not completed a cycle for this long shows the
    // no-data image: the link's failed exchanges take a second or more
    // each, the loss comes only after 12 s of them, and the screens must
    // not show the last values as live meanwhile. The image comes within a
    // wait slice (20 ms) of the bound, whatever exchange is in progress.
    static constexpr int kNoCycleNoDataMs = 3000;
    // How long the destructor waits for the loop to end: the exchange in
    // progress (its reply timeout) and the rest of a cycle without traffic.
    static constexpr int kStopTimeoutMs = 5000;

    // The supervision rule of one life-sign slot; the cycle uses the same.
    static int Lifesign_Check(unsigned value, unsigned slot);
    // Clears the five key events.
    static void DDU_Key_Rest();
    static unsigned short Byte_Swap(unsigned short value);

signals:
    void ddswrite_B_ready();

protected:
    void run() override;

private:
    void pauseInterruptibly(int milliseconds);
    // The second after a demonstration step, with its ticks published.
    void pauseDemonstration(BusCycle &cycle);

    PortSource *source_ = nullptr;
    BusCycleSteps steps_;
    bool stepsSet_ = false;
    ControllerLink::Timing linkTiming_;
    int noCycleNoDataMs_ = kNoCycleNoDataMs;
    // Taken by run() as its very last act and by the destructor once the
    // thread has ended: the hand-over of the thread's end.
    QMutex endMutex_;
};
