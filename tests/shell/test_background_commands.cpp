// Commands run off the GUI thread: a real external command started on the
// worker, its outcome and what the work left in a shared result read by the
// GUI thread, reports handed to the GUI thread while the work runs, the
// program starting threads after it, and a pop-up that is gone before its
// command ends.

#include "platform/command_runner.h"
#include "shell/maintenance_commands.h"
#include "shell/thread_objects.h"

#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

using maintenance_commands::Outcome;

namespace {

// What the work leaves beside its outcome, as a page's export result does:
// plain data, written by the worker and read by the GUI thread.
struct CommandReport {
    int exitCode = -2;
    QString output;
};

} // namespace

class TestBackgroundCommands : public QObject {
    Q_OBJECT

private slots:
    void realCommandOutcomeReachesTheGuiThread_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::newRow("succeeds") << "sh" << QStringList{"-c", "echo done"} << true << 0 << "done\n";
        QTest::newRow("fails") << "sh" << QStringList{"-c", "echo partial; exit 3"} << false << 3 << "partial\n";
        QTest::newRow("missing program") << "/nonexistent/program" << QStringList{} << false << -1 << "";
    }

    void realCommandOutcomeReachesTheGuiThread()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        auto report = std::make_shared<CommandReport>();
        QObject page;
        std::optional<Outcome> received;
        CommandReport seen;
        maintenance_commands::runInBackground(
            &page,
            [report, program, args] {
                const platform::CommandResult result = platform::SystemRunner().run(program, args, 10000);
                report->exitCode = result.exitCode;
                report->output = result.output;
                Outcome outcome;
                outcome.ok = result.ok;
                if (!result.ok)
                    outcome.failedStep = program;
                return outcome;
            },
            [&received, &seen, report](const Outcome &outcome) {
                received = outcome;
                seen = *report;
            });
        QTRY_VERIFY_WITH_TIMEOUT(received.has_value(), 20000);
        QFETCH(bool, ok);
        QCOMPARE(received->ok, ok);
        QCOMPARE(received->failedStep.isEmpty(), received->ok);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QCOMPARE(seen.exitCode, exitCode);
        QCOMPARE(seen.output, output);
        QVERIFY(maintenance_commands::waitUntilIdle(10000));

        // The program goes on starting threads after a command ran (the
        // flag is atomic: Qt's wait for the thread's end orders nothing the
        // thread sanitizer can see).
        std::atomic<bool> ran{false};
        std::unique_ptr<QThread> next(QThread::create([&ran] { ran = true; }));
        next->start();
        QVERIFY(next->wait(QDeadlineTimer(testsupport::scaledMs(10000))));
        QVERIFY(ran);
    }

    void reportsRunOnTheGuiThreadInOrderBeforeTheOutcome()
    {
        // The worker hands a report and waits until the GUI thread has run
        // it, so the GUI thread reads what the worker built while the worker
        // still runs (under ThreadSanitizer, reports posted as events from
        // the worker show up as races here).
        constexpr int kReports = 40;
        QObject page;
        QThread *const gui = QThread::currentThread();
        std::vector<QString> received;
        std::atomic<int> ran{0};
        bool offGuiThread = false;
        std::optional<int> reportsAtOutcome;
        maintenance_commands::runInBackgroundReporting(
            &page,
            [&](const maintenance_commands::HandToGui &hand) {
                for (int i = 0; i < kReports; ++i) {
                    const QString text = QStringLiteral("report %1").arg(i); // built on the worker
                    hand([&, text] {
                        offGuiThread = offGuiThread || QThread::currentThread() != gui;
                        received.push_back(text);
                        ++ran;
                    });
                    if (i % 2 == 0) {
                        const QDeadlineTimer bound(testsupport::scaledMs(10000));
                        while (ran.load() <= i && !bound.hasExpired())
                            QThread::yieldCurrentThread();
                    }
                }
                Outcome outcome;
                outcome.ok = true;
                return outcome;
            },
            [&](const Outcome &) { reportsAtOutcome = int(received.size()); });
        QTRY_VERIFY_WITH_TIMEOUT(reportsAtOutcome.has_value(), 20000);
        QCOMPARE(*reportsAtOutcome, kReports);
        QVERIFY(!offGuiThread);
        for (int i = 0; i < kReports; ++i)
            QCOMPARE(received[size_t(i)], QStringLiteral("report %1").arg(i));
        QVERIFY(maintenance_commands::waitUntilIdle(10000));
    }

    void reportsEndWithThePage()
    {
        auto page = std::make_unique<QObject>();
        int reportsRun = 0;
        bool called = false;
        QSemaphore handFirst, handRest;
        QPointer<QThread> worker;
        maintenance_commands::runInBackgroundReporting(
            page.get(),
            [&](const maintenance_commands::HandToGui &hand) {
                worker = QThread::currentThread();
                hand([&] { ++reportsRun; });
                handFirst.release();
                handRest.tryAcquire(1, testsupport::scaledMs(10000));
                hand([&] { ++reportsRun; }); // after the page is gone
                Outcome outcome;
                outcome.ok = true;
                return outcome;
            },
            [&called](const Outcome &) { called = true; });
        QVERIFY(handFirst.tryAcquire(1, testsupport::scaledMs(10000)));
        QTRY_COMPARE_WITH_TIMEOUT(reportsRun, 1, 10000);
        page.reset();
        handRest.release();
        QVERIFY(maintenance_commands::waitUntilIdle(10000));
        // Its end handled on the GUI thread, where a late report would run.
        QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 10000);
        QCOMPARE(reportsRun, 1);
        QVERIFY(!called);
    }

    // An outcome handled on the GUI thread starts another command (as a
    // click that comes while the results are handed over does): waiting
    // until idle waits for that one too and hands its outcome over, so a
    // test's runner and window outlive every command.
    void idleWaitsForACommandAnOutcomeStarted()
    {
        QObject page;
        std::atomic<bool> secondEnded{false};
        bool secondHandled = false;
        maintenance_commands::runInBackground(
            &page, [] { return Outcome{true, {}}; },
            [&](const Outcome &) {
                maintenance_commands::runInBackground(
                    &page,
                    [&secondEnded] {
                        // Long enough that a wait which returns while it
                        // runs is caught.
                        QThread::msleep(100);
                        secondEnded = true;
                        return Outcome{true, {}};
                    },
                    [&secondHandled](const Outcome &) { secondHandled = true; });
            });
        QVERIFY(maintenance_commands::waitUntilIdle(testsupport::scaledMs(10000)));
        QVERIFY(secondEnded);
        QVERIFY(secondHandled);
    }

    // The program's stop, once its event loop has ended, waits for the work
    // of a command still running (well within its bound), so the work never
    // outlives what it uses; the outcome is left, as no event is handled
    // any more.
    void programStopWaitsForTheWorkOfACommand()
    {
        QObject page;
        QSemaphore started;
        std::atomic<bool> ended{false};
        bool handled = false;
        maintenance_commands::runInBackground(
            &page,
            [&] {
                started.release();
                QThread::msleep(200); // a command that takes a moment
                ended = true;
                return Outcome{true, {}};
            },
            [&handled](const Outcome &) { handled = true; });
        QVERIFY(started.tryAcquire(1, testsupport::scaledMs(10000)));
        QVERIFY(stopWorkerThreads());
        QVERIFY(ended);
        QVERIFY(!handled);
        QVERIFY(maintenance_commands::waitUntilIdle(testsupport::scaledMs(10000)));
        QVERIFY(handled);
    }

    void pageGoneBeforeTheCommandEnds()
    {
        auto page = std::make_unique<QObject>();
        bool called = false;
        QSemaphore mayEnd;
        QPointer<QThread> worker;
        maintenance_commands::runInBackground(
            page.get(),
            [&mayEnd, &worker] {
                worker = QThread::currentThread();
                mayEnd.tryAcquire(1, testsupport::scaledMs(10000));
                Outcome outcome;
                outcome.ok = true;
                return outcome;
            },
            [&called](const Outcome &) { called = true; });
        page.reset();
        mayEnd.release();
        QVERIFY(maintenance_commands::waitUntilIdle(10000));
        // The worker object is deleted once its end has been handled on the
        // GUI thread, where the outcome would have been delivered.
        QVERIFY(worker);
        QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 10000);
        QVERIFY(!called);
    }
};

QTEST_MAIN(TestBackgroundCommands)
#include "test_background_commands.moc"
