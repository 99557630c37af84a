// The bus thread against a controller that misbehaves, on the emulator
// behind a fixed device path (so a new controller can take the place of a
// hung-up one):
//  - a controller that falls silent with the device open and answers again
//    is brought up again without a restart;
//  - a controller that hangs up in the middle of a bring-up: the next
//    bring-up opens the device afresh and finds the controller there;
//  - cycles that stall: the screens get the no-data image once no cycle has
//    completed for a few seconds, long before the link counts as lost;
//  - the demonstration mode with a controller that never answers: a set
//    every second and no bus traffic.

#include "bus/controller_bringup.h"
#include "bus/mvb_thread.h"
#include "bus/no_data_image.h"
#include "bus/shared_state.h"
#include "mvb/mvb_fixture.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "support/scripted_vehicle.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char kScenario[] = "0 loco 31005 31006\n0 catenary 25.0\n0 speed 40 40 0\n";

bool isNoDataImage(const ProcessImage &img)
{
    return img.MVB_Speed_String == QLatin1String(kStaleSpeedText)
        && img.MVB_UPRIM_String == QLatin1String(kStaleText) && img.MVB_Panto == kNoMvbData
        && img.MVB_Loco1_NO_String == QLatin1String(kStaleText);
}

bool isLive(const ProcessImage &img)
{
    return img.MVB_UPRIM_String == QLatin1String("25.0") && img.MVB_Loco1_NO_String == QLatin1String("31005");
}

int linesWith(const QStringList &lines, const QString &text)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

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
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void silentControllerWithTheLinkOpenComesBack();
    void hangUpDuringABringUpIsRecovered();
    void stalledCyclesShowNoDataBeforeTheLoss();
    void demonstrationRunsOnceASecondWithASilentController();
    void demonstrationStopsARunningBringUp();

private:
    void connectPath(MvbEmulator &emulator);
    void startThread(ControllerLink::Timing timing, BusCycleSteps steps = {});
    // Steps the vehicle until `done` or the bound.
    template <typename Done>
    bool runUntil(ScriptedVehicle &vehicle, Done done, int boundMs = 60000);

    QTemporaryDir root_;
    platform::RecordingRunner runner_;
    QString devicePath_;
    std::unique_ptr<Mvb_Thread> thread_;
};

void TestLinkRecovery::initTestCase()
{
    QVERIFY(root_.isValid());
    platform::setRootOverride(root_.path());
    platform::setRunner(&runner_);
    devicePath_ = root_.filePath(QStringLiteral("mvb-link"));
    qputenv("DDU_MVB_TTY", devicePath_.toLocal8Bit());
}

void TestLinkRecovery::init()
{
    resetSharedState();
    resetProcessImage();
    resetBusWorkingValues();
    controller::resetBringUpRequest();
    File_Loco_No.store(30001);
    siu_setReplyTimeout(kSiuDefaultReplyTimeoutMs);
}

void TestLinkRecovery::cleanup()
{
    if (thread_) {
        thread_->requestInterruption();
        QVERIFY(thread_->wait(10000));
        thread_.reset();
    }
    siu_Close();
    QFile::remove(devicePath_);
}

void TestLinkRecovery::cleanupTestCase()
{
    siu_setReplyTimeout(kSiuDefaultReplyTimeoutMs);
    platform::setRunner(nullptr);
    platform::setRootOverride(QString());
}

void TestLinkRecovery::connectPath(MvbEmulator &emulator)
{
    QFile::remove(devicePath_);
    QVERIFY(QFile::link(emulator.devicePath(), devicePath_));
}

void TestLinkRecovery::startThread(ControllerLink::Timing timing, BusCycleSteps steps)
{
    thread_ = std::make_unique<Mvb_Thread>();
    thread_->useSteps(std::move(steps));
    thread_->useLinkTiming(timing);
    thread_->start();
}

template <typename Done>
bool TestLinkRecovery::runUntil(ScriptedVehicle &vehicle, Done done, int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired()) {
        vehicle.step(100);
        QThread::msleep(20);
    }
    return done();
}

void TestLinkRecovery::silentControllerWithTheLinkOpenComesBack()
{
    // Short replies and pauses stand for the board's seconds: the loss
    // comes after 12 failed exchanges, then bring-ups fail while the
    // controller keeps silent, the device staying open on its side.
    siu_setReplyTimeout(100);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    connectPath(emulator);
    ScriptedVehicle vehicle(emulator);
    QVERIFY(vehicle.load(QString::fromLatin1(kScenario)));
    vehicle.publish();
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    ControllerLink::Timing timing;
    timing.retryMs = 200;
    startThread(timing);
    QVERIFY2(runUntil(vehicle, [] { return isLive(snapshotImage()); }), qPrintable(log.lines().join('\n')));

    emulator.addFault(silenceFrom(0));
    QVERIFY(runUntil(vehicle, [&] { return linesWith(log.lines(), QStringLiteral("link lost")) == 1; }));
    const int failedBefore = linesWith(log.lines(), QStringLiteral("tried again"));
    QVERIFY(runUntil(vehicle, [&] { return linesWith(log.lines(), QStringLiteral("tried again")) >= failedBefore + 3; }));
    QVERIFY(isNoDataImage(snapshotImage()));

    // The controller answers again: brought up, live, without a new device.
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
    first.reset();

    MvbEmulator second;
    QVERIFY(second.start());
    connectPath(second);
    ScriptedVehicle vehicle(second);
    QVERIFY(vehicle.load(QString::fromLatin1(kScenario)));
    vehicle.publish();
    QVERIFY2(runUntil(vehicle, [] { return isLive(snapshotImage()); }), qPrintable(log.lines().join('\n')));
    QCOMPARE(MVB_HW_Enable.load(), 0);
    QVERIFY(linesWith(log.lines(), QStringLiteral("bring-up failed")) >= 1);
}

void TestLinkRecovery::stalledCyclesShowNoDataBeforeTheLoss()
{
    // The board's timing: 1 s a failed exchange, lost after 12 in a row.
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    connectPath(emulator);
    ScriptedVehicle vehicle(emulator);
    QVERIFY(vehicle.load(QString::fromLatin1(kScenario)));
    vehicle.publish();
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    startThread(ControllerLink::Timing{});
    QVERIFY2(runUntil(vehicle, [] { return isLive(snapshotImage()); }), qPrintable(log.lines().join('\n')));

    QElapsedTimer silent;
    emulator.addFault(silenceFrom(0));
    silent.start();
    QTRY_VERIFY_WITH_TIMEOUT(isNoDataImage(snapshotImage()), 10000);
    const qint64 blankAfter = silent.elapsed();
    // Not before the cycle has stalled for its bound, and while the link
    // still counts as in use: the loss is counted as before.
    QVERIFY2(blankAfter >= Mvb_Thread::kNoCycleNoDataMs - 100, qPrintable(QString::number(blankAfter)));
    QCOMPARE(linesWith(log.lines(), QStringLiteral("link lost")), 0);
    QCOMPARE(MVB_HW_Enable.load(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(linesWith(log.lines(), QStringLiteral("link lost")), 1, 30000);
    QVERIFY2(silent.elapsed() >= 12 * kSiuDefaultReplyTimeoutMs, qPrintable(QString::number(silent.elapsed())));
    QVERIFY(isNoDataImage(snapshotImage()));
}

void TestLinkRecovery::demonstrationRunsOnceASecondWithASilentController()
{
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    connectPath(emulator);
    emulator.addFault(silenceFrom(0));

    DDU_Select.store(3);
    controller::requestBringUp(true);
    BusCycleSteps steps;
    steps.demonstrationStep = standardBusCycleSteps().demonstrationStep;
    startThread(ControllerLink::Timing{}, steps);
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
        QVERIFY2(sinceSet.elapsed() < 2500, qPrintable(QString("set %1 after %2 ms").arg(next).arg(sinceSet.elapsed())));
        sinceSet.restart();
    }
    QCOMPARE(emulator.counters().frames, framesAtFirstSet);
    QCOMPARE(MVB_HW_Enable.load(), -1);
}

void TestLinkRecovery::demonstrationStopsARunningBringUp()
{
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    connectPath(emulator);
    emulator.addFault(silenceFrom(0));

    DDU_Select.store(3);
    controller::requestBringUp(true);
    BusCycleSteps steps;
    steps.demonstrationStep = standardBusCycleSteps().demonstrationStep;
    startThread(ControllerLink::Timing{}, steps);
    // A bring-up is waiting on the silent controller when the demonstration
    // is switched on: its first set comes after that exchange's timeout, not
    // after the bring-up's retries.
    QTRY_VERIFY_WITH_TIMEOUT(emulator.counters().frames > 0, 10000);
    QElapsedTimer switchedOn;
    MVB_DDU_Simulation.store(1);
    switchedOn.start();
    QTRY_COMPARE_WITH_TIMEOUT(snapshotImage().MVB_Speed_String, QStringLiteral("33"), 15000);
    QVERIFY2(switchedOn.elapsed() < 2 * kSiuDefaultReplyTimeoutMs + 500, qPrintable(QString::number(switchedOn.elapsed())));
}

QTEST_GUILESS_MAIN(TestLinkRecovery)
#include "test_link_recovery.moc"
