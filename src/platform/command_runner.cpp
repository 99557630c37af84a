#include "platform/command_runner.h"

#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/stop_request.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace platform {
namespace {

// How often a command's wait looks whether the program's stop cuts it.
constexpr int kStopPollMs = 20;

CommandRunner &defaultRunner()
{
    // Chosen once: the root does not move while the program runs. Never
    // destroyed: a command that did not end by the program's exit must not
    // find its runner gone; it stays reachable from here.
    static CommandRunner *const instance = [] () -> CommandRunner * {
        if (isRelocated())
            return new RecordingRunner(root());
        return new SystemRunner;
    }();
    return *instance;
}

// The installed runner and the commands running in each runner, so that
// a runner is replaced only once no command uses it any more.
class Installation {
public:
    CommandRunner *take()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        CommandRunner *in = installed_ ? installed_ : &defaultRunner();
        ++running_[in];
        return in;
    }
    void give(CommandRunner *used)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = running_.find(used);
        if (it != running_.end() && --it->second == 0) {
            running_.erase(it);
            ended_.notify_all();
        }
    }
    void replace(CommandRunner *replacement)
    {
        std::unique_lock<std::mutex> hold(lock_);
        CommandRunner *const replaced = installed_;
        installed_ = replacement;
        if (!replaced || replaced == replacement)
            return;
        const bool free = ended_.wait_for(hold, std::chrono::milliseconds(kRunnerReplaceWaitMs),
                                          [&] { return running_.count(replaced) == 0; });
        if (!free)
            qFatal("A command still runs in the runner being replaced after %d ms", kRunnerReplaceWaitMs);
    }

private:
    std::mutex lock_;
    std::condition_variable ended_;
    CommandRunner *installed_ = nullptr;
    std::map<CommandRunner *, int> running_;
};

Installation &installation()
{
    // Never destroyed, as the default runner: it is used until the end.
    static Installation *const instance = new Installation;
    return *instance;
}

// What runner() hands out: each command goes to the runner in use, which
// cannot be replaced until the command has returned.
class Dispatcher : public CommandRunner {
public:
    CommandResult run(const QString &program, const QStringList &args, int timeoutMs) override
    {
        const InUse in;
        return in.runner->run(program, args, timeoutMs);
    }
    CommandResult writeFile(const QString &path, const QByteArray &data) override
    {
        const InUse in;
        return in.runner->writeFile(path, data);
    }

private:
    struct InUse {
        InUse() : runner(installation().take()) {}
        ~InUse() { installation().give(runner); }
        InUse(const InUse &) = delete;
        InUse &operator=(const InUse &) = delete;
        CommandRunner *const runner;
    };
};

CommandResult failure(const QString &why)
{
    CommandResult result;
    result.error = why;
    return result;
}

} // namespace

CommandRunner &runner()
{
    static Dispatcher *const dispatcher = new Dispatcher;
    return *dispatcher;
}

void setRunner(CommandRunner *replacement) { installation().replace(replacement); }

CommandResult SystemRunner::run(const QString &program, const QStringList &args, int timeoutMs)
{
    // Once the program stops, no command outlasts the stop's budget
    // (stop_request.h): one asked for then gets what is left of it, and one
    // running is killed when it is spent.
    if (stopRequested() && stopTimeLeftMs() == 0) {
        qCDebug(logarea::system) << "Command not started, the program is stopping:" << program;
        return failure(QStringLiteral("the program is stopping"));
    }
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs)) {
        qCDebug(logarea::system) << "Command could not start:" << program << process.errorString();
        return failure(process.errorString());
    }
    // Waited in short slices, so that the stop's request cuts the wait.
    const QDeadlineTimer deadline(timeoutMs);
    bool finished = false;
    for (;;) {
        qint64 left = deadline.isForever() ? kStopPollMs : deadline.remainingTime();
        const qint64 stopLeft = stopTimeLeftMs();
        if (stopLeft >= 0)
            left = qMin(left, stopLeft);
        if (left <= 0)
            break;
        if (process.waitForFinished(int(qMin<qint64>(left, kStopPollMs))) || process.state() == QProcess::NotRunning) {
            finished = true;
            break;
        }
    }
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
        const bool stopped = !deadline.hasExpired();
        qCDebug(logarea::system) << "Command" << (stopped ? "cut short by the stop:" : "timed out:") << program;
        return failure(stopped ? QStringLiteral("cut short by the stop") : QStringLiteral("timed out"));
    }
    CommandResult result;
    result.exitCode = process.exitCode();
    result.ok = process.exitStatus() == QProcess::NormalExit && result.exitCode == 0;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.error = QString::fromLocal8Bit(process.readAllStandardError());
    if (!result.ok)
        qCDebug(logarea::system) << "Command failed:" << program << result.exitCode << result.error.trimmed();
    return result;
}

CommandResult SystemRunner::writeFile(const QString &path, const QByteArray &data)
{
    // A device attribute is a regular file of its file system: opened as any
    // file is (regular_file.h), never through a link, never a device node,
    // never waiting; made when missing and cut first, as a shell's ">" does.
    QFile file;
    const OpenedFile opened = openRegularFile(file, path, QIODevice::WriteOnly | QIODevice::Truncate, true);
    if (opened != OpenedFile::Opened) {
        const QString why = opened == OpenedFile::Missing  ? QStringLiteral("no such file")
                            : opened == OpenedFile::Refused ? QStringLiteral("no regular file")
                                                            : QString::fromLocal8Bit(std::strerror(errno));
        qCDebug(logarea::system) << "Unable to open" << path << why;
        return failure(why);
    }
    // A device attribute refuses a value only when the bytes reach it, and
    // QFile holds them in its buffer until the flush: check that, too.
    if (file.write(data) != data.size() || !file.flush()) {
        qCDebug(logarea::system) << "Unable to write" << path << file.errorString();
        return failure(file.errorString());
    }
    CommandResult result;
    result.ok = true;
    result.exitCode = 0;
    return result;
}

RecordingRunner::RecordingRunner(const QString &sandboxRoot) : sandbox_(sandboxRoot) {}

bool RecordingRunner::isSystemCommand(const QString &program)
{
    static const QSet<QString> names{"mount", "umount", "date", "hwclock", "reboot", "sync"};
    return names.contains(QFileInfo(program).fileName());
}

bool RecordingRunner::isFileCommand(const QString &program)
{
    static const QSet<QString> names{"cp", "rm", "chmod", "mkdir", "mv"};
    return names.contains(QFileInfo(program).fileName());
}

CommandResult RecordingRunner::run(const QString &program, const QStringList &args, int timeoutMs)
{
    {
        QMutexLocker lock(&mutex_);
        records_.append({program, args});
    }
    if (takeScriptedFailure(program))
        return failure(QStringLiteral("scripted failure"));
    if (sandbox_.isEmpty() || isSystemCommand(program)) {
        CommandResult ok;
        ok.ok = true;
        ok.exitCode = 0;
        return ok;
    }
    if (!isFileCommand(program)) {
        qCDebug(logarea::system) << "Relocated tree: refusing to run" << program;
        return failure(QStringLiteral("not allowed in a relocated tree"));
    }
    if (!argumentsInsideSandbox(program, args)) {
        qCDebug(logarea::system) << "Relocated tree: refusing" << program << "on a path outside" << sandbox_;
        return failure(QStringLiteral("path outside the relocated tree"));
    }
    SystemRunner real;
    return real.run(program, args, timeoutMs);
}

CommandResult RecordingRunner::writeFile(const QString &path, const QByteArray &data)
{
    {
        QMutexLocker lock(&mutex_);
        records_.append({QStringLiteral("write"), {path, QString::fromLatin1(data)}});
    }
    if (takeScriptedFailure(QStringLiteral("write")))
        return failure(QStringLiteral("scripted failure"));
    if (sandbox_.isEmpty()) {
        CommandResult ok;
        ok.ok = true;
        ok.exitCode = 0;
        return ok;
    }
    if (!isInside(path, sandbox_))
        return failure(QStringLiteral("path outside the relocated tree"));
    // Device attributes do not exist in a relocated tree: create them, so
    // the writes leave a trace that can be inspected.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return failure(QStringLiteral("cannot create folder"));
    SystemRunner real;
    return real.writeFile(path, data);
}

QList<CommandRecord> RecordingRunner::records() const
{
    QMutexLocker lock(&mutex_);
    return records_;
}

QStringList RecordingRunner::programs() const
{
    QStringList names;
    for (const CommandRecord &r : records())
        names << r.program;
    return names;
}

void RecordingRunner::clearRecords()
{
    QMutexLocker lock(&mutex_);
    records_.clear();
}

void RecordingRunner::scriptFailure(const QString &program, int times)
{
    QMutexLocker lock(&mutex_);
    failures_[program] = times;
}

bool RecordingRunner::takeScriptedFailure(const QString &program)
{
    QMutexLocker lock(&mutex_);
    auto it = failures_.find(program);
    if (it == failures_.end())
        return false;
    if (it.value() > 0 && --it.value() == 0)
        failures_.erase(it);
    return true;
}

bool RecordingRunner::argumentsInsideSandbox(const QString &program, const QStringList &args) const
{
    // chmod's first operand is the mode; every other operand is a path and
    // must be an absolute path inside the tree.
    bool modeExpected = QFileInfo(program).fileName() == QLatin1String("chmod");
    for (const QString &arg : args) {
        if (arg.startsWith('-')) {
            // An option such as -r or -f; one carrying a path
            // ("--target-directory=/x") must point inside the tree too.
            const qsizetype eq = arg.indexOf('=');
            if (eq > 0 && arg.mid(eq + 1).contains('/') && !isInside(arg.mid(eq + 1), sandbox_))
                return false;
            continue;
        }
        if (modeExpected) {
            modeExpected = false;
            continue;
        }
        if (!isInside(arg, sandbox_))
            return false;
    }
    return true;
}

} // namespace platform
