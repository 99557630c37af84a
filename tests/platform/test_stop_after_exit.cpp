// The Exit button's stop met by stop signals: one that comes while the
// button's click is served, after the event loop last looked at the signals'
// pipe, and one between the loop's end and the stop's first step. Neither
// reaches the event loop; both are noted, in the order they came, and the
// stop runs on. The stop lasts to the process's end: one program, one case.
#include "support/test_time.h"

#include "platform/stop_signals.h"
#include "support/stderr_capture.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

#include <csignal>

using namespace platform;

class StopAfterExitTest : public QObject {
    Q_OBJECT

private slots:
    void signalsAroundTheExitButtonsStopAreNoted()
    {
        StderrCapture capture;
        QVERIFY(capture.capturing());

        int received = 0;
        {
            StopSignals stops([&received](int s) { received = s; });
            QVERIFY(stops.isInstalled());
            StopSignals::orderlyFromNow();
            // The Exit button, and a signal while its click is served.
            QTimer::singleShot(0, [] {
                QCoreApplication::quit();
                ::raise(SIGTERM);
            });
            QCoreApplication::exec();
            ::raise(SIGHUP);
            // As main goes on once the event loop has ended.
            StopSignals::stoppingFromNow();
        }
        StopSignals::sayCountAtTheExit();

        const QByteArray written = capture.written();
        QCOMPARE(received, 0);
        QList<QByteArray> said;
        for (const QByteArray &line : written.split('\n')) {
            if (line.contains("stop"))
                said << line;
        }
        const QList<QByteArray> expected{
            "ddu.run: Signal 15 received while stopping: noted, the stop goes on",
            "ddu.run: 1 more stop signal received while stopping: noted",
        };
        QVERIFY2(said == expected, said.join('\n').constData());
    }
};

QTEST_GUILESS_MAIN(StopAfterExitTest)
#include "test_stop_after_exit.moc"
