// The live bus cycle of both cab roles against an in-memory port source: the
// exact words of the own source ports, the life sign, the key bits, the
// converter command hold, the other display's version, the order of the
// steps that other modules hook in, the choice of pass, and the bus thread's
// idle passes (no port traffic without a cab, no busy waiting).

#include "bus/bus_cycle.h"
#include "bus/mvb_thread.h"
#include "bus/shared_state.h"
#include "platform/clock.h"
#include "platform/edition.h"
#include "support/memory_port_source.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Words = QVector<quint16>;

// 0x5A4B3C2D Unix seconds, a moment in 2017 whose four bytes differ.
constexpr qint64 kFixedTime = 0x5A4B3C2D;

Words words(std::initializer_list<quint16> first, int size)
{
    Words w(first);
    w.resize(size);
    return w;
}

void resetAll()
{
    resetSharedState();
    resetProcessImage();
    resetBusWorkingValues();
    platform::setFixedNow(QDateTime::fromSecsSinceEpoch(kFixedTime));
}

void setCondition(int locoNo, int wheel)
{
    File_Loco_No.store(locoNo);
    for (auto *w : {&File_Motor11, &File_Motor12, &File_Motor13, &File_Motor21, &File_Motor22, &File_Motor23})
        w->store(wheel);
}

} // namespace

class TestBusCycle : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        testsupport::RelocatedTree::Options options = testsupport::busTree();
        options.now = QDateTime::fromSecsSinceEpoch(kFixedTime);
        tree = std::make_unique<testsupport::RelocatedTree>(options);
        QVERIFY(tree->isValid());
    }
    void cleanup() { tree.reset(); }

    void firstDdu1Cycle();
    void firstDdu2Cycle();
    void keyBits_data();
    void keyBits();
    void keyPressedDuringACycleIsSentNext();
    void lifeSignWrapsAfter255();
    void converterCommandHold();
    void converterCommandWithoutFlagIsSentOnce();
    void converterCommandHandOverUnderLoad();
    void reverseWheelSendsBogie2Reversed();
    void otherDisplayVersion();
    void stepsRunInCycleOrder_data();
    void stepsRunInCycleOrder();
    void passChoice_data();
    void passChoice();
    void threadWithoutCabMakesNoTraffic();
    void threadRunsLiveCyclesAndStops();
    void idleThreadShowsOnlyTheWheelsItKeeps();
    void stopRequestEndsTheCycleWithoutTraffic();

private:
    std::unique_ptr<testsupport::RelocatedTree> tree;
};

void TestBusCycle::firstDdu1Cycle()
{
    setCondition(30001, 1250);
    File_Energy_Consumbed_KWH.store(500);
    File_Energy_Consumbed_MWH.store(12);
    File_Energy_Consumbed_GWH.store(1);
    File_Energy_Regenerated_KWH.store(3);
    MemoryPortSource ports;
    BusCycle cycle(ports);
    cycle.runLive(3);

    QCOMPARE(ports.writeOrder(), (Words{3510, 3520, 3521, 3522, 3010}));
    QCOMPARE(ports.written(3510), words({0x0100, 0x0000}, 2));
    QCOMPARE(ports.written(3520),
             words({0x0100, 30001, 500, 12, 1, 3, 0, 0, 0, 0, 4697, 4697, 4697, 4697, 4697, 4697}, 16));
    QCOMPARE(ports.written(3521), words({0x0100, 0, quint16(edition::kMinorVersion)}, 16));
    QCOMPARE(ports.written(3522), words({0x0100, 30001, 0}, 16));
    // The time, each half with its bytes exchanged.
    QCOMPARE(ports.written(3010), words({0x2D3C, 0x4B5A, 0, 0}, 4));

    const ProcessImage &img = busImage();
    QCOMPARE(img.MVB_Soft_Ver_DDU1_String, QStringLiteral("0.%1").arg(edition::kMinorVersion));
    QCOMPARE(img.MVB_Soft_Ver_DDU2_String, QStringLiteral("????")); // 3621 never received
    QCOMPARE(busWorkingValues().DDU_Life_Sign, 1);
    // A locomotive number above 16 bits fills both words of 3522.
    File_Loco_No.store(123456);
    cycle.runLive(3);
    QCOMPARE(ports.written(3522), words({0x0200, quint16(123456 & 0xFFFF), quint16(123456 >> 16)}, 16));
    QCOMPARE(ports.written(3520)[1], quint16(123456 & 0xFFFF));
}

void TestBusCycle::firstDdu2Cycle()
{
    setCondition(30001, 1250);
    DDU_Motor_Cut_OFF.store(0x42);
    DDU_Current_Screen_NO.store(32);
    MemoryPortSource ports;
    ports.set(3521, {0x0700, 0, 28});
    ports.set(3010, {0x2D3C, 0x4B5A});
    BusCycle cycle(ports);
    cycle.runLive(4);

    QCOMPARE(ports.writeOrder(), (Words{3610, 3620, 3621}));
    QCOMPARE(ports.written(3610), words({0x0100, 32}, 2));
    // DDU2 sends only the converter command: no number, counters or wheels.
    QCOMPARE(ports.written(3620), words({0x0142}, 16));
    QCOMPARE(ports.written(3621), words({0x0100, 0, quint16(edition::kMinorVersion)}, 16));
    QVERIFY(!ports.wasWritten(3010));

    const ProcessImage &img = busImage();
    QCOMPARE(img.MVB_Soft_Ver_DDU1_String, QStringLiteral("0.28"));
    QCOMPARE(img.MVB_Soft_Ver_DDU1_Manjor_String, QStringLiteral("0"));
    QCOMPARE(img.MVB_Soft_Ver_DDU2_String, QStringLiteral("0.%1").arg(edition::kMinorVersion));
    QCOMPARE(img.MVB_DDS_Date_Time, quint32(kFixedTime));
    QCOMPARE(busWorkingValues().DDU_Current_Screen, 32);
}

void TestBusCycle::keyBits_data()
{
    QTest::addColumn<int>("clear");
    QTest::addColumn<int>("enter");
    QTest::addColumn<int>("down");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("home");
    QTest::addColumn<quint16>("bits");
    QTest::newRow("clear") << 1 << 0 << 0 << 0 << 0 << quint16(0x01);
    QTest::newRow("enter") << 0 << 1 << 0 << 0 << 0 << quint16(0x02);
    QTest::newRow("down") << 0 << 0 << 1 << 0 << 0 << quint16(0x04);
    QTest::newRow("up") << 0 << 0 << 0 << 1 << 0 << quint16(0x08);
    QTest::newRow("home") << 0 << 0 << 0 << 0 << 1 << quint16(0x10);
    QTest::newRow("all five") << 1 << 1 << 1 << 1 << 1 << quint16(0x1F);
    QTest::newRow("enter 2 is not a key") << 0 << 2 << 0 << 0 << 0 << quint16(0x00);
}

void TestBusCycle::keyBits()
{
    QFETCH(int, clear);
    QFETCH(int, enter);
    QFETCH(int, down);
    QFETCH(int, up);
    QFETCH(int, home);
    QFETCH(quint16, bits);
    for (int role : {3, 4}) {
        resetAll();
        DDU_Key_Clear.store(clear);
        DDU_Key_Enter.store(enter);
        DDU_Key_Down.store(down);
        DDU_Key_UP.store(up);
        DDU_Key_Home.store(home);
        MemoryPortSource ports;
        BusCycle cycle(ports);
        cycle.runLive(role);
        QCOMPARE(ports.written(role == 3 ? 3510 : 3610)[0], quint16(0x0100 | bits));
        // Every key event is cleared once the cycle has taken it.
        for (auto *key : {&DDU_Key_Clear, &DDU_Key_Enter, &DDU_Key_Down, &DDU_Key_UP, &DDU_Key_Home})
            QCOMPARE(key->load(), 0);
    }
}

void TestBusCycle::keyPressedDuringACycleIsSentNext()
{
    // A key set after the own ports were packed (here: by the ICP read of
    // the status section) must reach the vehicle in the next cycle.
    struct PressDuringRead : MemoryPortSource {
        quint16 readSink(quint16 port, quint16 f, quint16 *w) override
        {
            if (port == 1020)
                DDU_Key_Home.store(1);
            return MemoryPortSource::readSink(port, f, w);
        }
    } ports;
    BusCycle cycle(ports);
    cycle.runLive(3);
    QCOMPARE(ports.written(3510)[0], quint16(0x0100));
    QCOMPARE(DDU_Key_Home.load(), 1);
    cycle.runLive(3);
    QCOMPARE(ports.written(3510)[0] & 0x1F, 0x10);
}

void TestBusCycle::lifeSignWrapsAfter255()
{
    MemoryPortSource ports;
    BusCycle cycle(ports);
    for (int n = 1; n <= 255; ++n)
        cycle.runLive(4);
    QCOMPARE(ports.written(3610)[0], quint16(0xFF00));
    QCOMPARE(ports.written(3620)[0], quint16(0xFF00));
    cycle.runLive(4);
    QCOMPARE(busWorkingValues().DDU_Life_Sign, 0);
    QCOMPARE(ports.written(3610)[0], quint16(0x0000));
    QCOMPARE(ports.written(3621)[0], quint16(0x0000));
}

void TestBusCycle::converterCommandHold()
{
    for (int role : {3, 4}) {
        resetAll();
        const quint16 port = role == 3 ? 3520 : 3620;
        MemoryPortSource ports;
        BusCycle cycle(ports);
        postMotorCutOff(6);
        for (int n = 1; n <= 11; ++n) {
            cycle.runLive(role);
            QCOMPARE(ports.written(port)[0] & 0xFF, 6);
        }
        QCOMPARE(DDU_Motor_Cut_OFF.load(), 0);
        QCOMPARE(busWorkingValues().Motor_Loop, 0);
        cycle.runLive(role);
        QCOMPARE(ports.written(port)[0] & 0xFF, 0);
    }
}

void TestBusCycle::converterCommandHandOverUnderLoad()
{
    // A writer (the GUI) gives commands while the bus thread cycles as fast
    // as it can: every command reaches the port and is held for exactly 11
    // cycles; none is cleared half given or lost. Run under ThreadSanitizer
    // too (DDU_SANITIZERS=thread).
    constexpr int kCommands = 60;
    MemoryPortSource ports;
    BusCycle cycle(ports);
    std::atomic<bool> stop{false};
    std::vector<int> sentCycles(256, 0);
    std::thread bus([&] {
        while (!stop.load()) {
            cycle.runLive(3);
            ++sentCycles[size_t(ports.written(3520)[0] & 0xFF)];
        }
    });
    bool allHeld = true;
    for (int byte = 1; byte <= kCommands; ++byte) {
        postMotorCutOff(byte);
        // The hold ends by clearing the word; bounded wait.
        QDeadlineTimer deadline(testsupport::scaledMs(5000));
        while (DDU_Motor_Cut_OFF.load() != 0 && !deadline.hasExpired())
            std::this_thread::yield();
        allHeld = allHeld && DDU_Motor_Cut_OFF.load() == 0;
    }
    stop = true;
    bus.join();
    QVERIFY(allHeld);
    for (int byte = 1; byte <= kCommands; ++byte)
        QVERIFY2(sentCycles[size_t(byte)] == 11,
                 qPrintable(QStringLiteral("byte %1 sent in %2 cycles").arg(byte).arg(sentCycles[size_t(byte)])));
}

void TestBusCycle::converterCommandWithoutFlagIsSentOnce()
{
    MemoryPortSource ports;
    BusCycle cycle(ports);
    DDU_Motor_Cut_OFF.store(1);
    cycle.runLive(3);
    QCOMPARE(ports.written(3520)[0], quint16(0x0101));
    cycle.runLive(3);
    QCOMPARE(ports.written(3520)[0], quint16(0x0200));
}

void TestBusCycle::reverseWheelSendsBogie2Reversed()
{
    File_Motor21.store(1090); // 4096 counts
    File_Motor22.store(1000); // 3757 counts
    File_Motor23.store(545);  // 2048 counts
    MemoryPortSource ports;
    BusCycle cycle(ports);
    cycle.runLive(3);
    QCOMPARE(ports.written(3520).mid(13, 3), (Words{4096, 3757, 2048}));
    reverse_wheel.store(1);
    cycle.runLive(3);
    QCOMPARE(ports.written(3520).mid(13, 3), (Words{2048, 3757, 4096}));
}

void TestBusCycle::otherDisplayVersion()
{
    MemoryPortSource ports;
    ports.set(3521, {0, 1, 30});
    ports.set(3621, {0, 2, 5});
    BusCycle cycle(ports);
    cycle.runLive(4);
    QCOMPARE(busImage().MVB_Soft_Ver_DDU1_String, QStringLiteral("1.30"));
    cycle.runLive(3);
    QCOMPARE(busImage().MVB_Soft_Ver_DDU2_String, QStringLiteral("2.5"));
    QCOMPARE(busImage().MVB_Soft_Ver_DDU2_Minor_String, QStringLiteral("5"));
    // Stale: the joined text turns "????", its parts keep their values.
    ports.stale(3621);
    ports.stale(3521);
    cycle.runLive(3);
    QCOMPARE(busImage().MVB_Soft_Ver_DDU2_String, QStringLiteral("????"));
    QCOMPARE(busImage().MVB_Soft_Ver_DDU2_Manjor_String, QStringLiteral("2"));
    QCOMPARE(busImage().MVB_Soft_Ver_DDU2_Minor_String, QStringLiteral("5"));
    cycle.runLive(4);
    QCOMPARE(busImage().MVB_Soft_Ver_DDU1_String, QStringLiteral("????"));
    QCOMPARE(busImage().MVB_Soft_Ver_DDU1_Minor_String, QStringLiteral("30"));
}

void TestBusCycle::stepsRunInCycleOrder_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("micview");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("DDU1") << 3 << false
                          << QStringList{"energy", "3510", "resetHold", "wheel", "1500", "diagnostic",
                                         "telegram", "riom", "duplicate"};
    QTest::newRow("DDU1 with the variable view")
        << 1 << true
        << QStringList{"energy", "3510", "resetHold", "wheel", "1500", "diagnostic", "telegram",
                       "riom", "duplicate", "variables"};
    QTest::newRow("DDU2") << 4 << false
                          << QStringList{"3610", "condition", "3010", "1500", "diagnostic", "telegram", "riom"};
    QTest::newRow("no role") << 5 << false << QStringList{"1500", "diagnostic", "telegram", "riom"};
}

void TestBusCycle::stepsRunInCycleOrder()
{
    QFETCH(int, role);
    QFETCH(bool, micview);
    QStringList seen;
    // Records the first write, the first read of 1500 and the time port.
    struct Trace : MemoryPortSource {
        QStringList *seen = nullptr;
        quint16 readSink(quint16 port, quint16 f, quint16 *w) override
        {
            if (port == 1500 || port == 3010)
                seen->append(QString::number(port));
            return MemoryPortSource::readSink(port, f, w);
        }
        void writeSource(quint16 port, quint16 f, const quint16 *w) override
        {
            if (port == 3510 || port == 3610)
                seen->append(QString::number(port));
            MemoryPortSource::writeSource(port, f, w);
        }
    } ports;
    ports.seen = &seen;
    const auto mark = [&seen](const char *name) {
        return [&seen, name](BusCycleContext &) { seen.append(QString::fromLatin1(name)); };
    };
    BusCycleSteps steps;
    steps.ddu1EnergyStep = mark("energy");
    steps.ddu1ResetHold = mark("resetHold");
    steps.ddu1WheelStep = mark("wheel");
    steps.ddu2ConditionStep = mark("condition");
    steps.diagnosticStream = mark("diagnostic");
    steps.telegramView = mark("telegram");
    steps.riomPage = mark("riom");
    steps.ddu1DuplicateEnergy = mark("duplicate");
    steps.variableView = mark("variables");
    steps.demonstrationStep = mark("demonstration");
    Micview_Start.store(micview ? 1 : 0);
    Micview_Data_Count.store(micview ? 3 : 0);
    DDU_Select.store(role);
    BusCycle cycle(ports, steps);
    cycle.runLive(role);
    QTEST(seen, "expected");
}

void TestBusCycle::passChoice_data()
{
    QTest::addColumn<int>("simulation");
    QTest::addColumn<int>("sw");
    QTest::addColumn<int>("select");
    QTest::addColumn<int>("hw");
    QTest::addColumn<int>("pass");
    const int idle = int(BusPass::Idle), live = int(BusPass::Live), demo = int(BusPass::Demonstration);
    QTest::newRow("cab 1, activated") << 0 << 1 << 3 << 0 << live;
    QTest::newRow("cab 2, activated") << 0 << 1 << 4 << 0 << live;
    QTest::newRow("no cab") << 0 << 1 << 0 << 0 << idle;
    QTest::newRow("not yet activated") << 0 << 1 << 3 << -1 << idle;
    QTest::newRow("MVB switch off") << 0 << 0 << 3 << 0 << idle;
    QTest::newRow("demonstration, never activated") << 1 << 1 << 3 << -1 << demo;
    QTest::newRow("demonstration without a cab") << 1 << 1 << 0 << 0 << idle;
    QTest::newRow("other simulation value") << 2 << 1 << 3 << 0 << idle;
}

void TestBusCycle::passChoice()
{
    QFETCH(int, simulation);
    QFETCH(int, sw);
    QFETCH(int, select);
    QFETCH(int, hw);
    QFETCH(int, pass);
    QCOMPARE(int(chooseBusPass(simulation, sw, select, hw)), pass);
}

void TestBusCycle::threadWithoutCabMakesNoTraffic()
{
    MVB_HW_Enable.store(0);
    DDU_Select.store(0);
    MemoryPortSource ports;
    Mvb_Thread thread;
    thread.usePortSource(&ports);
    thread.useSteps({});
    thread.start();
    // Some idle passes (the processor time they take: bench_bus_idle).
    QTRY_VERIFY_WITH_TIMEOUT(DDU_MVB_Thread_Life.load() >= 6, 10000);
    thread.requestInterruption();
    QVERIFY(thread.wait(5000));
    QCOMPARE(ports.reads(), 0);
    QVERIFY(ports.writeOrder().isEmpty());
    // Only the no-data image: nothing was decoded.
    QCOMPARE(publishedImageCount(), quint64(1));
    QCOMPARE(snapshotImage().MVB_Speed_String, QStringLiteral("???"));
}

void TestBusCycle::threadRunsLiveCyclesAndStops()
{
    MVB_HW_Enable.store(0);
    DDU_Select.store(3);
    MVB_DDU_Simulation.store(1); // the thread switches the demonstration off when it starts
    MemoryPortSource ports;
    ports.set(1020, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4096});
    Mvb_Thread thread;
    thread.usePortSource(&ports);
    thread.useSteps({});
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(publishedImageCount() >= 3, 5000);
    thread.requestInterruption();
    QVERIFY(thread.wait(5000));
    QCOMPARE(MVB_DDU_Simulation.load(), 0);
    QCOMPARE(snapshotImage().MVB_Speed_String, QStringLiteral("100"));
    QVERIFY(ports.wasWritten(3510));
}

// Without bus data the condition data page still shows a wheel diameter in
// mm or "????": the cab 1 display the diameters it keeps (which may arrive
// from the Wheel_Dia file or a cab answer after the thread has started),
// the cab 2 display and a display without a cab none.
void TestBusCycle::idleThreadShowsOnlyTheWheelsItKeeps()
{
    MVB_HW_Enable.store(1); // no activated controller: every pass idles
    DDU_Select.store(0);
    setCondition(30001, 0);
    MemoryPortSource ports;
    Mvb_Thread thread;
    thread.usePortSource(&ports);
    thread.useSteps({});
    thread.start();
    auto wheels = [] {
        const ProcessImage img = snapshotImage();
        return QStringList{img.MVB_Wheel1_Dia_Bog1_String, img.MVB_Wheel2_Dia_Bog1_String,
                           img.MVB_Wheel3_Dia_Bog1_String, img.MVB_Wheel1_Dia_Bog2_String,
                           img.MVB_Wheel2_Dia_Bog2_String, img.MVB_Wheel3_Dia_Bog2_String};
    };
    const QStringList unknown(6, QStringLiteral("????"));
    QTRY_COMPARE_WITH_TIMEOUT(wheels(), unknown, 5000);

    // Cab 1 is answered, then the kept diameters are read: each known one in
    // mm, the one still 0 unknown.
    DDU_Select.store(3);
    for (auto *w : {&File_Motor11, &File_Motor12, &File_Motor13, &File_Motor21, &File_Motor22})
        w->store(1050);
    const QStringList kept{"1050", "1050", "1050", "1050", "1050", "????"};
    QTRY_COMPARE_WITH_TIMEOUT(wheels(), kept, 5000);
    File_Motor23.store(998);
    QTRY_COMPARE_WITH_TIMEOUT(wheels().last(), QStringLiteral("998"), 5000);

    // Cab 2 keeps none: it shows what cab 1 sends, and nothing arrives.
    DDU_Select.store(4);
    QTRY_COMPARE_WITH_TIMEOUT(wheels(), unknown, 5000);
    thread.requestInterruption();
    QVERIFY(thread.wait(5000));
    QCOMPARE(ports.reads(), 0);
}

void TestBusCycle::stopRequestEndsTheCycleWithoutTraffic()
{
    // The stop request arrives in the middle of a cycle, at a read of the
    // status section; no port is read or written after it, and the cut
    // cycle publishes nothing.
    struct StopMidCycle : MemoryPortSource {
        QThread *thread = nullptr;
        int afterStop = 0;
        int cycles = 0;
        quint16 readSink(quint16 port, quint16 f, quint16 *w) override
        {
            if (thread->isInterruptionRequested())
                ++afterStop;
            if (port == 1500 && ++cycles == 3)
                thread->requestInterruption();
            return MemoryPortSource::readSink(port, f, w);
        }
        void writeSource(quint16 port, quint16 f, const quint16 *w) override
        {
            if (thread->isInterruptionRequested())
                ++afterStop;
            MemoryPortSource::writeSource(port, f, w);
        }
    } ports;
    MVB_HW_Enable.store(0);
    DDU_Select.store(3);
    Mvb_Thread thread;
    ports.thread = &thread;
    thread.usePortSource(&ports);
    thread.useSteps({});
    // The thread takes this lock as it ends and the test after its wait:
    // QThread::wait orders nothing that the thread sanitizer sees, and the
    // cut cycle publishes nothing that would.
    std::mutex ended;
    QObject::connect(&thread, &QThread::finished, &thread, [&ended] { const std::lock_guard<std::mutex> end(ended); },
                     Qt::DirectConnection);
    thread.start();
    QVERIFY(thread.wait(5000));
    const std::lock_guard<std::mutex> afterEnd(ended);
    QCOMPARE(ports.cycles, 3);
    QCOMPARE(ports.afterStop, 0);
    // The no-data image, then two whole cycles; the cut one is not published.
    QCOMPARE(publishedImageCount(), quint64(3));
}

QTEST_GUILESS_MAIN(TestBusCycle)
#include "test_bus_cycle.moc"
