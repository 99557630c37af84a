// The display program itself on a sample tree: SIGTERM, SIGINT and SIGHUP
// stop it as its Exit button does, every worker thread ended within its
// bound, instead of ending the process at once.
#include "sample_tree.h"

#include "platform/edition.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QFileInfo>
#include <QScopeGuard>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The Exit button's bound: the recorder's 5 s, the logger's 2 s and the bus
// thread's (two clock commands and a reply), with room for a slow machine.
// A promise of the program: not stretched under load.
constexpr int kStopBoundMs = 20000;
// Only against a start that hangs.
const int kUpBoundMs = testsupport::scaledMs(60000);
// Written by the bus thread each time it opens the controller's link.
constexpr char kBusThreadLine[] = "SIU:Initializing UART...";

} // namespace

class StopSignalTest : public QObject {
    Q_OBJECT

private slots:
    void signalStopsAllThreads_data()
    {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalStopsAllThreads()
    {
        QFETCH(int, signo);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QString error;
        QVERIFY2(sampletree::makeSampleTree(root.path(), &error), qPrintable(error));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DDU_ROOT", root.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(DDU_PROGRAM_DIR "/") + QLatin1String(edition::kProgramFile), {});
        QVERIFY2(program.waitForStarted(testsupport::scaledMs(10000)), qPrintable(program.errorString()));
        // Up and running: the bus thread, started by the window after the
        // stop signals are taken, has written its first line. A slow start
        // (a sanitizer build on a loaded machine) must not meet a signal
        // that still has its default action.
        QByteArray log;
        QDeadlineTimer up(kUpBoundMs);
        while (!log.contains(kBusThreadLine) && program.state() == QProcess::Running && !up.hasExpired()) {
            program.waitForReadyRead(200);
            log += program.readAll();
        }
        QVERIFY2(log.contains(kBusThreadLine), log.right(2000).constData());
        QCOMPARE(::kill(pid_t(program.processId()), signo), 0);
        QVERIFY2(program.waitForFinished(kStopBoundMs), "the program did not stop within the Exit button's bound");
        log += program.readAll();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(log.contains("Signal " + QByteArray::number(signo) + " received: stopping"), log.right(2000).constData());
        QVERIFY2(log.contains("All threads stopped"), log.right(2000).constData());
    }

    // A pipe where one of the unit's own files should be, planted before the
    // start: the program comes up as usual and SIGTERM ends it within the
    // 2 s the program promises at any moment (no thread waits on the pipe).
    void pipeAtAnOwnFileHoldsNoStop_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("ENG_File") << "ENG_File";
        QTest::newRow("DateTimeOff") << "DateTimeOff";
        QTest::newRow("DDS_fault2") << "DDS_fault2";
    }
    void pipeAtAnOwnFileHoldsNoStop()
    {
        QFETCH(QString, file);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QString error;
        QVERIFY2(sampletree::makeSampleTree(root.path(), &error), qPrintable(error));
        const QString fault = root.path() + QStringLiteral("/home/qen/file/fault/");
        // One record in the current file, so that the start-up looks into the other.
        QFile records(fault + QStringLiteral("DDS_fault1"));
        QVERIFY(records.open(QIODevice::WriteOnly) && records.write(QByteArray(999, ' ') + '\n') == 1000);
        records.close();
        const QString pipe = fault + file;
        QFile::remove(pipe);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DDU_ROOT", root.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(DDU_PROGRAM_DIR "/") + QLatin1String(edition::kProgramFile), {});
        QVERIFY2(program.waitForStarted(testsupport::scaledMs(10000)), qPrintable(program.errorString()));
        // A program held by the pipe is freed at the end, so the test ends.
        const auto release = qScopeGuard([&] {
            while (program.state() != QProcess::NotRunning && !program.waitForFinished(100)) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                program.kill();
            }
        });
        QByteArray log;
        QDeadlineTimer up(kUpBoundMs);
        while (!log.contains(kBusThreadLine) && program.state() == QProcess::Running && !up.hasExpired()) {
            program.waitForReadyRead(200);
            log += program.readAll();
        }
        QVERIFY2(log.contains(kBusThreadLine), log.right(2000).constData());
        // The recorder has started up too: it has made the stamp files afresh.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(fault + QStringLiteral("DateTimeOff_Duplicate")).isFile(), 10000);
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        // The program's promise, not stretched under load.
        QVERIFY2(program.waitForFinished(2000), "the program did not stop within 2 s");
        log += program.readAll();
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(log.contains("All threads stopped"), log.right(2000).constData());
    }
};

QTEST_MAIN(StopSignalTest)
#include "test_stop_signal.moc"
