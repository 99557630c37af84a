#pragma once
// How a child program a test started has ended. A test that starts one of
// our programs checks that it ended on its own with status 0: under the
// address and UB sanitizers a report in the child (undefined behaviour, a
// leak found at its exit) ends it with a non-zero status, which would go
// unseen by a test that only looks at what the child did.

#include <QProcess>
#include <QString>

namespace testsupport {

// Asks `child` to stop (SIGTERM), waits at most `timeoutMs` for its end and
// describes what was wrong with it: empty when it exited with status 0.
// A child that does not stop in time is killed.
inline QString stopAndCheckExit(QProcess &child, int timeoutMs)
{
    if (child.state() != QProcess::NotRunning) {
        child.terminate();
        if (!child.waitForFinished(timeoutMs)) {
            child.kill();
            child.waitForFinished(timeoutMs);
            return QStringLiteral("did not stop within %1 ms of SIGTERM").arg(timeoutMs);
        }
    }
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("crashed (%1)").arg(child.errorString());
    if (child.exitCode() != 0)
        return QStringLiteral("exited with status %1 (a sanitizer report ends a child with 86)")
            .arg(child.exitCode());
    return QString();
}

} // namespace testsupport
