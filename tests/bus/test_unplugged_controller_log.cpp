// The controller unplugged for an hour: its bring-up is tried every 3 s
// for as long as the unit runs, each try with the same few lines. The log
// says them when the fault starts, then with their count at a falling
// rate, and once more a minute after it ends: a few lines for each in the
// hour, every try counted, on the log's own clock.
#include "support/test_time.h"

#include "bus/controller_bringup.h"
#include "bus/shared_state.h"
#include "platform/bounded_log.h"
#include "platform/clock.h"
#include "support/limited_log.h"
#include "support/memory_port_source.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>


class UnpluggedControllerLogTest : public QObject {
    Q_OBJECT

private slots:
    void anHourUnpluggedIsSaidAFewTimes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qputenv("DDU_MVB_TTY", QFile::encodeName(dir.filePath(QStringLiteral("ttyUnplugged"))));
        MVB_SW_Enable = 1;
        MVB_HW_Enable = -1;
        controller::requestBringUp(false);
        const auto back = qScopeGuard([] {
            controller::resetBringUpRequest();
            qunsetenv("DDU_MVB_TTY");
        });
        testsupport::LimitedLog log;
        MemoryPortSource ports;
        ControllerLink::Timing timing;
        timing.retryMs = 0;
        ControllerLink link(ports, timing);
        constexpr int kTries = 3600 / 3;
        int linesATry = 0;
        for (int i = 0; i < kTries; ++i) {
            QVERIFY(!link.service());
            if (i == 0)
                linesATry = log.written().lines.size();
            // Three seconds, the log's look once a second.
            for (int second = 0; second < 3; ++second) {
                platform::advanceFixedNow(1000);
                log.limiter.reportDue();
            }
        }
        QVERIFY(linesATry >= 3);
        // Plugged in: a minute on, the last counts, without another line.
        platform::advanceFixedNow(platform::LogLimiter::kReportQuietMs);
        log.limiter.reportDue();
        const testsupport::Written written = log.written();
        QCOMPARE(written.accountedFor, qint64(linesATry) * kTries);
        // Each line: the first try's, the fault's start, a second, a
        // minute, ten minutes and an hour on, and its end.
        QVERIFY2(written.lines.size() <= 7 * linesATry, written.lines.join('\n').constData());
        QVERIFY2(written.lines.size() >= 3 * linesATry, written.lines.join('\n').constData());
    }
};

QTEST_GUILESS_MAIN(UnpluggedControllerLogTest)
#include "test_unplugged_controller_log.moc"
