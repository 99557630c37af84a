#pragma once
// A recording runner whose command `held` waits until the test lets it go
// on, so that what runs it can be watched (and pressed again) meanwhile.

#include "platform/command_runner.h"
#include "support/test_time.h"

#include <QSemaphore>

namespace testsupport {

class HeldRunner : public platform::RecordingRunner {
public:
    explicit HeldRunner(const QString &heldProgram) : held(heldProgram) {}
    platform::CommandResult run(const QString &program, const QStringList &args, int timeoutMs) override
    {
        if (program == held) {
            entered.release();
            release.tryAcquire(1, scaledMs(20000));
        }
        return RecordingRunner::run(program, args, timeoutMs);
    }
    const QString held;
    QSemaphore entered;
    QSemaphore release;
};

} // namespace testsupport
