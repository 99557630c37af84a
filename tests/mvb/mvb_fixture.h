#pragma once
// Shared set-up of the MVB driver tests: a controller emulator on a
// pseudo-terminal with the driver's link open on it, and a capture of the
// debug log.

#include "mvb/mvbc.h"
#include "mvb/mvblpi.h"
#include "mvb/mvbspc.h"
#include "support/log_capture.h"
#include "support/mvb_emulator.h"
#include "support/test_time.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>
#include <QTest>

#include <mutex>

// Reply timeouts of the tests. The emulator answers from a thread of its
// own, which a loaded machine may hold for hundreds of milliseconds.
// Where every reply is meant to come, the driver waits long enough that no
// load makes one late; only a reply missing by mistake costs the wait.
inline const int kPatientReplyTimeoutMs = testsupport::scaledMs(10000);
// Where a reply is meant to go missing while replies to other commands of
// the same call must still come (a bring-up step after many that succeed):
// ten times the slowest round trip seen on a machine loaded four times over.
// Each missing reply costs it.
inline const int kMissingAmongRepliesTimeoutMs = testsupport::scaledMs(2000);

// An emulator with the driver's serial link open on it, waiting patiently
// for replies unless the test says otherwise. Tests that make a reply go
// missing shorten the reply timeout, so that each costs little.
class EmulatedLink {
public:
    explicit EmulatedLink(int replyTimeoutMs = kPatientReplyTimeoutMs, MvbEmulator::Options options = {})
        : emulator(options)
    {
        siu_setReplyTimeout(replyTimeoutMs);
    }
    ~EmulatedLink()
    {
        siu_Close();
        siu_setReplyTimeout(kSiuDefaultReplyTimeoutMs);
        emulator.stop();
    }

    // Starts the emulator and opens the link on it; false on failure.
    bool open()
    {
        if (!emulator.start()) {
            qWarning("emulator: %s", qPrintable(emulator.errorString()));
            return false;
        }
        qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
        if (siu_Init() != 0)
            return false;
        siu_resetLinkStats();
        emulator.resetCounters();
        return true;
    }

    // Opens the link afresh on the same controller, as the bus thread does
    // after a run of failed exchanges: a reply the controller dropped is
    // forgotten at once, not after the two reply timeouts (long patient
    // ones in these tests) that the link waits for it otherwise. Replies still on their way must have arrived first
    // (releaseHeldReplies), so that the opening drops them.
    bool reopen()
    {
        if (siu_Init() != 0)
            return false;
        siu_resetLinkStats();
        emulator.resetCounters();
        return true;
    }

    // A controller as after a complete bring-up, and a port layer that has
    // configured nothing yet.
    void operational()
    {
        emulator.presetOperational();
        lp_forgetPorts();
        siu_ReadByteFailure = 0;
        siu_resetLinkStats();
        emulator.resetCounters();
        emulator.clearTrace();
    }

    MvbEmulator emulator;
};

// Waits until the emulator has taken in (and answered, or held the answer
// to) every byte the driver sent: a loaded machine may hold the emulator
// past the driver's timeout. The link's and the emulator's counts must have
// been reset together last, as EmulatedLink::open() and operational() do.
inline bool waitUntilTakenIn(MvbEmulator &emulator, QDeadlineTimer deadline = QDeadlineTimer(testsupport::scaledMs(10000)))
{
    while (emulator.counters().bytesIn < siu_linkStats().bytesSent) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Sends the replies a fault held back, after the driver gave up on them,
// and waits until they wait in its input: stray bytes that its next
// exchange must drop. A reply held for a command the emulator takes in only
// later would stay held, so the commands are taken in first.
inline bool releaseHeldReplies(MvbEmulator &emulator, int timeoutMs = testsupport::scaledMs(10000))
{
    QDeadlineTimer deadline(timeoutMs);
    if (!waitUntilTakenIn(emulator, deadline))
        return false;
    const int released = emulator.releaseHeldReplies();
    while (emulator.repliesPending() || emulator.unreadBytes() < released) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// The commands the emulator traced, for comparisons in test failures.
inline QString describe(const std::vector<MvbEmulator::TracedCommand> &trace)
{
    QStringList out;
    for (const auto &c : trace)
        out << QString("%1 %2=%3").arg(c.kind).arg(c.address, 4, 16, QChar('0')).arg(c.value, 4, 16, QChar('0'));
    return out.join(", ");
}

// The writes among the traced commands.
inline std::vector<MvbEmulator::TracedCommand> writesOf(const std::vector<MvbEmulator::TracedCommand> &trace)
{
    std::vector<MvbEmulator::TracedCommand> out;
    for (const auto &c : trace) {
        if (c.kind == 'W')
            out.push_back(c);
    }
    return out;
}
