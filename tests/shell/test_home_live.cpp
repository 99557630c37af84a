// The home page fed by the real bus thread: the MVB driver on the
// controller emulator's pseudo-terminal, the scripted vehicle sending its
// ports. Values arrive on the page, follow the vehicle, and turn to the
// stale rendering once the vehicle's units fall silent for more than 10 s.

#include "shell_fixture.h"

#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"

#include <QLCDNumber>

class TestHomeLive : public QObject {
    Q_OBJECT

private slots:
    void liveValuesThenStale();
};

void TestHomeLive::liveValuesThenStale()
{
    ShellFixture f(1);
    MvbEmulator emulator; // bus time advanced by the vehicle
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    ScriptedVehicle vehicle(emulator);
    QVERIFY(vehicle.load(QStringLiteral("0 loco 31005 31006\n"
                                        "0 catenary 25.0\n"
                                        "0 battery 110.0\n"
                                        "0 brake_pipe 5.0\n"
                                        "0 reservoir high\n"
                                        "0 panto up\n"
                                        "0 breaker closed\n"
                                        "0 direction forward\n"
                                        "0 speed 0 80 20000\n")));
    vehicle.publish();
    f.open();
    QTRY_COMPARE_WITH_TIMEOUT(MVB_HW_Enable.load(), 0, 60000);

    const auto runUntil = [&](auto done) { return runVehicleUntil(vehicle, done); };
    Ui_MainWindow &ui = f.ui();
    QVERIFY(runUntil([&] { return ui.l1_locono->text() == QLatin1String("31005"); }));
    QVERIFY(runUntil([&] { return ui.uprim_val->value() == 25.0 && ui.vbat->value() == 110.0; }));
    QCOMPARE(ui.uprim_val->styleSheet(), QStringLiteral("color: rgb(0,120,8);"));
    QCOMPARE(ui.mr_sign->text(), QStringLiteral(">"));
    QCOMPARE(ui.panto->pixmap().cacheKey(), pictures().picture("panto_upgreen.png").cacheKey());
    QCOMPARE(ui.gaugeWidget_4->threshold(), 100.0); // 31005
    // The speed ramp reaches the gauge.
    QVERIFY(runUntil([&] { return ui.gaugeWidget_4->value() >= 10; }));

    // Every unit falls silent: after 10 s of bus time the ports are stale.
    for (const QString &unit : ScriptedVehicle::units())
        QVERIFY(vehicle.append(QStringLiteral("%1 stop %2").arg(vehicle.elapsedMs()).arg(unit)));
    vehicle.step(0);
    vehicle.step(11000);
    QVERIFY(runUntil([&] { return ui.uprim_val->styleSheet() == QLatin1String("color: #595959;"); }));
    QVERIFY(runUntil([&] { return ui.vbat->styleSheet() == QLatin1String("color: #595959;"); }));
    QCOMPARE(ui.panto->pixmap().cacheKey(), pictures().picture("panto_nomvb.png").cacheKey());
    QVERIFY(ui.mr_sign->text().isEmpty());
    emulator.stop();
}

QTEST_MAIN(TestHomeLive)
#include "test_home_live.moc"
