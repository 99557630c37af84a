// The bus thread against a controller that misbehaves, on the emulator
// behind a fixed device path (so a new controller can take the place of a
// hung-up one):
//  - a controller that falls silent with the device open and answers again
//    is brought up again without a restart;
//  - a controller that hangs up in the middle of a bring-up: the next
//    bring-up opens the device afresh and finds the controller there;
//  - cycles that stall on a controller that falls silent or answers too
//    late: the screens get the no-data image once no cycle has completed
//    for a few seconds, and the link counts as lost 12 s after the
//    controller's last answer in time, however long each failure takes;
//  - a link left unused after a failed exchange for longer than the loss
//    time: the pause is not failing time, so the next access finds out
//    whether the controller answers, and a controller still silent loses
//    the link after the rest of the loss time in use;
//  - the demonstration mode with a controller that never answers: a set
//    every second and no bus traffic;
//  - a stop in the middle of a run of failed exchanges: the exchange it
//    cuts short is no failure of the controller's, and loses no link;
//  - a line another holder sets for reads that never wait: its empty reads
//    are no hang-up, and the link stays up.

#include "bus_link_fixture.h"

#include "bus/mvb_port.h"
#include "support/promise_time.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace buslink;

namespace {

MvbEmulator::FaultRule silenceFrom(int skip)
{
    MvbEmulator::FaultRule silent;
    silent.fault = MvbEmulator::Fault::Silence;
    silent.skip = skip;
    silent.times = -1;
    return silent;
}

} // namespace

class TestLinkRecovery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { f.setUp(); }
    void init() { f.resetState(); }
    void cleanup() { f.stop(); }
    void cleanupTestCase() { f.tearDown(); }
    void silentControllerWithTheLinkOpenComesBack();
    void hangUpDuringABringUpIsRecovered();
    void stalledCyclesShowNoDataBeforeTheLoss();
    void lateAnswersLoseTheLinkOnTime();
    void aPauseIsNotFailingTime_data();
    void aPauseIsNotFailingTime();
    void demonstrationRunsOnceASecondWithASilentController();
    void demonstrationStopsARunningBringUp();
    void stopDuringABringUpEndsTheThreadInTime_data();
    void stopDuringABringUpEndsTheThreadInTime();
    void aStopDuringAFailingRunLosesNoLink();
    void aLineThatNeverWaitsKeepsTheLinkUp();

private:
    void showsNoDataThenLosesTheLinkOnTime(const MvbEmulator::FaultRule &fault);
    void startOverASilentController(MvbEmulator &emulator);
    void connectPath(MvbEmulator &emulator) { f.connectPath(emulator); }
    void startThread(ControllerLink::Timing timing, BusCycleSteps steps = {})
    {
        f.startThread(timing, std::move(steps));
    }
    template <typename Done>
    static bool runUntil(ScriptedVehicle &vehicle, Done done, int boundMs = testsupport::scaledMs(60000))
    {
        return Fixture::runUntil(vehicle, done, boundMs);
    }

    Fixture f;
};

void TestLinkRecovery::silentControllerWithTheLinkOpenComesBack()
{
    // Short replies and pauses stand for the board's seconds: the loss
    // comes after 1.2 s of failed exchanges, then bring-ups fail while the
    // controller keeps silent, the device staying open on its side. While
    // the controller answers, the link waits patiently for every reply.
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    MvbEmulator emulator;
    ScriptedVehicle vehicle(emulator);
    QVERIFY(f.startVehicle(emulator, vehicle));
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    ControllerLink::Timing timing;
    timing.retryMs = 200;
    timing.lostAfterMs = 1200;
    startThread(timing);
    QVERIFY2(runUntil(vehicle, [] { return isLive(snapshotImage()); }), qPrintable(log.lines().join('\n')));

    siu_setReplyTimeout(100);
    emulator.addFault(silenceFrom(0));
    QVERIFY(runUntil(vehicle, [&] { return linesWith(log.lines(), QStringLiteral("link lost")) == 1; }));
    const int failedBefore = linesWith(log.lines(), QStringLiteral("tried again"));
    QVERIFY(runUntil(vehicle, [&] { return linesWith(log.lines(), QStringLiteral("tried again")) >= failedBefore + 3; }));
    QVERIFY(isNoDataImage(snapshotImage()));

    // The controller answers again: brought up, live, without a new device.
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    emulator.clearFaults();
    QVERIFY2(runUntil(vehicle, [] { return isLive(snapshotImage()); }), qPrintable(log.lines().join('\n')));
    QCOMPARE(MVB_HW_Enable.load(), 0);
    QCOMPARE(linesWith(log.lines(), QStringLiteral("link lost")), 1);
    QCOMPARE(linesWith(log.lines(), QStringLiteral("Port Configuration failed")), 0);
}

void TestLinkRecovery::hangUpDuringABringUpIsRecovered()
{
    siu_setReplyTimeout(100);
    auto first = std::make_unique<MvbEmulator>();
    QVERIFY(first->start());
    connectPath(*first);
    // The first controller answers part of the bring-up, then falls silent
    // and hangs up while the bring-up is still going.
    first->addFault(silenceFrom(2000));
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    ControllerLink::Timing timing;
    timing.retryMs = 200;
    startThread(timing);
    QTRY_VERIFY_WITH_TIMEOUT(first->counters().faults > 0, 30000);
    f.disconnectPath();
    first.reset();
    siu_setReplyTimeout(kPatientReplyTimeoutMs); // the new controller answers every command

    MvbEmulator second;
    ScriptedVehicle vehicle(second);
    QVERIFY(f.startVehicle(second, vehicle));
    QVERIFY2(runUntil(vehicle, [] { return isLive(snapshotImage()); }), qPrintable(log.lines().join('\n')));
    QCOMPARE(MVB_HW_Enable.load(), 0);
    QVERIFY(linesWith(log.lines(), QStringLiteral("bring-up failed")) >= 1);
}

// With the board's timing (1 s reply timeout, the link lost after 12 s
// without a good exchange), a live link whose controller from now on
// answers as `fault` says.
void TestLinkRecovery::showsNoDataThenLosesTheLinkOnTime(const MvbEmulator::FaultRule &fault)
{
    MvbEmulator emulator;
    ScriptedVehicle vehicle(emulator);
    QVERIFY(f.startVehicle(emulator, vehicle));
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    startThread(ControllerLink::Timing{});
    QVERIFY2(runUntil(vehicle, [] { return isLive(snapshotImage()); }), qPrintable(log.lines().join('\n')));

    QElapsedTimer silent;
    emulator.addFault(fault);
    silent.start();
    QTRY_VERIFY_WITH_TIMEOUT(isNoDataImage(snapshotImage()), 10000);
    const qint64 blankAfter = silent.elapsed();
    // Not before the cycle has stalled for its bound, and while the link
    // still counts as in use: the loss is counted as before.
    QVERIFY2(blankAfter >= Mvb_Thread::kNoCycleNoDataMs - 100, qPrintable(QString::number(blankAfter)));
    QCOMPARE(linesWith(log.lines(), QStringLiteral("link lost")), 0);
    QCOMPARE(MVB_HW_Enable.load(), 0);

    // The loss comes about 12 s after the last answer in time, as the
    // documentation promises: a plain bound, which no time scale stretches.
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(log.lines(), QStringLiteral("link lost")), 1, 40000);
    const qint64 lostAfter = silent.elapsed();
    QVERIFY2(lostAfter >= 11000 && lostAfter <= 14000,
             qPrintable(QString("lost after %1 ms: %2").arg(lostAfter).arg(log.lines().join('\n'))));
    QVERIFY(isNoDataImage(snapshotImage()));
}

void TestLinkRecovery::stalledCyclesShowNoDataBeforeTheLoss()
{
    showsNoDataThenLosesTheLinkOnTime(silenceFrom(0));
}

void TestLinkRecovery::lateAnswersLoseTheLinkOnTime()
{
    // Every answer comes half a reply timeout too late: within the two
    // reply timeouts the link waits for what it is owed, so each failed
    // exchange takes longer than the reply timeout.
    MvbEmulator::FaultRule late = silenceFrom(0);
    late.fault = MvbEmulator::Fault::Delay;
    late.delayMs = kSiuDefaultReplyTimeoutMs * 3 / 2;
    showsNoDataThenLosesTheLinkOnTime(late);
}

void TestLinkRecovery::aPauseIsNotFailingTime_data()
{
    QTest::addColumn<bool>("answersAfterThePause");
    QTest::newRow("the controller answers again") << true;
    QTest::newRow("the controller stays silent") << false;
}

// The controller's link as the bus thread holds it, used by the test: one
// port access fails on a silent controller, then the link is left unused
// for longer than the loss time (a switch to no cab or a demonstration
// pass, after noise on the line), then used again.
void TestLinkRecovery::aPauseIsNotFailingTime()
{
    QFETCH(bool, answersAfterThePause);
    // One reply timeout for the whole test (an owed reply is waited for by
    // the one in force): long enough for every answer on a loaded machine.
    const int replyTimeoutMs = kMissingAmongRepliesTimeoutMs;
    const int lostAfterMs = replyTimeoutMs * 5 / 2;
    const int pauseMs = lostAfterMs + 200;
    constexpr quint16 kLogAddr = 0x100;
    constexpr quint16 kFCode = 2;

    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    MvbEmulator emulator;
    ScriptedVehicle vehicle(emulator);
    QVERIFY(f.startVehicle(emulator, vehicle));
    LogCapture log;
    controller::requestBringUp(true);
    ControllerLink::Timing timing;
    timing.lostAfterMs = lostAfterMs;
    timing.lostAfterFailures = 1000; // the rule by time alone
    const std::unique_ptr<PortSource> ports = makeControllerPortSource();
    ControllerLink link(*ports, timing);
    QVERIFY2(link.service(), qPrintable(log.lines().join('\n')));

    quint16 words[kMaxPortWords] = {};
    siu_setReplyTimeout(replyTimeoutMs);
    emulator.addFault(silenceFrom(0));
    QElapsedTimer sinceFirstFailure;
    sinceFirstFailure.start();
    link.readSink(kLogAddr, kFCode, words);
    const SiuFailingRun failed = siu_failingRun();
    QCOMPARE(failed.exchanges, 1ull);
    QVERIFY2(failed.milliseconds < lostAfterMs, qPrintable(QString::number(failed.milliseconds)));
    QCOMPARE(MVB_HW_Enable.load(), 0);

    if (answersAfterThePause)
        emulator.clearFaults();
    // The pause itself is what is tested: the run began longer than the
    // loss time before the next use.
    QElapsedTimer unused;
    unused.start();
    QVERIFY(QTest::qWaitFor([&] { return sinceFirstFailure.hasExpired(pauseMs); },
                            testsupport::scaledMs(60000)));
    const qint64 unusedMs = unused.elapsed();

    if (answersAfterThePause) {
        // The first access after the pause is sent, brings the link back
        // in step and ends the run: no loss, no bring-up.
        link.readSink(kLogAddr, kFCode, words);
        QCOMPARE(siu_failingRun().exchanges, 0ull);
        QCOMPARE(MVB_HW_Enable.load(), 0);
        QCOMPARE(linesWith(log.lines(), QStringLiteral("link lost")), 0);
        return;
    }

    // Still silent: lost once the run has failed for the loss time in use,
    // the failure before the pause counted and the pause not.
    QDeadlineTimer bound(testsupport::scaledMs(30000));
    while (MVB_HW_Enable.load() == 0 && !bound.hasExpired())
        link.readSink(kLogAddr, kFCode, words);
    QCOMPARE(MVB_HW_Enable.load(), -1);
    const QStringList lost = log.lines().filter(QStringLiteral("link lost"));
    QCOMPARE(lost.size(), 1);
    const QRegularExpressionMatch run =
        QRegularExpression(QStringLiteral("(\\d+) failed exchanges in a row over (\\d+) ms")).match(lost.first());
    QVERIFY2(run.hasMatch(), qPrintable(lost.first()));
    const long long exchanges = run.captured(1).toLongLong();
    const long long failingMs = run.captured(2).toLongLong();
    QVERIFY2(exchanges >= 3, qPrintable(lost.first()));
    QVERIFY2(failingMs >= lostAfterMs, qPrintable(lost.first()));
    QVERIFY2(failingMs + unusedMs <= sinceFirstFailure.elapsed(),
             qPrintable(QString("%1, unused for %2 ms, after %3 ms")
                            .arg(lost.first()).arg(unusedMs).arg(sinceFirstFailure.elapsed())));
}

// A bus thread with the demonstration's step, asked to bring up a
// controller that never answers.
void TestLinkRecovery::startOverASilentController(MvbEmulator &emulator)
{
    QVERIFY(emulator.start());
    connectPath(emulator);
    emulator.addFault(silenceFrom(0));

    DDU_Select.store(3);
    controller::requestBringUp(true);
    BusCycleSteps steps;
    steps.demonstrationStep = standardBusCycleSteps().demonstrationStep;
    startThread(ControllerLink::Timing{}, steps);
}

void TestLinkRecovery::demonstrationRunsOnceASecondWithASilentController()
{
    MvbEmulator emulator;
    startOverASilentController(emulator);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(DDU_MVB_Thread_Life.load() > 0); // started: it switched the mode off
    MVB_DDU_Simulation.store(1);

    // From the first set on, the sets follow a second apart and the
    // controller hears nothing more.
    auto speed = [] { return snapshotImage().MVB_Speed_String; };
    QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("33"), 15000);
    const quint64 framesAtFirstSet = emulator.counters().frames;
    QElapsedTimer sinceSet;
    sinceSet.start();
    for (const char *next : {"80", "125", "60", "40"}) {
        QTRY_COMPARE_WITH_TIMEOUT(speed(), QString::fromLatin1(next), 5000);
        // A second apart, not a silent exchange's seconds: the mode's
        // promise, so a bound that no time scale stretches.
        QVERIFY2(sinceSet.elapsed() < testsupport::promiseMs(2500), qPrintable(QString("set %1 after %2 ms").arg(next).arg(sinceSet.elapsed())));
        sinceSet.restart();
    }
    QCOMPARE(emulator.counters().frames, framesAtFirstSet);
    QCOMPARE(MVB_HW_Enable.load(), -1);
}

void TestLinkRecovery::demonstrationStopsARunningBringUp()
{
    MvbEmulator emulator;
    startOverASilentController(emulator);
    if (QTest::currentTestFailed())
        return;
    // A bring-up is waiting on the silent controller when the demonstration
    // is switched on: its first set comes after that exchange's timeout, not
    // after the bring-up's retries.
    QTRY_VERIFY_WITH_TIMEOUT(emulator.counters().frames > 0, 10000);
    QElapsedTimer switchedOn;
    MVB_DDU_Simulation.store(1);
    switchedOn.start();
    QTRY_COMPARE_WITH_TIMEOUT(snapshotImage().MVB_Speed_String, QStringLiteral("33"), 15000);
    // A promise (the exchange in progress, then the first set), not stretched.
    QVERIFY2(switchedOn.elapsed() < testsupport::promiseMs(2 * kSiuDefaultReplyTimeoutMs + 500), qPrintable(QString::number(switchedOn.elapsed())));
}

void TestLinkRecovery::stopDuringABringUpEndsTheThreadInTime_data()
{
    // The controller's answers during the bring-up, at the board's reply
    // timeout: each later than it, or each late but within it (a bring-up
    // of thousands of exchanges that would take many minutes).
    QTest::addColumn<int>("answerDelayMs");
    QTest::newRow("silent") << -1;
    QTest::newRow("later than the timeout") << kSiuDefaultReplyTimeoutMs + 300;
    QTest::newRow("slow") << kSiuDefaultReplyTimeoutMs * 3 / 4;
}

void TestLinkRecovery::stopDuringABringUpEndsTheThreadInTime()
{
    QFETCH(int, answerDelayMs);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    connectPath(emulator);
    MvbEmulator::FaultRule slow = silenceFrom(0);
    if (answerDelayMs >= 0) {
        slow.fault = MvbEmulator::Fault::Delay;
        slow.delayMs = answerDelayMs;
    }
    emulator.addFault(slow);
    DDU_Select.store(3);
    controller::requestBringUp(true);
    startThread(ControllerLink::Timing{});
    // Mid-way: the bring-up has sent its first commands and waits on the
    // controller.
    QTRY_VERIFY_WITH_TIMEOUT(emulator.counters().frames >= 3, 20000);

    QElapsedTimer stopping;
    stopping.start();
    f.thread()->requestInterruption();
    // The program promises to be stopped within 2 s at any moment (the
    // shell waits for its threads before main returns); this bound checks
    // that promise, it is not a speed target.
    QVERIFY2(f.thread()->wait(QDeadlineTimer(testsupport::promiseMs(2000))), qPrintable(QString::number(stopping.elapsed())));
    QVERIFY(f.thread()->isFinished());
    QCOMPARE(MVB_HW_Enable.load(), -1);
}

// A live link whose controller falls silent, one exchange short of the
// loss by count: the stop comes while the last one waits. The stop ended
// that exchange, the controller did not fail it: no loss is said.
void TestLinkRecovery::aStopDuringAFailingRunLosesNoLink()
{
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    MvbEmulator emulator;
    ScriptedVehicle vehicle(emulator);
    QVERIFY(f.startVehicle(emulator, vehicle));
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    ControllerLink::Timing timing;
    timing.lostAfterFailures = 3;
    timing.lostAfterMs = 600000; // the rule by count alone
    startThread(timing);
    QVERIFY2(runUntil(vehicle, [] { return isLive(snapshotImage()); }), qPrintable(log.lines().join('\n')));

    // Each failed exchange waits out a reply timeout and the next one two
    // more for what it is owed: the third is waiting long after the second
    // failed.
    siu_setReplyTimeout(testsupport::scaledMs(kSiuDefaultReplyTimeoutMs));
    const unsigned long long failedBefore = siu_failedExchanges();
    emulator.addFault(silenceFrom(0));
    QTRY_VERIFY_WITH_TIMEOUT(siu_failedExchanges() - failedBefore >= timing.lostAfterFailures - 1ull,
                             testsupport::scaledMs(30000));
    const unsigned long long failed = siu_failedExchanges() - failedBefore;
    f.thread()->requestInterruption();
    QCOMPARE(failed, timing.lostAfterFailures - 1ull);
    QVERIFY(f.thread()->wait(testsupport::scaledMs(10000)));
    QVERIFY2(linesWith(log.lines(), QStringLiteral("link lost")) == 0, qPrintable(log.lines().join('\n')));
    QCOMPARE(MVB_HW_Enable.load(), 0);
}

// Another holder of the line (a serial library opening it) sets its reads
// never to wait: a read of the empty line then returns no bytes at once, as
// on a hung-up device, but the controller answers as before. The cycles go
// on and the link is never taken for lost (before, twelve such reads lost
// it within a millisecond, and again after every bring-up).
void TestLinkRecovery::aLineThatNeverWaitsKeepsTheLinkUp()
{
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    MvbEmulator emulator;
    ScriptedVehicle vehicle(emulator);
    QVERIFY(f.startVehicle(emulator, vehicle));
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    startThread(ControllerLink::Timing{});
    QVERIFY2(runUntil(vehicle, [] { return isLive(snapshotImage()); }), qPrintable(log.lines().join('\n')));

    const int holder = ::open(QFile::encodeName(f.devicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(holder >= 0);
    const auto closeHolder = qScopeGuard([holder] { ::close(holder); });
    termios tio{};
    QCOMPARE(::tcgetattr(holder, &tio), 0);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    QCOMPARE(::tcsetattr(holder, TCSANOW, &tio), 0);

    // Many cycles' worth of exchanges on the line as it is now set.
    const quint64 framesBefore = emulator.counters().frames;
    const auto lost = [&] { return linesWith(log.lines(), QStringLiteral("link lost")) > 0; };
    QVERIFY(runUntil(vehicle, [&] { return lost() || emulator.counters().frames >= framesBefore + 3000; }));
    QVERIFY2(!lost(), qPrintable(log.lines().join('\n')));
    QCOMPARE(MVB_HW_Enable.load(), 0);
    QVERIFY(isLive(snapshotImage()));
    QCOMPARE(::tcgetattr(holder, &tio), 0);
    QCOMPARE(int(tio.c_cc[VMIN]), 0);
    QCOMPARE(int(tio.c_cc[VTIME]), 0);
}

QTEST_GUILESS_MAIN(TestLinkRecovery)
#include "test_link_recovery.moc"
