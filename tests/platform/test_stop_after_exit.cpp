// The Exit button's stop met by stop signals: one that comes while the
// button's click is served, after the event loop last looked at the signals'
// pipe, and one between the loop's end and the stop's first step. Neither
// reaches the event loop; both are noted, in the order they came, and the
// stop runs on. The stop lasts to the process's end: one program, one case.
#include "platform/stop_signals.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace platform;

class StopAfterExitTest : public QObject {
    Q_OBJECT

private slots:
    void signalsAroundTheExitButtonsStopAreNoted()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.filePath("stderr"));
        const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(file >= 0);
        const int savedErr = ::dup(STDERR_FILENO);
        QVERIFY(savedErr >= 0);
        QVERIFY(::dup2(file, STDERR_FILENO) == STDERR_FILENO);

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

        QVERIFY(::dup2(savedErr, STDERR_FILENO) == STDERR_FILENO);
        ::close(savedErr);
        ::close(file);
        QCOMPARE(received, 0);
        QFile written(dir.filePath("stderr"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QList<QByteArray> said;
        for (const QByteArray &line : written.readAll().split('\n')) {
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
