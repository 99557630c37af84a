// The bus thread bringing the controller up by itself, against the
// controller emulator on a pseudo-terminal reached through a fixed path: a
// controller that answers only after some seconds, a link that is lost
// and comes back, and the pause between failed bring-ups, which runs from
// an attempt's end however long the attempt took. Until a cycle has been
// decoded the image is the no-data image.

#include "bus_link_fixture.h"

#include "bus/bus_cycle_steps.h"
#include "bus/mvb_port.h"
#include "support/limited_log.h"
#include "support/planted_files.h"
#include "support/promise_time.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <vector>

using namespace buslink;

namespace {

constexpr int kRetryMs = 500;

// The most bring-up attempts that can start in the time since `since`: one
// at once, then one after each pause. A load on the machine only lowers it.
int attemptsAllowedIn(const QElapsedTimer &since)
{
    return int(since.elapsed() / kRetryMs) + 1;
}

} // namespace

class TestControllerBringUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { f.setUp(); }
    void init() { f.resetState(); }
    void cleanup() { f.stop(); }
    void cleanupTestCase() { f.tearDown(); }
    void noDataImageIsTheAllStaleState();
    void lateControllerIsBroughtUp();
    void lostLinkIsQuietAndRecovers();
    void retryPauseRunsFromTheAttemptsEnd();
    void theLastWordsOfAFailedBringUpAreTrue_data();
    void theLastWordsOfAFailedBringUpAreTrue();
    void aBusGoingUpAndDownIsOneFault();
    void anEndedBringUpSaysWhatEndedIt_data();
    void anEndedBringUpSaysWhatEndedIt();
    void aPipeAtTheEnergyFileHoldsNothing();
    void aBusThreadEndedBeforeItsDestructionHandsItOver();

private:
    void connectPath(MvbEmulator &emulator) { f.connectPath(emulator); }
    void startThread()
    {
        ControllerLink::Timing timing;
        timing.retryMs = kRetryMs;
        f.startThread(timing);
    }
    template <typename Done>
    static bool runUntil(ScriptedVehicle &vehicle, Done done, int boundMs = testsupport::scaledMs(60000))
    {
        return Fixture::runUntil(vehicle, done, boundMs);
    }

    Fixture f;
};

void TestControllerBringUp::noDataImageIsTheAllStaleState()
{
    ProcessImage img;
    markNoData(img);
    for (const QString *text : {&img.MVB_ICP1_Node_String, &img.MVB_Motor1_Temp_String,
                                &img.MVB_Soft_Ver_ICP1_String, &img.MVB_Float_Speed_String,
                                &img.MVB_Energy_Consumbed_String, &img.MVB_Energy_Regenerated_String})
        QCOMPARE(*text, QStringLiteral("????"));
    QCOMPARE(img.MVB_Speed_String, QStringLiteral("???"));
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(img.MVB_LOCO1_SUB_System[size_t(i)], 10);
        QCOMPARE(img.MVB_LOCO2_SUB_System[size_t(i)], 10);
    }
    QCOMPARE(img.MVB_Loco1_ISO_Status_String, QStringLiteral("??"));
    for (int code : {img.MVB_Panto, img.MVB_VCB, img.MVB_LSDJ, img.MVB_MR, img.MVB_Loco_Break,
                     img.MVB_Auto_Break, img.MVB_Loco_Simulation_Status, img.MVB_Inching_mod_Active,
                     img.MVB_LSVW})
        QCOMPARE(code, 2);
    QCOMPARE(img.MVB_Loco1_Cab_Active, 3);
    QCOMPARE(img.MVB_SET_SCREEN, 0);

    // With no cab chosen the bus thread idles, and the image it publishes
    // is the no-data image, not the start values.
    startThread();
    QTRY_VERIFY_WITH_TIMEOUT(publishedImageCount() > 0, 5000);
    QVERIFY(isNoDataImage(snapshotImage()));
}

void TestControllerBringUp::lateControllerIsBroughtUp()
{
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    connectPath(emulator);
    MvbEmulator::FaultRule silent;
    silent.fault = MvbEmulator::Fault::Silence;
    silent.times = -1;
    emulator.addFault(silent);
    ScriptedVehicle vehicle(emulator);
    QVERIFY(vehicle.load(QString::fromLatin1(kScenario)));
    vehicle.publish();
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    QElapsedTimer started;
    started.start();
    startThread();
    QTRY_VERIFY_WITH_TIMEOUT(publishedImageCount() > 0, 5000);

    // A silent controller: a failed attempt, no data meanwhile, and no more
    // attempts than the pause between them allows.
    QDeadlineTimer bound(testsupport::scaledMs(60000));
    while (linesWith(log.lines(), QStringLiteral("tried again")) < 1 && !bound.hasExpired()) {
        QCOMPARE(MVB_HW_Enable.load(), -1);
        QVERIFY(isNoDataImage(snapshotImage()));
        QThread::msleep(20);
    }
    const int failed = linesWith(log.lines(), QStringLiteral("tried again"));
    QVERIFY2(failed >= 1 && failed <= attemptsAllowedIn(started), qPrintable(QString::number(failed)));

    emulator.clearFaults();
    QVERIFY2(runUntil(vehicle, [] { return MVB_HW_Enable.load() == 0; }), qPrintable(log.lines().join('\n')));
    QVERIFY(runUntil(vehicle, [] {
        const ProcessImage img = snapshotImage();
        return isLive(img);
    }));
    QCOMPARE(linesWith(log.lines(), QStringLiteral("controller in full operation")), 1);
}

void TestControllerBringUp::lostLinkIsQuietAndRecovers()
{
    auto first = std::make_unique<MvbEmulator>();
    QVERIFY(first->start());
    connectPath(*first);
    auto vehicle = std::make_unique<ScriptedVehicle>(*first);
    QVERIFY(vehicle->load(QString::fromLatin1(kScenario)));
    vehicle->publish();
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    startThread();
    QVERIFY2(runUntil(*vehicle, [] { return isLive(snapshotImage()); }),
             qPrintable(log.lines().join('\n') + QString(" speed %1 hw %2 published %3 select %4 sw %5 sim %6")
                        .arg(snapshotImage().MVB_Speed_String).arg(MVB_HW_Enable.load())
                        .arg(publishedImageCount()).arg(DDU_Select.load()).arg(MVB_SW_Enable.load()).arg(MVB_DDU_Simulation.load())));

    // The controller goes away: the device hangs up.
    vehicle.reset();
    f.disconnectPath();
    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(isNoDataImage(snapshotImage()), 5000);
    QCOMPARE(MVB_HW_Enable.load(), -1);

    // Without a controller the thread tries again after each pause: one
    // line for the loss, one per attempt, and no more attempts than the
    // pauses allow (its CPU time meanwhile: bench_bus_idle).
    QElapsedTimer window;
    window.start();
    const int triedBefore = linesWith(log.lines(), QStringLiteral("tried again"));
    QTRY_VERIFY_WITH_TIMEOUT(linesWith(log.lines(), QStringLiteral("tried again")) >= triedBefore + 3, 60000);
    const int tried = linesWith(log.lines(), QStringLiteral("tried again")) - triedBefore;
    QVERIFY2(tried <= attemptsAllowedIn(window), qPrintable(QString::number(tried)));
    QCOMPARE(linesWith(log.lines(), QStringLiteral("link lost")), 1);
    QVERIFY(isNoDataImage(snapshotImage()));

    // A controller answers again on the same path: brought up, live again.
    MvbEmulator second;
    ScriptedVehicle again(second);
    QVERIFY(f.startVehicle(second, again));
    QVERIFY(runUntil(again, [] { return isLive(snapshotImage()); }));
    QCOMPARE(MVB_HW_Enable.load(), 0);
    QCOMPARE(linesWith(log.lines(), QStringLiteral("link lost")), 1);
}

// A bring-up on a silent controller takes longer than the pause after it
// (every write is tried three times, each waiting out its reply): the next
// attempt still waits the whole pause from the failed one's end. Both ends
// come from the lines the program writes as it goes: an attempt's failure
// line before its end, the serial link's opening line after the next
// attempt's start. The span between them is never longer than the pause
// the program kept, however late the test itself runs.
void TestControllerBringUp::retryPauseRunsFromTheAttemptsEnd()
{
    // The pause and the reply timeout stretch together: an attempt on the
    // silent controller (several timeouts) outlasts the pause.
    const int kShortRetryMs = testsupport::scaledMs(300);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    connectPath(emulator);
    MvbEmulator::FaultRule silent;
    silent.fault = MvbEmulator::Fault::Silence;
    silent.times = -1;
    emulator.addFault(silent);
    siu_setReplyTimeout(testsupport::scaledMs(200));
    LogCapture log;

    controller::requestBringUp(true);
    ControllerLink::Timing timing;
    timing.retryMs = kShortRetryMs;
    const std::unique_ptr<PortSource> ports = makeControllerPortSource();
    ControllerLink link(*ports, timing);
    QVERIFY(!link.service());
    QCOMPARE(linesWith(log.lines(), QStringLiteral("tried again")), 1);
    // Asked again at once and then on and on: the next attempt comes once
    // the pause has passed.
    QVERIFY(QTest::qWaitFor([&] {
        link.service();
        return linesWith(log.lines(), QStringLiteral("tried again")) > 1;
    }, testsupport::scaledMs(30000)));

    const std::vector<LogCapture::TimedLine> lines = log.timedLines();
    const auto nth = [&](const QString &text, int n) {
        for (const LogCapture::TimedLine &line : lines)
            if (line.text.contains(text) && n-- == 0)
                return line.at;
        return std::chrono::steady_clock::time_point::max();
    };
    const auto msBetween = [](std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    const QString opening = QStringLiteral("SIU:Initializing UART");
    const QString failed = QStringLiteral("MVB: bring-up failed");
    const auto firstStart = nth(opening, 0), firstEnd = nth(failed, 0), nextStart = nth(opening, 1);
    QVERIFY(firstEnd != std::chrono::steady_clock::time_point::max());
    QVERIFY(nextStart != std::chrono::steady_clock::time_point::max());
    QVERIFY2(msBetween(firstStart, firstEnd) > kShortRetryMs, qPrintable(QString::number(msBetween(firstStart, firstEnd))));
    QVERIFY2(msBetween(firstEnd, nextStart) >= kShortRetryMs, qPrintable(QString::number(msBetween(firstEnd, nextStart))));
}

void TestControllerBringUp::theLastWordsOfAFailedBringUpAreTrue_data()
{
    QTest::addColumn<bool>("deviceMissing"); // else a silent controller
    QTest::newRow("the device missing") << true;
    QTest::newRow("a silent controller") << false;
}

// The bring-up fails a few times, then the controller comes up, and the
// program stops: once "controller in full operation" is said, no line says
// that a bring-up failed, and every failed attempt is counted before it.
// The log's clock stands still, so every repeat waits for the end, and
// its shares are wide, so every line that is due goes out at once.
void TestControllerBringUp::theLastWordsOfAFailedBringUpAreTrue()
{
    QFETCH(bool, deviceMissing);
    constexpr int kFailures = 4;
    siu_setReplyTimeout(testsupport::scaledMs(100));
    platform::LogBounds wide;
    wide.areaShare = {1000, 100};
    wide.reportShare = {1000, 100};
    testsupport::LimitedLog log(wide);
    {
        MvbEmulator emulator;
        QVERIFY(emulator.start());
        if (!deviceMissing) {
            connectPath(emulator);
            MvbEmulator::FaultRule silent;
            silent.fault = MvbEmulator::Fault::Silence;
            silent.times = -1;
            emulator.addFault(silent);
        }
        controller::requestBringUp(true);
        ControllerLink::Timing timing;
        timing.retryMs = 0;
        const std::unique_ptr<PortSource> ports = makeControllerPortSource();
        ControllerLink link(*ports, timing);
        for (int attempt = 0; attempt < kFailures; ++attempt)
            QVERIFY(!link.service());
        if (deviceMissing)
            connectPath(emulator);
        else
            emulator.clearFaults();
        QVERIFY(link.service());
        f.disconnectPath();
        siu_Close();
    }

    const testsupport::Written written = log.finish();
    const QByteArray all = written.lines.join('\n');
    const QByteArray up = "MVB: controller in full operation";
    QCOMPARE(written.linesWith(up), 1);
    qsizetype upAt = 0;
    while (!written.lines[upAt].contains(up))
        ++upAt;
    QByteArrayList faultAfterUp;
    for (qsizetype i = upAt + 1; i < written.lines.size(); ++i)
        for (const char *fault : {"failed", "Unable", "tried again"})
            if (written.lines[i].contains(fault))
                faultAfterUp << written.lines[i];
    QVERIFY2(faultAfterUp.isEmpty(), faultAfterUp.join('\n').constData());
    QVERIFY2(written.timesOf("ddu.bus: MVB: no bus data; the bring-up is tried again") == kFailures, all.constData());
}

// The link is lost and brought up again a few times (the controller falls
// silent at an exchange, then answers again), and the program stops: the
// losses and the first attempts after them are the bus's one fault, said
// at the start and at the end with the log's clock standing still and
// counted in full, and
// nothing after the last "controller in full operation" says the bus is
// down.
void TestControllerBringUp::aBusGoingUpAndDownIsOneFault()
{
    constexpr int kLosses = 5;
    siu_setReplyTimeout(testsupport::scaledMs(100));
    platform::LogBounds wide;
    wide.areaShare = {1000, 100};
    wide.reportShare = {1000, 100};
    testsupport::LimitedLog log(wide);
    {
        MvbEmulator emulator;
        QVERIFY(emulator.start());
        connectPath(emulator);
        controller::requestBringUp(true);
        ControllerLink::Timing timing;
        timing.retryMs = 0;
        timing.lostAfterFailures = 1;
        const std::unique_ptr<PortSource> ports = makeControllerPortSource();
        ControllerLink link(*ports, timing);
        QVERIFY(link.service());
        for (int loss = 0; loss < kLosses; ++loss) {
            MvbEmulator::FaultRule silent;
            silent.fault = MvbEmulator::Fault::Silence;
            silent.times = -1;
            emulator.addFault(silent);
            quint16 words[16] = {};
            link.readSink(0x100, 0, words);
            QCOMPARE(MVB_HW_Enable.load(), -1);
            // The first attempt after the loss fails too.
            QVERIFY(!link.service());
            emulator.clearFaults();
            QVERIFY(link.service());
        }
        f.disconnectPath();
        siu_Close();
    }

    const testsupport::Written written = log.finish();
    // The lines about the bus's state, as the message of a failure.
    QByteArrayList aboutTheBus;
    for (const QByteArray &line : written.lines)
        for (const char *about : {"link lost", "tried again", "full operation"})
            if (line.contains(about))
                aboutTheBus << line;
    const QByteArray all = aboutTheBus.join('\n');
    QCOMPARE(written.timesOf("ddu.bus: MVB: link lost"), qint64(kLosses));
    // Its first time, and its count at the end.
    QVERIFY2(written.linesWith("MVB: link lost") <= 2, all.constData());
    QCOMPARE(written.timesOf("ddu.bus: MVB: no bus data; the bring-up is tried again"), qint64(kLosses));
    QVERIFY2(written.linesWith("MVB: no bus data; the bring-up is tried again") <= 2, all.constData());
    QCOMPARE(written.timesOf("ddu.bus: MVB: controller in full operation"), qint64(kLosses + 1));
    qsizetype upAt = written.lines.size() - 1;
    while (upAt >= 0 && !written.lines[upAt].contains("MVB: controller in full operation"))
        --upAt;
    QVERIFY2(upAt >= 0, all.constData());
    for (qsizetype i = upAt + 1; i < written.lines.size(); ++i)
        for (const char *fault : {"failed", "link lost", "tried again"})
            QVERIFY2(!written.lines[i].contains(fault), all.constData());
}

// A bring-up that something other than the controller ends halfway, on a
// controller that answers each command late: the log says what ended it,
// once, and no step of it as failed; a stop announces no next attempt.
void TestControllerBringUp::anEndedBringUpSaysWhatEndedIt_data()
{
    QTest::addColumn<bool>("byStop"); // else a demonstration switched on
    QTest::newRow("the stop") << true;
    QTest::newRow("a demonstration") << false;
}

void TestControllerBringUp::anEndedBringUpSaysWhatEndedIt()
{
    QFETCH(bool, byStop);
    MvbEmulator emulator(MvbEmulator::Options{true, false, false});
    QVERIFY(emulator.start());
    connectPath(emulator);
    MvbEmulator::FaultRule slow;
    slow.fault = MvbEmulator::Fault::Delay;
    slow.times = -1;
    slow.delayMs = 50;
    emulator.addFault(slow);
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    startThread();
    // Under way: some commands answered, the controller not yet up.
    QTRY_VERIFY_WITH_TIMEOUT(emulator.counters().frames >= 2, testsupport::scaledMs(20000));
    const QString ended = byStop ? QStringLiteral("MVB: bring-up ended by the stop")
                                 : QStringLiteral("MVB: bring-up ended by the demonstration");
    if (byStop) {
        f.thread()->requestInterruption();
        QVERIFY(f.thread()->wait(testsupport::scaledMs(10000)));
    } else {
        MVB_DDU_Simulation.store(1);
        QTRY_VERIFY_WITH_TIMEOUT(linesWith(log.lines(), ended) > 0, testsupport::scaledMs(20000));
    }
    const QStringList lines = log.lines();
    QVERIFY2(!lines.contains(QStringLiteral("MVB: controller in full operation")), "the bring-up had ended before");
    QVERIFY2(linesWith(lines, ended) == 1, qPrintable(lines.join('\n')));
    QVERIFY2(linesWith(lines, QStringLiteral("failed")) == 0, qPrintable(lines.join('\n')));
    if (byStop)
        QVERIFY2(linesWith(lines, QStringLiteral("tried again")) == 0, qPrintable(lines.join('\n')));
    MVB_DDU_Simulation.store(0);
}

// A pipe at ENG_File, which the thread reads before anything else: the
// thread neither waits on it nor stops later for it. The controller is
// brought up, the vehicle's values come, and a stop ends the thread in time.
void TestControllerBringUp::aPipeAtTheEnergyFileHoldsNothing()
{
    const QString engFile = ENG_File_DIR();
    QVERIFY(QDir().mkpath(QFileInfo(engFile).path()));
    QVERIFY(testsupport::planted::plant(testsupport::planted::Kind::Pipe, engFile));
    MvbEmulator emulator;
    ScriptedVehicle vehicle(emulator);
    QVERIFY(f.startVehicle(emulator, vehicle));

    DDU_Select.store(3);
    controller::requestBringUp(true);
    ControllerLink::Timing timing;
    timing.retryMs = kRetryMs;
    f.startThread(timing, standardBusCycleSteps()); // the program's steps, the counter files' included
    const bool live = runUntil(vehicle, [] { return isLive(snapshotImage()); });
    if (!live) // the thread waits in its start-up: free it, so that the test ends
        testsupport::planted::unblockPipe(engFile);
    QVERIFY2(live, "no live data: the bus thread waited on ENG_File");
    QCOMPARE(MVB_HW_Enable.load(), 0);

    QElapsedTimer stopping;
    stopping.start();
    f.thread()->requestInterruption();
    // The program's promise: stopped within 2 s at any moment.
    QVERIFY2(f.thread()->wait(QDeadlineTimer(testsupport::promiseMs(2000))), qPrintable(QString::number(stopping.elapsed())));
    QVERIFY(QFileInfo(engFile).exists() && !QFileInfo(engFile).isFile()); // passed by, left as it stands
}

QTEST_GUILESS_MAIN(TestControllerBringUp)
// The bus thread's last acts (the link's watches set back, its globals
// written) come before its object's destruction and what the owner does
// next, also as the thread sanitizer sees it, when the thread had ended
// before the destructor waited for it: Qt then tells the end through a lock
// the sanitizer cannot see. The object's memory is written over after, as
// the next frames write over one that lived on the stack.
void TestControllerBringUp::aBusThreadEndedBeforeItsDestructionHandsItOver()
{
    alignas(Mvb_Thread) unsigned char storage[sizeof(Mvb_Thread)];
    auto *thread = new (storage) Mvb_Thread;
    thread->useSteps(standardBusCycleSteps());
    thread->start();
    QTRY_VERIFY_WITH_TIMEOUT(publishedImageCount() > 0, 5000);
    thread->requestInterruption();
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), testsupport::scaledMs(5000));
    thread->~Mvb_Thread();
    for (unsigned char &byte : storage)
        *static_cast<volatile unsigned char *>(&byte) = 0;
    // What the thread wrote last, written again by this thread.
    siu_setWaitWatch(nullptr);
    siu_setWaitAbandon(nullptr);
}

#include "test_controller_bringup.moc"
