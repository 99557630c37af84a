#pragma once
// Every external command (mount, umount, cp, rm, chmod, date, hwclock,
// reboot) and every GPIO write goes through one runner. A command is a
// program and a list of arguments, started without a shell, so no text from
// a file, the bus or the user can change what runs.
//
// On the board the SystemRunner runs them. When the file tree is relocated
// (DDU_ROOT) the default runner is a RecordingRunner sandboxed to that root:
// it records every command, performs file commands only on paths inside the
// root, and treats mount, umount, date, hwclock and reboot as recorded no-ops,
// so a PC or a CI machine is never changed. Tests install their own runner.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace platform {

struct CommandResult {
    bool ok = false;
    int exitCode = -1;
    QString output;
    QString error;
};

struct CommandRecord {
    QString program;     // "cp", "reboot", or "write" for a file write
    QStringList args;    // for "write": the path, then the data
    bool operator==(const CommandRecord &o) const { return program == o.program && args == o.args; }
};

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Runs `program` with `args`; waits at most timeoutMs, then kills it.
    // Once the program's stop is requested (stop_request.h), the wait ends
    // by the stop's deadline too, and a command asked for after that
    // deadline does not start.
    virtual CommandResult run(const QString &program, const QStringList &args,
                              int timeoutMs = 30000) = 0;
    // Writes `data` into a device file such as a GPIO attribute.
    virtual CommandResult writeFile(const QString &path, const QByteArray &data) = 0;
};

// The runner in use: each command given to it goes to the runner
// installed at that moment (a test's), or to the default one, which lasts
// as long as the process.
CommandRunner &runner();
// Installs a runner (not owned); nullptr goes back to the default. New
// commands go to the replacement at once; the call returns once every
// command still running in the runner it replaces has returned, so that
// runner may then be destroyed: no thread uses a runner that is gone.
void setRunner(CommandRunner *replacement);
// How long setRunner waits for the commands in the runner it replaces. A
// command waits at most its own timeout (twice, to start and to end);
// one still running after this is held by a fault, and the program stops
// rather than let it use a runner that is about to go.
constexpr int kRunnerReplaceWaitMs = 120000;

class SystemRunner : public CommandRunner {
public:
    CommandResult run(const QString &program, const QStringList &args, int timeoutMs) override;
    CommandResult writeFile(const QString &path, const QByteArray &data) override;
};

class RecordingRunner : public CommandRunner {
public:
    // With an empty sandbox nothing is performed: every command is only
    // recorded and succeeds unless scripted to fail.
    explicit RecordingRunner(const QString &sandboxRoot = QString());

    CommandResult run(const QString &program, const QStringList &args, int timeoutMs = 30000) override;
    CommandResult writeFile(const QString &path, const QByteArray &data) override;

    QList<CommandRecord> records() const;
    QStringList programs() const; // just the program names, in order
    void clearRecords();
    // The next `times` calls of `program` fail (times < 0: every call).
    void scriptFailure(const QString &program, int times = -1);

    // Commands that only change the system; never performed by this runner.
    static bool isSystemCommand(const QString &program);
    // Commands that change files; performed inside the sandbox only.
    static bool isFileCommand(const QString &program);

private:
    bool takeScriptedFailure(const QString &program);
    bool argumentsInsideSandbox(const QString &program, const QStringList &args) const;

    QString sandbox_;
    mutable QMutex mutex_;
    QList<CommandRecord> records_;
    QMap<QString, int> failures_;
};

} // namespace platform
