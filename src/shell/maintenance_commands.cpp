#include "shell/maintenance_commands.h"

#include "bus/shared_state.h"
#include "platform/command_runner.h"
#include "platform/hand_over.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/unit_files.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

namespace maintenance_commands {
namespace {

// Commands whose work has not ended yet.
std::atomic<int> working{0};
// Commands whose outcome the GUI thread has not handled yet.
std::atomic<int> unhandled{0};

Outcome failed(const QString &step)
{
    Outcome outcome;
    outcome.failedStep = step;
    return outcome;
}

Outcome succeeded()
{
    Outcome outcome;
    outcome.ok = true;
    return outcome;
}

} // namespace

QStringList parameterLogs()
{
    const QDir folder(Loco_Details_Dir());
    QStringList paths;
    const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive;
    for (const QString &name : folder.entryList({QLatin1String(platform::unitfiles::kEventRecordPattern)}, filters))
        paths << folder.filePath(name);
    return paths;
}

void runInBackground(QObject *context, std::function<Outcome()> work, std::function<void(const Outcome &)> done)
{
    runInBackgroundReporting(
        context, [work = std::move(work)](const HandToGui &) { return work(); }, std::move(done));
}

void runInBackgroundReporting(QObject *context, std::function<Outcome(const HandToGui &)> work,
                              std::function<void(const Outcome &)> done)
{
    // The worker stores its outcome under the lock as it ends; the GUI thread
    // takes the lock before it reads the outcome. Qt's queued signal already
    // orders the two, through a lock of Qt's that the thread sanitizer cannot
    // see; ours shows it that everything the worker did (its outcome, what
    // `work` left in shared results, what Qt's own code on that thread
    // allocated) comes before what the GUI thread does next.
    struct Result {
        std::mutex lock;
        Outcome outcome;
    };
    auto result = std::make_shared<Result>();
    // Made on the GUI thread and only read there, when a handed call runs.
    auto guard = std::make_shared<QPointer<QObject>>(context);
    // The reports' hand-over lives with the worker's thread object, which
    // the GUI thread deletes only after the worker has ended.
    auto *reports = new platform::HandOver();
    const HandToGui hand = [reports, guard](std::function<void()> call) {
        reports->hand([guard, call = std::move(call)] {
            if (*guard)
                call();
        });
    };
    ++working;
    ++unhandled;
    QThread *worker = QThread::create([result, hand, work = std::move(work)] {
        Outcome outcome = work(hand);
        {
            const std::lock_guard<std::mutex> locked(result->lock);
            result->outcome = std::move(outcome);
        }
        --working;
    });
    reports->setParent(worker);
    // Runs on the GUI thread (the worker object lives there) once the worker
    // has ended, whether or not `context` still exists.
    QObject::connect(worker, &QThread::finished, worker, [worker, result, reports, done = std::move(done), guard] {
        Outcome outcome;
        {
            const std::lock_guard<std::mutex> locked(result->lock);
            outcome = result->outcome;
        }
        reports->run(); // the last reports come before the outcome
        worker->deleteLater();
        if (*guard)
            done(outcome);
        --unhandled;
    });
    worker->start();
}

bool waitUntilIdle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The outcomes waiting for the GUI thread; handling one may start
        // another command.
        QCoreApplication::processEvents();
        if (unhandled.load() == 0)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

bool waitForWork(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (working.load() > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

Outcome recalibrateTouch()
{
    const QString calibration = platform::pointercalFile();
    // -f: a file that is not there is not an error; the calibration runs at
    // the next start all the same.
    const platform::CommandResult removed =
        platform::runner().run(QStringLiteral("rm"), {QStringLiteral("-f"), calibration}, kRemoveTimeoutMs);
    if (!removed.ok || QFileInfo::exists(calibration))
        return failed(QStringLiteral("removal of the touch calibration file"));
    return restartBoard();
}

Outcome restartBoard()
{
    const platform::CommandResult reboot = platform::runner().run(QStringLiteral("reboot"), {}, kRebootTimeoutMs);
    if (!reboot.ok)
        return failed(QStringLiteral("reboot"));
    return succeeded();
}

Outcome removeParameterLogs()
{
    const QStringList logs = parameterLogs();
    if (!logs.isEmpty()) {
        // "--": a file name is never taken for an option.
        QStringList args{QStringLiteral("-f"), QStringLiteral("--")};
        args += logs;
        const platform::CommandResult removed = platform::runner().run(QStringLiteral("rm"), args, kRemoveTimeoutMs);
        if (!removed.ok)
            return failed(QStringLiteral("removal of the parameter logs"));
    }
    const QStringList left = parameterLogs();
    if (!left.isEmpty()) {
        qCDebug(logarea::dayLog) << "Parameter logs left after removal:" << left.size();
        return failed(QStringLiteral("removal of the parameter logs"));
    }
    return succeeded();
}

} // namespace maintenance_commands
