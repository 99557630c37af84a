// The PC run as it is started: tools/run-display.sh where the session gives
// no runtime folder (a root login over ssh) keeps Qt's runtime files in a
// folder of its own and leaves nothing behind; the controller emulator
// program with its scripted vehicle serves one display after another, as a
// controller serves its host after a restart, and each display keeps the
// parameter log from the vehicle's data.
#include "support/test_time.h"

#include "../shell/display_program.h"
#include "platform/edition.h"
#include "sample_tree.h"
#include "support/child_exit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#ifndef DDU_BUILD_DIR
#error "DDU_BUILD_DIR names the build folder whose programs the run command uses"
#endif

namespace {

// Against a hang only: a bring-up on a pseudo-terminal takes several
// seconds, and a sanitizer build many more.
int runBoundMs() { return testsupport::scaledMs(120000); }

constexpr char kConfigurationFailed[] = "SIU:Port Configuration failed!";
constexpr char kInOperation[] = "MVB: controller in full operation";
// The emulator's report once a display has let go of the terminal.
constexpr char kLineAsAtFirst[] = "the line is as at first";

// Lines of the parameter log's day files in the tree at `root`.
int parameterLogLines(const QString &root)
{
    const QDir fault(root + QStringLiteral("/home/qen/file/fault"));
    int lines = 0;
    for (const QString &name : fault.entryList({QStringLiteral("LOCO_DETAILS_*.txt")}, QDir::Files)) {
        QFile file(fault.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            lines += int(file.readAll().count('\n'));
    }
    return lines;
}

// The run command's environment where the session gives no runtime folder
// and no desktop: the display on the offscreen platform, the programs of
// this build, the tree and the temporary folder in `work`.
QProcessEnvironment runCommandEnvironment(const QTemporaryDir &work)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "DDU_RUN_SECONDS"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("TMPDIR"), work.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("DDU_HEADLESS"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DDU_RUN_BUILD_DIR"), QStringLiteral(DDU_BUILD_DIR));
    env.insert(QStringLiteral("DDU_RUN_TREE"), work.filePath(QStringLiteral("tree")));
    return env;
}

// The processes of this user whose environment names `value` (as
// NAME=value): what a run started with it and left running.
QStringList processesWith(const QByteArray &value)
{
    QStringList found;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toInt(&number);
        QFile environ(proc.filePath(pid + QStringLiteral("/environ")));
        if (!number || !environ.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> entries = environ.readAll().split('\0');
        for (const QByteArray &entry : entries) {
            if (entry.endsWith("=" + value)) {
                QFile cmdline(proc.filePath(pid + QStringLiteral("/cmdline")));
                QByteArray command = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
                found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(command.replace('\0', ' '));
                break;
            }
        }
    }
    return found;
}

// The controller emulator program playing the scripted vehicle, as the PC
// run starts it.
class EmulatorProgram {
public:
    ~EmulatorProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(displayprogram::waitBoundMs());
        }
    }
    // Starts it and reads the terminal it prints on its first line.
    bool start()
    {
        process.start(QStringLiteral(DDU_EMULATOR_TOOL), {QStringLiteral("--vehicle"), QStringLiteral("--print-path")});
        if (!process.waitForStarted(displayprogram::waitBoundMs()))
            return false;
        QDeadlineTimer deadline(displayprogram::waitBoundMs());
        while (!process.canReadLine() && !deadline.hasExpired() && process.state() == QProcess::Running)
            process.waitForReadyRead(100);
        path = QString::fromLocal8Bit(process.readLine().trimmed());
        return !path.isEmpty();
    }
    // Reads what it reports until `text` has come `times` times.
    bool waitForReport(const char *text, int times)
    {
        QDeadlineTimer deadline(displayprogram::waitBoundMs());
        while (reports.count(text) < times && !deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            reports += process.readAllStandardError();
        }
        return reports.count(text) >= times;
    }

    QProcess process;
    QString path;
    QByteArray reports;
};

} // namespace

class TestPcRun : public QObject {
    Q_OBJECT

private slots:
    void runCommandKeepsRuntimeFilesInAFolderOfItsOwn();
    void emulatorServesOneDisplayAfterAnother();
    void runCommandStoppedStopsTheDisplay();
};

void TestPcRun::runCommandKeepsRuntimeFilesInAFolderOfItsOwn()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // Qt's default runtime folder lies in the temporary folder: the run's
    // own, so what it leaves there is seen.
    const QString temp = work.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    QProcessEnvironment env = runCommandEnvironment(work);
    env.insert(QStringLiteral("DDU_RUN_SECONDS"), QStringLiteral("3"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("bash"), {QStringLiteral(DDU_RUN_SCRIPT), QLatin1String(edition::kEditionName)});
    QVERIFY(run.waitForFinished(runBoundMs()));
    const QByteArray out = run.readAll();

    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, out.constData());
    QVERIFY2(out.contains("Emulated vehicle on") && out.contains("offscreen platform"), out.constData());
    QVERIFY2(!out.contains("XDG_RUNTIME_DIR not set"), out.constData());
    // Neither Qt's default runtime folder nor the run's own stays.
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestPcRun::emulatorServesOneDisplayAfterAnother()
{
    QTemporaryDir root;
    QTemporaryDir runtime; // made 0700, as Qt asks of a runtime folder
    QVERIFY(root.isValid() && runtime.isValid());
    QString error;
    QVERIFY2(sampletree::makeSampleTree(root.path(), &error, 1), qPrintable(error));
    EmulatorProgram emulator;
    QVERIFY2(emulator.start(), emulator.process.readAllStandardError().constData());

    int lines = parameterLogLines(root.path()); // the sample tree's own days
    for (int display = 1; display <= 2; ++display) {
        // The next display starts once the emulator has seen the last one
        // go, however late a loaded machine lets it look (the wait is only
        // bounded: the display then shows whether it is served).
        if (display > 1)
            emulator.waitForReport(kLineAsAtFirst, display - 1);
        DisplayProgram program(root.path(), {emulator.path, {}});
        QProcessEnvironment env = program.process.processEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        program.process.setProcessEnvironment(env);
        QVERIFY(program.start());
        // Brought up, the display logs the vehicle's parameters once a
        // second: wait for a line of its own.
        const bool logged = program.readUntil(
            [&] { return parameterLogLines(root.path()) > lines || program.log.contains(kConfigurationFailed); },
            runBoundMs());
        QVERIFY2(!program.log.contains(kConfigurationFailed), program.tail());
        QVERIFY2(logged, qPrintable(QStringLiteral("display %1 wrote no parameter log line\n").arg(display)
                                    + QString::fromLocal8Bit(program.tail())));
        QVERIFY2(program.log.contains(kInOperation), program.tail());
        lines = parameterLogLines(root.path());
        const QString stopped = testsupport::stopAndCheckExit(program.process, displayprogram::waitBoundMs());
        QVERIFY2(stopped.isEmpty(), qPrintable(stopped));
    }
    const QString stopped = testsupport::stopAndCheckExit(emulator.process, displayprogram::waitBoundMs());
    QVERIFY2(stopped.isEmpty(), qPrintable(stopped));
}

// The run command stopped by a signal (a kill, a service stop) stops the
// display in order with everything else it started and removes its runtime
// folder; the display it ran in the foreground outlived it, running on
// without its emulator and runtime folder.
void TestPcRun::runCommandStoppedStopsTheDisplay()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString temp = work.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    const QByteArray tree = QFile::encodeName(work.filePath(QStringLiteral("tree")));
    QProcess run;
    run.setProcessEnvironment(runCommandEnvironment(work));
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("bash"), {QStringLiteral(DDU_RUN_SCRIPT), QLatin1String(edition::kEditionName)});
    QVERIFY(run.waitForStarted(displayprogram::waitBoundMs()));
    QByteArray out;
    QDeadlineTimer deadline(runBoundMs());
    while (!out.contains(displayprogram::kUpLine) && !deadline.hasExpired() && run.state() == QProcess::Running) {
        run.waitForReadyRead(100);
        out += run.readAll();
    }
    QVERIFY2(out.contains(displayprogram::kUpLine), out.constData());
    QVERIFY(::kill(pid_t(run.processId()), SIGTERM) == 0);
    QVERIFY2(run.waitForFinished(displayprogram::waitBoundMs()), out.constData());
    out += run.readAll();
    const QStringList left = processesWith(tree);
    for (const QString &process : left)
        ::kill(pid_t(process.section(QLatin1Char(' '), 0, 0).toInt()), SIGKILL);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromLocal8Bit(out)));
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_MAIN(TestPcRun)
#include "test_pc_run.moc"
