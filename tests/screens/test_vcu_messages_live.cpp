// The road of a VCU message on the whole program: the MVB driver on the
// controller emulator's pseudo-terminal, the scripted vehicle requesting a
// fault and then an information message. The pop-up shows the catalogue's
// lines, the display reports the message number on its own port, a fault
// lands once in the fault history, and the subsystem grid shows the fault's
// colour with the record in the cell's fault list.

#include "../shell/shell_fixture.h"

#include "screens/diagnosis/fault_history.h"
#include "screens/diagnosis/subsystem_page.h"

#include "support/mvb_emulator.h"
#include "support/bus_thread_waits.h"
#include "support/scripted_vehicle.h"

#include <QTableWidget>

class TestVcuMessagesLive : public QObject {
    Q_OBJECT

private slots:
    void faultThenInformationFromTheVehicle();
    void simulationSummaryShowsTheSpeed();
};

void TestVcuMessagesLive::faultThenInformationFromTheVehicle()
{
    ShellFixture f(1); // the saved cab makes this display DDU1: it reports in port 3510
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    ScriptedVehicle vehicle(emulator);
    QVERIFY(vehicle.load(QStringLiteral("0 loco 31005 31006\n"
                                        "0 subsystem 1 0 2\n"     // main power: a priority-2 fault
                                        "1000 fault 20101\n")));
    vehicle.publish();
    f.open();

    const auto runUntil = [&](auto done) { return runVehicleUntil(vehicle, done); };
    const auto reported = [&] {
        const QVector<quint16> words = emulator.sourceWords(3510);
        return words.size() >= 2 ? int(words[1]) : -1;
    };
    Ui_MainWindow &ui = f.ui();

    // The fault request: its pop-up with the catalogue's lines.
    QVERIFY(runUntil([&] { return ui.Gfault->isVisible(); }));
    QCOMPARE(ui.faulttext3->text(), QStringLiteral("Fault Message"));
    QCOMPARE(ui.faultline1->text(), QStringLiteral("Loco 31005: main transformer oil warm"));
    QCOMPARE(ui.faultline2->text(), QStringLiteral("Reduce tractive effort"));
    QCOMPARE(ui.faultline3->text(), QStringLiteral("Watch the oil temperature"));
    QVERIFY(runUntil([&] { return reported() == 20101; }));

    // One record, though the request stands on many ticks.
    vehicle.step(1000);
    QVERIFY(busthreadwaits::settle()); // the display has read the request again
    f.tick(5);
    QVector<faulthistory::Record> records = faulthistory::recordsFor(QStringLiteral("1"), QStringLiteral("ALL"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].subsystem, QStringLiteral("SS01"));
    QCOMPARE(records[0].faultCode, QStringLiteral("F0101P2"));
    QCOMPARE(records[0].time, platform::now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));

    // Home, then the subsystem grid of locomotive 1: the tick paints the
    // main power cell in the fault colour.
    QTest::mouseClick(ui.home, Qt::LeftButton);
    QVERIFY(!ui.Gfault->isVisible());
    loco_subsys = 1;
    emit ui.homesub_table->cellClicked(0, 0);
    QVERIFY(ui.t_subsystem->isVisible());
    const QColor faultColour(subsystems::statusLook(2).background);
    QVERIFY(runUntil([&] {
        const QTableWidgetItem *cell = ui.t_subsystem->item(0, 0);
        return cell && cell->background().color() == faultColour;
    }));
    QVERIFY(ui.t_subsystem->item(0, 0)->text().contains(subsystems::name(1)));
    // The grid is reported as locomotive 1's (the message button keeps the
    // fault's number while it is on show).
    QCOMPARE(reported(), ui.fault_button->isVisible() ? 20101 : 11);

    // The cell's fault list shows the record.
    emit ui.t_subsystem->cellClicked(0, 0);
    QVERIFY(ui.t_browseloco->isVisible());
    QCOMPARE(ui.t_browseloco->rowCount(), 1);
    QCOMPARE(ui.t_browseloco->item(0, 2)->text(), QStringLiteral("F0101P2"));
    QTest::mouseClick(ui.subsys_back, Qt::LeftButton);
    QVERIFY(ui.t_subsystem->isVisible());
    // A cell without a record opens no list: the message box says so.
    emit ui.t_subsystem->cellClicked(0, 1);
    QVERIFY(!ui.t_browseloco->isVisible());
    QVERIFY(ui.Gmessage->isVisible());

    // The information request: its pop-up, its number reported, no history.
    QVERIFY(vehicle.append(QStringLiteral("%1 info 1").arg(vehicle.elapsedMs())));
    QVERIFY(runUntil([&] { return ui.Ginfo->isVisible(); }));
    QCOMPARE(ui.infoline1->text(), QStringLiteral("Neutral section ahead"));
    QCOMPARE(ui.infoline2->text(), QStringLiteral("Open the breaker"));
    QVERIFY(runUntil([&] { return reported() == 90; }));
    QCOMPARE(faulthistory::recordsFor(QStringLiteral("1"), QStringLiteral("ALL")).size(), 1);

    // The clear request takes both messages away.
    QVERIFY(vehicle.append(QStringLiteral("%1 clear").arg(vehicle.elapsedMs())));
    QVERIFY(runUntil([&] { return !ui.Ginfo->isVisible() && !ui.info_button->isVisible(); }));
    QVERIFY(!ui.fault_button->isVisible());
    QCOMPARE(fault_flag, 0);
    emulator.stop();
}

void TestVcuMessagesLive::simulationSummaryShowsTheSpeed()
{
    // Message 99 sums up the vehicle's values as the display decoded them:
    // the speed among them, beside the catenary voltage.
    ShellFixture f(1);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    ScriptedVehicle vehicle(emulator);
    QVERIFY(vehicle.load(QStringLiteral("0 catenary 25.0\n"
                                        "0 speed 57 57 100\n"
                                        "1000 fault 99\n")));
    vehicle.publish();
    f.open();
    Ui_MainWindow &ui = f.ui();
    QVERIFY(runVehicleUntil(vehicle, [&] { return ui.Gfault->isVisible(); }));
    QCOMPARE(ui.faulttext3->text(), QStringLiteral("Information Message"));
    QCOMPARE(ui.faultline2->text().section(QStringLiteral("    "), 0, 0), QStringLiteral("UPRIM: 25.0 KV"));
    QCOMPARE(ui.faultline3->text().section(QStringLiteral("   "), 0, 0), QStringLiteral("VACT:  57 KPH"));
    emulator.stop();
}

QTEST_MAIN(TestVcuMessagesLive)
#include "test_vcu_messages_live.moc"
