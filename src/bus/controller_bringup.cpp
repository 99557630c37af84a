#include "bus/controller_bringup.h"

#include "bus/shared_state.h"
#include "mvb/mvbc.h"
#include "mvb/mvbspc.h"
#include "platform/bounded_log.h"
#include "platform/log_areas.h"

#include <QDebug>
#include <QThread>

#include <atomic>

namespace {

std::atomic<bool> requested{false};
std::atomic<bool> emdMode{false};

} // namespace

namespace controller {

void requestBringUp(bool emdLineMode)
{
    emdMode.store(emdLineMode);
    requested.store(true);
}

bool bringUpRequested() { return requested.load(); }

void resetBringUpRequest()
{
    requested.store(false);
    emdMode.store(false);
}

BringUp bringUpOnce(bool emdLineMode)
{
    MVB_Enable_EMD = emdLineMode;
    // Every attempt opens the device afresh (siu_Init closes what is open),
    // and a failed one closes it again: a device that hung up during an
    // attempt, or a line left in a state of its own, is never used again.
    if (siu_Init() != 0) {
        qCDebug(logarea::bus) << "MVB: bring-up failed: the serial link could not be opened";
        return BringUp::Failed;
    }
    // A demonstration switched on meanwhile stops the bring-up at its next
    // exchange: its sets must not wait for a controller that may not answer.
    // A stop request of the bus thread stops it there too (the exchange in
    // progress ends with it, siu_setWaitAbandon), so the program stops in
    // time however slowly the controller answers.
    mvb_setBringUpAbandon([] {
        return (MVB_DDU_Simulation.load() == 1 && DDU_Select.load() != 0)
               || QThread::currentThread()->isInterruptionRequested();
    });
    const int init = mvb_init();
    const int address = init == 0 ? mvb_setDeviceAddress(0) : -1;
    const int activate = address == 0 ? mvb_activate() : -1;
    const bool ok = init == 0 && address == 0 && activate == 0;
    // Looked at before the check goes: a step the check cut short failed
    // for it, whatever its result says.
    const bool ended = !ok && mvb_bringUpAbandoned();
    mvb_setBringUpAbandon(nullptr);
    if (ok)
        return BringUp::Up;
    BringUp result = BringUp::Failed;
    if (!ended) {
        qCDebug(logarea::bus) << "MVB: bring-up failed (init" << init << "address" << address << "activate"
                              << activate << ")";
    } else if (QThread::currentThread()->isInterruptionRequested()) {
        // A stop request stays once made: it ended the bring-up whenever
        // it holds.
        qCDebug(logarea::bus) << "MVB: bring-up ended by the stop";
        result = BringUp::EndedByStop;
    } else {
        qCDebug(logarea::bus) << "MVB: bring-up ended by the demonstration";
        result = BringUp::EndedByDemonstration;
    }
    siu_Close();
    return result;
}

} // namespace controller

ControllerLink::ControllerLink(PortSource &ports, Timing timing)
    : ports_(ports), timing_(timing), busDownFault_(logarea::bus)
{
}

bool ControllerLink::usable() const { return MVB_HW_Enable.load() == 0; }

bool ControllerLink::service()
{
    if (usable())
        return true;
    if (!requested.load() || MVB_SW_Enable.load() != 1)
        return false;
    // A pause of none is none: an elapsed timer's expiry wants a
    // millisecond at least.
    if (attempted_ && timing_.retryMs > 0 && !sinceAttempt_.hasExpired(timing_.retryMs))
        return false;
    attempted_ = true;
    // With the controller unplugged the same lines would come every few
    // seconds for ever: after a failed bring-up or a lost link they are
    // the reports of the bus's fault, said again at a falling rate, and
    // their counts before the line that says it is over.
    const platform::LinesAsReports retried(busDownFault_, retrying_);
    const controller::BringUp result = controller::bringUpOnce(emdMode.load());
    // The pause runs from the attempt's end: a failed bring-up may itself
    // take longer than the pause (a controller that stops answering halfway).
    sinceAttempt_.start();
    // Nothing comes after the stop: no next attempt to announce.
    if (result == controller::BringUp::EndedByStop)
        return false;
    const bool up = result == controller::BringUp::Up;
    retrying_ = !up;
    if (!up) {
        qCDebug(logarea::bus) << "MVB: no bus data; the bring-up is tried again in" << timing_.retryMs << "ms";
        return false;
    }
    busDownFault_.end(QtDebugMsg, QStringLiteral("MVB: controller in full operation"));
    MVB_HW_Enable.store(0);
    return true;
}

// One port access under the watch over the link: while it runs, the link
// gives up waiting once its failed exchanges have failed for the loss time
// (their own time, not the pauses between uses); after it, a run of failed
// exchanges that has failed that long, or counts the most failures, makes
// the link count as lost.
class ControllerLink::WatchedAccess {
public:
    explicit WatchedAccess(ControllerLink &link) : link_(link)
    {
        siu_setGiveUpAfterFailingFor(link_.timing_.lostAfterMs);
    }
    ~WatchedAccess()
    {
        siu_setGiveUpAfterFailingFor(0);
        const SiuFailingRun run = siu_failingRun();
        if (run.exchanges == 0)
            return;
        if (run.milliseconds >= link_.timing_.lostAfterMs
            || run.exchanges >= static_cast<unsigned long long>(link_.timing_.lostAfterFailures))
            link_.declareLost(run.milliseconds, run.exchanges);
    }
    WatchedAccess(const WatchedAccess &) = delete;
    WatchedAccess &operator=(const WatchedAccess &) = delete;

private:
    ControllerLink &link_;
};

void ControllerLink::declareLost(long long failingMs, unsigned long long failures)
{
    // The bus down again: the same fault as a failed bring-up, ended by
    // the next "in full operation", and the attempts after it are its
    // reports from the first on, so a bus that goes up and down is said
    // at the falling rate.
    busDownFault_.report(QtDebugMsg,
                         QStringLiteral("MVB: link lost: %1 failed exchanges in a row over %2 ms; no bus data until "
                                        "the controller is brought up again"),
                         {QString::number(failures), QString::number(failingMs)});
    retrying_ = true;
    siu_Close();
    MVB_HW_Enable.store(-1);
    // A lost link is brought up again even when nobody asked at start-up
    // (a test or tool that found the controller already in operation).
    requested.store(true);
    attempted_ = true;
    sinceAttempt_.start();
}

quint16 ControllerLink::readSink(quint16 logAddr, quint16 fCode, quint16 *words)
{
    if (!usable())
        return kNeverReceived;
    const WatchedAccess watch(*this);
    return ports_.readSink(logAddr, fCode, words);
}

void ControllerLink::writeSource(quint16 logAddr, quint16 fCode, const quint16 *words)
{
    if (!usable())
        return;
    const WatchedAccess watch(*this);
    ports_.writeSource(logAddr, fCode, words);
}

quint16 ControllerLink::freshness(quint16 logAddr, quint16 fCode)
{
    if (!usable())
        return kNeverReceived;
    const WatchedAccess watch(*this);
    return ports_.freshness(logAddr, fCode);
}

void ControllerLink::releaseSources()
{
    if (!usable())
        return;
    const WatchedAccess watch(*this);
    ports_.releaseSources();
}
