#include "platform/command_runner.h"

#include "platform/paths.h"
#include "platform/regular_file.h"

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

namespace platform {
namespace {

std::atomic<CommandRunner *> installed{nullptr};

CommandRunner &defaultRunner()
{
    // Chosen once: the root does not move while the program runs.
    static std::unique_ptr<CommandRunner> instance = [] {
        std::unique_ptr<CommandRunner> r;
        if (isRelocated())
            r.reset(new RecordingRunner(root()));
        else
            r.reset(new SystemRunner);
        return r;
    }();
    return *instance;
}

CommandResult failure(const QString &why)
{
    CommandResult result;
    result.error = why;
    return result;
}

} // namespace

CommandRunner &runner()
{
    CommandRunner *r = installed.load();
    return r ? *r : defaultRunner();
}

void setRunner(CommandRunner *replacement) { installed.store(replacement); }

CommandResult SystemRunner::run(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs)) {
        qDebug() << "Command could not start:" << program << process.errorString();
        return failure(process.errorString());
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        qDebug() << "Command timed out:" << program;
        return failure(QStringLiteral("timed out"));
    }
    CommandResult result;
    result.exitCode = process.exitCode();
    result.ok = process.exitStatus() == QProcess::NormalExit && result.exitCode == 0;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.error = QString::fromLocal8Bit(process.readAllStandardError());
    if (!result.ok)
        qDebug() << "Command failed:" << program << result.exitCode << result.error.trimmed();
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
        qDebug() << "Unable to open" << path << why;
        return failure(why);
    }
    // A device attribute refuses a value only when the bytes reach it, and
    // QFile holds them in its buffer until the flush: check that, too.
    if (file.write(data) != data.size() || !file.flush()) {
        qDebug() << "Unable to write" << path << file.errorString();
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
        qDebug() << "Relocated tree: refusing to run" << program;
        return failure(QStringLiteral("not allowed in a relocated tree"));
    }
    if (!argumentsInsideSandbox(program, args)) {
        qDebug() << "Relocated tree: refusing" << program << "on a path outside" << sandbox_;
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
