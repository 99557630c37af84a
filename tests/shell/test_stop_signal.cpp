// The display program itself on a sample tree: SIGTERM, SIGINT and SIGHUP
// stop it as its Exit button does, every worker thread ended within its
// bound, instead of ending the process at once.
#include "sample_tree.h"

#include "platform/edition.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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
};

QTEST_MAIN(StopSignalTest)
#include "test_stop_signal.moc"
