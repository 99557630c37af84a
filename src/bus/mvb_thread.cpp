#include "bus/mvb_thread.h"

#include "bus/controller_bringup.h"
#include "bus/demonstration_sets.h"
#include "bus/energy_counters.h"
#include "bus/lifesign.h"
#include "bus/mvb_port.h"
#include "bus/no_data_image.h"
#include "bus/own_ports.h"
#include "bus/shared_state.h"
#include "mvb/mvbspc.h"
#include "platform/log_areas.h"

#include <QDebug>
#include <QMutexLocker>
#include <QScopeGuard>

#include <QElapsedTimer>

#include <algorithm>

namespace {

constexpr int kMaxHeartbeat = 255;
constexpr int kPauseSliceMs = 20;

// Once the thread is asked to stop, the rest of the cycle runs without port
// traffic: every read reports a port never received and writes are dropped,
// so a stop waits for at most the exchange in progress (which the stop
// request cuts short), not for a whole cycle of exchanges with a controller
// that may not answer.
class StopAwarePorts : public PortSource {
public:
    StopAwarePorts(PortSource &inner, const QThread &thread) : inner_(inner), thread_(thread) {}

    quint16 readSink(quint16 logAddr, quint16 fCode, quint16 *words) override
    {
        return stopping() ? kNeverReceived : inner_.readSink(logAddr, fCode, words);
    }
    void writeSource(quint16 logAddr, quint16 fCode, const quint16 *words) override
    {
        if (!stopping())
            inner_.writeSource(logAddr, fCode, words);
    }
    quint16 freshness(quint16 logAddr, quint16 fCode) override
    {
        return stopping() ? kNeverReceived : inner_.freshness(logAddr, fCode);
    }
    void releaseSources() override
    {
        if (!stopping())
            inner_.releaseSources();
    }

private:
    bool stopping() const { return thread_.isInterruptionRequested(); }

    PortSource &inner_;
    const QThread &thread_;
};

// The watch over a live cycle that stalls on the link: once no cycle has
// completed for the bound, the screens get the no-data image, once until a
// cycle completes. It is asked after every port access and, through the
// link's wait watch, every 20 ms of each wait on the controller, so the
// image comes when the bound passes, not at the end of the exchange in
// progress (a reply timeout and a resynchronisation later). It acts only
// while a live cycle runs: a bring-up's waits are no stalled cycle, and the
// thread has published the no-data image for a lost link already. The bus
// thread asks it, the image's only writer.
class StallWatch {
public:
    explicit StallWatch(int boundMs) : boundMs_(boundMs) { sinceCycle_.start(); }

    // The bound counts from here: a cycle completed, or a live pass begins
    // after another kind of pass.
    void restart()
    {
        sinceCycle_.restart();
        shown_ = false;
    }
    // Runs one live cycle under the watch.
    template <typename Cycle>
    void watch(Cycle runCycle)
    {
        inCycle_ = true;
        const auto notInCycle = qScopeGuard([this] { inCycle_ = false; });
        runCycle();
    }
    void check()
    {
        if (!inCycle_ || shown_ || !sinceCycle_.hasExpired(boundMs_))
            return;
        markNoData(busImage());
        publishImage();
        shown_ = true;
        // How long the screens had the last cycle's values: the program's
        // own record of when the no-data image came.
        qCDebug(logarea::bus).nospace() << "MVB: no cycle completed for " << sinceCycle_.elapsed()
                                        << " ms; the screens show no data";
    }

private:
    const int boundMs_;
    QElapsedTimer sinceCycle_;
    bool shown_ = false;
    bool inCycle_ = false;
};

// Asks the stall watch after every port access of the inner source.
class WatchedPorts : public PortSource {
public:
    WatchedPorts(PortSource &inner, StallWatch &stall) : inner_(inner), stall_(stall) {}

    quint16 readSink(quint16 logAddr, quint16 fCode, quint16 *words) override
    {
        const quint16 result = inner_.readSink(logAddr, fCode, words);
        stall_.check();
        return result;
    }
    void writeSource(quint16 logAddr, quint16 fCode, const quint16 *words) override
    {
        inner_.writeSource(logAddr, fCode, words);
        stall_.check();
    }
    quint16 freshness(quint16 logAddr, quint16 fCode) override
    {
        const quint16 result = inner_.freshness(logAddr, fCode);
        stall_.check();
        return result;
    }
    void releaseSources() override
    {
        inner_.releaseSources();
        stall_.check();
    }

private:
    PortSource &inner_;
    StallWatch &stall_;
};

void stepHeartbeat()
{
    int next = DDU_MVB_Thread_Life.load() + 1;
    if (next > kMaxHeartbeat)
        next = 0;
    DDU_MVB_Thread_Life.store(next);
}

} // namespace

Mvb_Thread::Mvb_Thread(QObject *parent) : QThread(parent) {}

Mvb_Thread::~Mvb_Thread()
{
    requestInterruption();
    if (!wait(kStopTimeoutMs)) {
        qCWarning(logarea::run) << "Bus thread did not stop within" << kStopTimeoutMs << "ms; terminating it";
        terminate();
        wait(kStopTimeoutMs);
    }
    // QThread::wait() learns of an end that came before it through a lock
    // inside Qt that the thread sanitizer cannot see; this one it sees, so
    // the thread's last accesses (the link's watches set back) are not
    // taken for a race with what follows the destruction. Bounded: a
    // thread terminated while it held the mutex never gives it back.
    if (endMutex_.tryLock(kStopTimeoutMs))
        endMutex_.unlock();
}

void Mvb_Thread::usePortSource(PortSource *source) { source_ = source; }

void Mvb_Thread::useLinkTiming(ControllerLink::Timing timing) { linkTiming_ = timing; }

void Mvb_Thread::useNoCycleBound(int milliseconds) { noCycleNoDataMs_ = milliseconds; }

void Mvb_Thread::useSteps(BusCycleSteps steps)
{
    steps_ = std::move(steps);
    stepsSet_ = true;
}

int Mvb_Thread::Lifesign_Check(unsigned value, unsigned slot)
{
    return lifesignCheck(busWorkingValues(), value, slot);
}

void Mvb_Thread::DDU_Key_Rest()
{
    DDU_Key_Clear.store(0);
    DDU_Key_Enter.store(0);
    DDU_Key_Down.store(0);
    DDU_Key_UP.store(0);
    DDU_Key_Home.store(0);
}

unsigned short Mvb_Thread::Byte_Swap(unsigned short value) { return ownport::Byte_Swap(value); }

void Mvb_Thread::pauseInterruptibly(int milliseconds)
{
    for (int left = milliseconds; left > 0 && !isInterruptionRequested(); left -= kPauseSliceMs)
        msleep(static_cast<unsigned long>(std::min(left, kPauseSliceMs)));
}

void Mvb_Thread::pauseDemonstration(BusCycle &cycle)
{
    for (int left = kDemonstrationPauseMs; left > 0 && !isInterruptionRequested();
         left -= demonstration::kTelegramReadMs) {
        pauseInterruptibly(std::min(left, demonstration::kTelegramReadMs));
        if (!isInterruptionRequested() && cycle.runDemonstrationTick())
            publishImage();
    }
}

void Mvb_Thread::run()
{
    // Made first, so undone last: after every other local of the run.
    const auto handOverEnd = qScopeGuard([this] { const QMutexLocker ended(&endMutex_); });
    std::unique_ptr<PortSource> own;
    std::unique_ptr<ControllerLink> link;
    PortSource *source = source_;
    if (!source) {
        own = makeControllerPortSource();
        link = std::make_unique<ControllerLink>(*own, linkTiming_);
        source = link.get();
    }
    // A stop request ends the serial exchange in progress at once, in a
    // bring-up as in a cycle, rather than after its reply timeout.
    siu_setWaitAbandon([] { return QThread::currentThread()->isInterruptionRequested(); });
    const auto noWaitAbandon = qScopeGuard([] { siu_setWaitAbandon(nullptr); });

    // A live cycle that waits on a failing link takes a second or more an
    // exchange: once no cycle has completed for noCycleNoDataMs_ the screens
    // get the no-data image, within a wait slice of the bound. The link
    // counts as lost by its own rule (12 s spent failing), later.
    StallWatch stall(noCycleNoDataMs_);
    siu_setWaitWatch([&stall] { stall.check(); });
    const auto noWaitWatch = qScopeGuard([] { siu_setWaitWatch(nullptr); });
    WatchedPorts watched(*source, stall);
    StopAwarePorts ports(watched, *this);
    BusCycle cycle(ports, stepsSet_ ? steps_ : standardBusCycleSteps());
    MVB_DDU_Simulation.store(0);
    cycle.start();

    // Until a cycle has been decoded the screens show no data, not the
    // image's start values.
    markNoData(busImage());
    publishImage();
    bool decoding = false;
    BusPass last = BusPass::Idle;

    while (!isInterruptionRequested()) {
        stepHeartbeat();
        const int select = DDU_Select.load();
        const auto choose = [select] {
            return chooseBusPass(MVB_DDU_Simulation.load(), MVB_SW_Enable.load(), select, MVB_HW_Enable.load());
        };
        BusPass pass = choose();
        // A demonstration pass does no bus work, a bring-up included: its
        // sets come once a second whatever the controller does.
        if (pass != BusPass::Demonstration && link) {
            link->service();
            pass = choose();
        }
        switch (pass) {
        case BusPass::Demonstration:
            cycle.runDemonstration();
            publishImage();
            decoding = true;
            pauseDemonstration(cycle);
            break;
        case BusPass::Live:
            if (last != BusPass::Live)
                stall.restart();
            stall.watch([&] { cycle.runLive(select); });
            // A cycle cut short by a stop request decoded no ports: keep
            // the last whole image.
            if (!isInterruptionRequested()) {
                publishImage();
                stall.restart();
            }
            decoding = true;
            break;
        case BusPass::Idle:
            // No cab, no controller or a lost link: what was decoded last
            // is no longer news.
            if (decoding) {
                markNoData(busImage());
                publishImage();
                decoding = false;
            } else if (energy::showWheelsWithoutData(busImage(), select)) {
                // The cab role or the kept diameters (the recorder reads
                // them at start, a save changes them) changed meanwhile.
                publishImage();
            }
            pauseInterruptibly(kIdlePauseMs);
            break;
        }
        last = pass;
    }
}
