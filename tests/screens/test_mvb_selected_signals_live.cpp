// The selected-signal display fed by the real bus thread: the MVB driver on
// the controller emulator's pseudo-terminal, the scripted vehicle sending
// its ports. Variables chosen in the browser (loaded from the sample tree's
// ProcessVariables.xml) show the vehicle's values, follow them when they
// change, and turn to "????" when their unit falls silent.

#include "mvb_variables_fixture.h"

#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"

class TestMvbSelectedSignalsLive : public QObject {
    Q_OBJECT

private slots:
    void valuesFollowTheVehicle();
};

void TestMvbSelectedSignalsLive::valuesFollowTheVehicle()
{
    VariablesFixture v(1);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    ScriptedVehicle vehicle(emulator);
    QVERIFY(vehicle.load(QStringLiteral("0 speed 50 50 0\n0 breaker open\n0 battery 100\n")));
    vehicle.publish();
    v.f.open();
    QTRY_COMPARE_WITH_TIMEOUT(MVB_HW_Enable.load(), 0, 60000);
    QVERIFY(v.openBrowser());

    // Rows of the sample list: 10 ICP1_UBattery, 12 ICP1_Speed (ANALOG),
    // 17 RIOM1A_Breaker_Closed (BIT), 26 a port nobody sends.
    v.tickRows({12, 17, 10, 26});
    clickNamed(*v.f.window, "mvbvar_display");
    QVERIFY(v.ui().Gmaint_mvbvarsel->isVisible());
    QCOMPARE(v.displayCell(1, 0), QStringLiteral(" ICP1_TRAC  ICP1_Speed"));

    const auto runUntil = [&](auto done) { return runVehicleUntil(vehicle, done); };
    QVERIFY(runUntil([&] { return v.displayCell(1, 1) == QLatin1String("50.00 %"); }));
    QCOMPARE(v.displayCell(0, 1), QStringLiteral("100.00 %"));
    QCOMPARE(v.displayCell(2, 1), QStringLiteral("0"));
    QCOMPARE(v.displayCell(3, 1), QStringLiteral("????"));

    // The vehicle changes: the page follows.
    QVERIFY(vehicle.append(QStringLiteral("%1 speed 75 75 0\n%1 breaker closed").arg(vehicle.elapsedMs())));
    QVERIFY(runUntil([&] { return v.displayCell(1, 1) == QLatin1String("75.00 %"); }));
    QVERIFY(runUntil([&] { return v.displayCell(2, 1) == QLatin1String("1"); }));

    // The ICP falls silent: after 10 s of bus time its values are "????".
    // Each of its ports goes stale on its own bus pass, so the test waits
    // for both before it compares.
    QVERIFY(vehicle.append(QStringLiteral("%1 stop icp1").arg(vehicle.elapsedMs())));
    vehicle.step(0);
    vehicle.step(11000);
    const QString stale = QStringLiteral("????");
    QVERIFY(runUntil([&] { return v.displayCell(1, 1) == stale && v.displayCell(0, 1) == stale; }));
    QCOMPARE(v.displayCell(1, 1), stale);
    QCOMPARE(v.displayCell(0, 1), stale);
    QCOMPARE(v.displayCell(2, 1), QStringLiteral("1")); // the RIOM still sends

    // Leaving the page stops the bus thread's view.
    clickNamed(*v.f.window, "mvbtelegram");
    QCOMPARE(Micview_Start.load(), 0);
    emulator.stop();
}

QTEST_MAIN(TestMvbSelectedSignalsLive)
#include "test_mvb_selected_signals_live.moc"
