// The bus thread against the controller emulator on a pseudo-terminal, with
// the real serial link, port layer and port source, driven by the scripted
// vehicle: the image fills with the scenario's values within a few cycles,
// what the display sends reaches the vehicle, and a unit that stops sending
// turns its texts to "????" once 10 s of emulated time have passed, not
// before; the parameter log writes the vehicle's values, its ICP node
// number among them; the vehicle's diagnostic events reach the event ring,
// one message a device and step, each once.

#include "bus/bus_cycle_steps.h"
#include "bus/locodata_update_thread.h"
#include "bus/mvb_thread.h"
#include "bus/shared_tables.h"
#include "bus/shared_state.h"
#include "mvb/mvb_fixture.h"
#include "platform/command_runner.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "support/bus_thread_waits.h"
#include "support/relocated_tree.h"
#include "support/scripted_vehicle.h"
#include "support/state_resets.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

const QString kStale = QStringLiteral("????");

using busthreadwaits::run;
using busthreadwaits::settle;

// The last line of the newest parameter-log day file; empty when none.
QByteArray lastParameterLogLine()
{
    const QDir folder(Loco_Details_Dir());
    const QStringList days = folder.entryList({QStringLiteral("LOCO_DETAILS_*.txt")}, QDir::Files, QDir::Time);
    if (days.isEmpty())
        return {};
    QFile day(folder.filePath(days.first()));
    if (!day.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = day.readAll().split('\n');
    return lines.size() >= 2 ? lines[lines.size() - 2] : QByteArray();
}

// Field `f` (0 to 18) of a parameter-log line: "$", four hexadecimal
// digits a field, "#".
quint16 parameterLogField(const QByteArray &line, int f)
{
    return quint16(line.mid(1 + 4 * f, 4).toUShort(nullptr, 16));
}

} // namespace

class TestBusEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // A test that failed half-way leaves no bus thread running into the next.
    void cleanup() { stopDisplay(); }
    void scenarioErrors_data();
    void scenarioErrors();
    void defaultScenarioParses();
    void ddu1FollowsTheScenario();
    void unitsStoppingTurnTheirTextsStale();
    void ddu2SeesTheOtherDisplay();
    void diagnosticEventsReachTheEventRing();

private:
    void startDisplay(int cab, const BusCycleSteps &steps = {});
    void stopDisplay();

    std::unique_ptr<testsupport::RelocatedTree> tree_;
    std::unique_ptr<EmulatedLink> link_;
    std::unique_ptr<Mvb_Thread> thread_;
};

void TestBusEndToEnd::initTestCase()
{
    // The bus thread runs on the live clock, as on the vehicle.
    testsupport::RelocatedTree::Options options = testsupport::busTree();
    options.now = QDateTime();
    tree_ = std::make_unique<testsupport::RelocatedTree>(options);
    QVERIFY(tree_->isValid());
}

void TestBusEndToEnd::cleanupTestCase() { tree_.reset(); }

void TestBusEndToEnd::startDisplay(int cab, const BusCycleSteps &steps)
{
    tree_->resetState();
    link_ = std::make_unique<EmulatedLink>(); // patient: every reply counts, however loaded the machine
    QVERIFY(link_->open());
    link_->operational();
    MVB_HW_Enable.store(0);
    File_Loco_No.store(30001);
    DDU_Select.store(cab);
    thread_ = std::make_unique<Mvb_Thread>();
    thread_->useNoCycleBound(60000); // not what these check: a loaded machine must not show it
    thread_->useSteps(steps); // by default only this module's work: no files
    thread_->start();
}

void TestBusEndToEnd::stopDisplay()
{
    if (thread_) {
        thread_->requestInterruption();
        QVERIFY(thread_->wait(testsupport::scaledMs(10000)));
        thread_.reset();
    }
    link_.reset();
}

void TestBusEndToEnd::scenarioErrors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("why");
    QTest::newRow("no time") << "speed 0 10 100" << "expected";
    QTest::newRow("unknown command") << "0 fly high" << "unknown command";
    QTest::newRow("too few arguments") << "0 speed 0 10" << "wrong number";
    QTest::newRow("unknown unit") << "100 stop vcu3" << "bad argument";
    QTest::newRow("entry out of range") << "0 subsystem 1 20 1" << "bad argument";
    QTest::newRow("not a number") << "0 catenary high" << "bad argument";
    QTest::newRow("info 7") << "0 info 7" << "bad argument";
    QTest::newRow("fault number above a byte") << "0 dds 32 256 came" << "bad argument";
    QTest::newRow("event neither came nor went") << "0 dds 32 5 gone" << "bad argument";
}

void TestBusEndToEnd::scenarioErrors()
{
    QFETCH(QString, line);
    QFETCH(QString, why);
    QVector<ScriptedVehicle::Command> commands;
    QString error;
    QVERIFY(!ScriptedVehicle::parse("# comment\n0 panto up\n" + line + "\n", commands, &error));
    QVERIFY2(error.startsWith("line 3: " + why), qPrintable(error));
}

void TestBusEndToEnd::defaultScenarioParses()
{
    QVector<ScriptedVehicle::Command> commands;
    QString error;
    QVERIFY2(ScriptedVehicle::parse(ScriptedVehicle::defaultScenario(), commands, &error), qPrintable(error));
    QVERIFY(commands.size() > 10);
    QVERIFY(std::is_sorted(commands.begin(), commands.end(),
                           [](const auto &a, const auto &b) { return a.atMs < b.atMs; }));
}

void TestBusEndToEnd::ddu1FollowsTheScenario()
{
    startDisplay(3);
    ScriptedVehicle vehicle(link_->emulator);
    QString error;
    QVERIFY2(vehicle.load("0 loco 30001 30002\n0 cab 1\n0 catenary 25\n0 battery 110\n"
                          "0 brake_pipe 5\n0 reservoir high\n0 panto up\n0 breaker closed\n"
                          "0 direction forward\n0 effort 120\n0 speed 0 100 20000\n"
                          "0 subsystem 1 3 2\n0 page 8\n",
                          &error),
             qPrintable(error));
    vehicle.publish();
    QVERIFY(settle());
    QVERIFY(settle()); // ports configured in the first cycle get data for the next

    ProcessImage img = snapshotImage();
    QCOMPARE(img.MVB_UPRIM_String, QStringLiteral("25.0"));
    QCOMPARE(img.MVB_UBattery_String, QStringLiteral("110.0"));
    QCOMPARE(img.MVB_BP_Demand_String, QStringLiteral("5"));
    QCOMPARE(img.MVB_te_be_b1_String, QStringLiteral("119.00")); // 4915 counts
    QCOMPARE(img.MVB_Speed_String, QStringLiteral("0"));
    QCOMPARE(img.MVB_Panto, 1);
    QCOMPARE(img.MVB_VCB, 1);
    QCOMPARE(img.MVB_LSDJ, 0);
    QCOMPARE(img.MVB_MR, 1);
    QCOMPARE(img.MVB_Loco1_Cab_Active, 1);
    QCOMPARE(img.MVB_Direction, 1);
    QCOMPARE(img.MVB_Loco1_NO_String, QStringLiteral("30001"));
    QCOMPARE(img.MVB_Loco2_NO_String, QStringLiteral("30002"));
    QCOMPARE(img.MVB_LOCO2_Show, 2);
    QCOMPARE(img.MVB_LOCO1_SUB_System[3], 2);
    QCOMPARE(img.MVB_Loco1_ISO_Status_String, QStringLiteral("02"));
    QCOMPARE(img.MVB_Loco2_ISO_Status_String, QStringLiteral("00"));
    QCOMPARE(img.MVB_SET_SCREEN, 1);
    QCOMPARE(img.MVB_FAULT_SCREEN, 8);
    QCOMPARE(img.MVB_Soft_Ver_ICP1_String, QStringLiteral("160.05"));
    const quint16 icp1Node = vehicle.portWords(1020)[0];
    QCOMPARE(img.MVB_ICP1_Node_String, QString::number(icp1Node));
    QCOMPARE(img.MVB_ICP2_Node_String, QString::number(vehicle.portWords(1520)[0]));

    // The parameter log takes the vehicle's values: its line carries ICP1's
    // node number, one a running vehicle sends (the log writes none while
    // the number is that of no ICP).
    locodata_update_thread parameterLog;
    parameterLog.write_loco_data();
    const QByteArray line = lastParameterLogLine();
    QVERIFY2(line.startsWith('$') && line.endsWith('#'), line.constData());
    QCOMPARE(parameterLogField(line, 12), icp1Node);

    // The speed follows the ramp; the VCU life signs count.
    QVERIFY(run(vehicle, 10000));
    img = snapshotImage();
    QCOMPARE(img.MVB_Speed, int(vehicle.portWords(1020)[14] * 100 / 4096));
    QCOMPARE(img.MVB_Speed_String, QStringLiteral("50"));

    // A fault message, then a clear with an information message.
    QVERIFY(vehicle.append("10000 fault 20101\n10500 clear\n10500 info 2\n"));
    QVERIFY(run(vehicle, 100, 100));
    QCOMPARE(snapshotImage().MVB_FAULT_SCREEN, 20101);
    QVERIFY(run(vehicle, 500, 500));
    img = snapshotImage();
    QCOMPARE(img.MVB_CLEAR_SCREEN, 1);
    QCOMPARE(img.MVB_SET_SCREEN, 0);
    QCOMPARE(img.MVB_INFO2, 1);

    // What the display sends reaches the vehicle: a key and the page on show.
    DDU_Key_Home.store(1);
    DDU_Current_Screen_NO.store(7);
    QVERIFY(settle());
    const QVector<quint16> keys = link_->emulator.sourceWords(3510);
    QVERIFY(keys.size() >= 2);
    QCOMPARE(keys[1], quint16(7));
    QCOMPARE(link_->emulator.sourceWords(3522).mid(1, 2), (QVector<quint16>{30001, 0}));
    QCOMPARE(DDU_Key_Home.load(), 0);
    stopDisplay();
}

void TestBusEndToEnd::unitsStoppingTurnTheirTextsStale()
{
    startDisplay(3);
    ScriptedVehicle vehicle(link_->emulator);
    QVERIFY(vehicle.load("0 loco 30001 30002\n0 catenary 25\n0 speed 50 50 0\n0 panto up\n0 page 8\n"
                         "1000 stop icp1\n1000 stop vcu1\n"));
    vehicle.publish();
    QVERIFY(run(vehicle, 1000));
    QCOMPARE(vehicle.isRunning("icp1"), false);

    // 10 s after the stop the ports are still fresh.
    QVERIFY(run(vehicle, 10000, 1000));
    ProcessImage img = snapshotImage();
    QCOMPARE(img.MVB_ICP1_Node_String, QString::number(vehicle.portWords(1020)[0]));
    QCOMPARE(img.MVB_Speed_String, QStringLiteral("50"));

    // Past 10 s: ICP1's texts are stale, the speed comes from ICP2, and the
    // screen commands from VCU2's information port.
    QVERIFY(run(vehicle, 1000, 1000));
    img = snapshotImage();
    QCOMPARE(img.MVB_ICP1_Node_String, kStale);
    QCOMPARE(img.MVB_ICP2_Node_String, QString::number(vehicle.portWords(1520)[0]));
    QCOMPARE(img.MVB_Speed_String, QStringLiteral("50"));
    QCOMPARE(img.MVB_FAULT_SCREEN, 8);
    QCOMPARE(img.MVB_Loco1_NO_String, QStringLiteral("30001"));

    // Both ICPs and both VCUs stopped: no source left.
    QVERIFY(vehicle.append("12000 stop icp2\n12000 stop vcu2\n12000 stop riom2a\n12000 stop riom2b\n"));
    QVERIFY(run(vehicle, 12000, 1000));
    img = snapshotImage();
    QCOMPARE(img.MVB_Speed_String, QStringLiteral("???"));
    QCOMPARE(img.MVB_Speed, 0);
    QCOMPARE(img.MVB_UPRIM_String, kStale);
    QCOMPARE(img.MVB_UPRIM, 25.0); // the last value is kept
    QCOMPARE(img.MVB_Loco1_NO_String, kStale);
    QCOMPARE(img.MVB_Panto, 2);
    QCOMPARE(img.MVB_SET_SCREEN, 0);
    QCOMPARE(img.MVB_Inching_mod_Active, 2);

    // A unit that starts again is back within a cycle.
    QVERIFY(vehicle.append("24000 start icp1\n"));
    QVERIFY(run(vehicle, 1000, 1000));
    QCOMPARE(snapshotImage().MVB_Speed_String, QStringLiteral("50"));
    stopDisplay();
}

void TestBusEndToEnd::ddu2SeesTheOtherDisplay()
{
    startDisplay(4);
    // The other display (DDU1) as the vehicle sees it.
    link_->emulator.publish(3521, {0x0500, 0, 28});
    QVERIFY(settle());
    QVERIFY(settle());
    QCOMPARE(snapshotImage().MVB_Soft_Ver_DDU1_String, QStringLiteral("0.28"));
    const QVector<quint16> sent = link_->emulator.sourceWords(3621);
    QVERIFY(sent.size() >= 3);
    QCOMPARE(sent[2], quint16(edition::kMinorVersion));
    QVERIFY(link_->emulator.sourceWords(3510).isEmpty()); // DDU1's ports are not ours
    stopDisplay();
}

void TestBusEndToEnd::diagnosticEventsReachTheEventRing()
{
    BusCycleSteps steps;
    steps.diagnosticStream = standardBusCycleSteps().diagnosticStream;
    startDisplay(1, steps);
    DDS_File_Entry e;
    while (File_Details.pop(e)) {
    }
    ScriptedVehicle vehicle(link_->emulator);
    const QDateTime clock(QDate(2023, 6, 1), QTime(8, 0, 0));
    vehicle.setClock(quint32(clock.toSecsSinceEpoch()));
    // Two faults of FLG2 at once share a message; FLG1's follows 1 s later,
    // then the first fault goes.
    QVERIFY(vehicle.load("0 loco 30001 30002\n0 speed 12.3 12.3 1\n0 catenary 25\n"
                         "0 dds 32 5 came\n0 dds 32 40 came\n0 dds 20 12 came\n1500 dds 32 5 went\n"));
    vehicle.publish();
    QVERIFY(run(vehicle, 5000, 100));

    QList<DDS_File_Entry> events;
    while (File_Details.pop(e))
        events.append(e);
    QCOMPARE(events.size(), 4); // each message decoded once, however long it stays
    const auto show = [](const DDS_File_Entry &x) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(x.SeqNumber, x.MVBDev, x.FaultNumber)
            .arg(x.State)
            .arg(x.DisturbanceCounter)
            .arg(x.NumFaults);
    };
    QCOMPARE(show(events[0]), QStringLiteral("1 FLG2 5 1 1 2"));
    QCOMPARE(show(events[1]), QStringLiteral("1 FLG2 40 1 1 2"));
    QCOMPARE(show(events[2]), QStringLiteral("2 FLG1 12 1 1 1"));
    QCOMPARE(show(events[3]), QStringLiteral("3 FLG2 5 0 1 1")); // the count of its coming
    QCOMPARE(events[0].EnvData, QStringLiteral("123,250"));
    QCOMPARE(events[0].DateTimeOn, clock.toString("dd/MM/yyyy HH:mm:ss"));
    // Each message waited at least a second for the one before it.
    QVERIFY(events[2].DateTimeOn > events[0].DateTimeOn);
    QVERIFY(events[3].DateTimeOn > events[2].DateTimeOn);
    stopDisplay();
}

QTEST_GUILESS_MAIN(TestBusEndToEnd)
#include "test_bus_end_to_end.moc"
