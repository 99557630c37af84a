#pragma once
// Shared set-up of the MVB driver tests: a controller emulator on a
// pseudo-terminal with the driver's link open on it, and a capture of the
// debug log.

#include "mvb/mvbc.h"
#include "mvb/mvblpi.h"
#include "mvb/mvbspc.h"
#include "support/log_capture.h"
#include "support/mvb_emulator.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>
#include <QTest>

#include <mutex>

// An emulator with the driver's serial link open on it. Tests that make a
// reply go missing shorten the reply timeout, so that each costs little.
class EmulatedLink {
public:
    explicit EmulatedLink(int replyTimeoutMs = kSiuDefaultReplyTimeoutMs, MvbEmulator::Options options = {})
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
        return siu_Init() == 0;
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

// Sends the replies a fault held back, after the driver gave up on them,
// and waits until they wait in its input: stray bytes that its next
// exchange must drop.
inline bool releaseHeldReplies(MvbEmulator &emulator, int timeoutMs = 10000)
{
    const int released = emulator.releaseHeldReplies();
    QDeadlineTimer deadline(timeoutMs);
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
