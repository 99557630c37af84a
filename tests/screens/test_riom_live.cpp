// The RIOM pages fed by the real bus thread: the MVB driver on the
// controller emulator's pseudo-terminal and the scripted vehicle sending
// the modules' telegrams. An open I/O page shows the module's moving inputs
// and values; a stopped module turns the page to no data; the version page
// fills with the module's versions.

#include "riom_fixture.h"

#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"

#include <QSet>
#include <QTableWidget>

class TestRiomLive : public QObject {
    Q_OBJECT

private slots:
    void ioPageFollowsTheModuleThenNoData();
    void versionPageFillsThenStale();
};

namespace {

struct Live {
    ShellFixture f{1};
    MvbEmulator emulator;
    std::unique_ptr<ScriptedVehicle> vehicle;
    std::unique_ptr<RiomScreens> riom;

    bool start()
    {
        if (!emulator.start())
            return false;
        qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
        vehicle = std::make_unique<ScriptedVehicle>(emulator);
        if (!vehicle->load(QStringLiteral("0 cab 1\n0 panto up\n")))
            return false;
        vehicle->publish();
        MainWindow &w = f.open();
        riom = std::make_unique<RiomScreens>(
            f.ui(), RiomShellHooks{[&w] { w.grpbox_setvisible(); }, [&w] { w.maint_change_buttoncolor(); }, {}});
        return true;
    }
    ~Live()
    {
        riom.reset();
        emulator.stop();
    }

    // Runs the vehicle, the display's event loop and the page's refresh (as
    // the tick will) until `done`.
    template <typename Done> bool runUntil(Done done, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            vehicle->step(100);
            QTest::qWait(20);
            riom->refreshIoPage();
            riom->refreshVersionPage();
        }
        return done();
    }
    void stop(const char *unit)
    {
        vehicle->append(QStringLiteral("%1 stop %2").arg(vehicle->elapsedMs()).arg(QLatin1String(unit)));
        vehicle->step(0);
        vehicle->step(11000);
    }
    QLabel *label(const QString &name) { return f.window->findChild<QLabel *>(name); }
};

} // namespace

void TestRiomLive::ioPageFollowsTheModuleThenNoData()
{
    Live live;
    QVERIFY(live.start());
    live.riom->open(2); // RIOM 2A
    // The analog input l2 is a steady 1000 counts: 5.0 V.
    QVERIFY(live.runUntil([&] { return live.label("riomi58_txt")->text() == QLatin1String("5.0 V"); }));
    QCOMPARE(live.label("riomi59_txt")->text(), QStringLiteral("-10.0 mA"));
    QCOMPARE(lampColour(live.label("riom01_status")), QStringLiteral("green"));
    QCOMPARE(lampColour(live.label("sourceA_status3")), QStringLiteral("green"));
    QCOMPARE(lampColour(live.label("riomii41_status")), QStringLiteral("yellow")); // pantograph up
    // The card 1 outputs walk: several different channels light up in turn,
    // and the module's life-sign pair changes sides.
    QSet<int> lit;
    QSet<QString> leftLamp;
    QVERIFY(live.runUntil([&] {
        for (int c = 1; c <= 8; ++c)
            if (lampColour(live.label(QStringLiteral("riom1%1_status").arg(c))) == QLatin1String("yellow"))
                lit.insert(c);
        leftLamp.insert(lampColour(live.label("sourceC_status1")));
        return lit.size() >= 3 && leftLamp.size() == 2;
    }));
    // Another module's set was never written.
    QVERIFY(guiImage().RIOM_INFO_34_Volt_Curnt_Status_String1[0].isEmpty());

    live.stop("riom2a");
    QVERIFY(live.runUntil([&] { return live.label("riomi58_txt")->text() == QLatin1String("????"); }));
    QVERIFY(live.runUntil([&] { return lampColour(live.label("riom01_status")) == QLatin1String("nomvb"); }));
    QCOMPARE(live.label("riom57_txt")->text(), QStringLiteral("????"));
    QCOMPARE(lampColour(live.label("riom11_status")), QStringLiteral("nomvb"));
    QCOMPARE(lampColour(live.label("sourceA_status2")), QStringLiteral("red"));
    QCOMPARE(lampColour(live.label("sourceA_status1")), QStringLiteral("RIOMS"));
}

void TestRiomLive::versionPageFillsThenStale()
{
    Live live;
    QVERIFY(live.start());
    live.riom->open(1);
    live.riom->open(6); // RIOM 1B's versions
    QTableWidget *t = live.f.ui().t_riominfo;
    QVERIFY(live.runUntil([&] {
        for (int r = 1; r <= 8; ++r)
            if (t->item(r, 1)->text() != QStringLiteral("1.%1.12").arg(r - 1))
                return false;
        return true;
    }));
    QCOMPARE(t->item(1, 4)->text(), QStringLiteral("3.1.0"));
    QCOMPARE(t->item(8, 4)->text(), QStringLiteral("-"));
    QCOMPARE(t->item(8, 3)->text(), QStringLiteral("2.0.8"));

    live.stop("riom1b");
    QVERIFY(live.runUntil([&] { return t->item(5, 2)->text() == QLatin1String("????"); }));
    QCOMPARE(lampColour(live.f.ui().riominfo_status2), QStringLiteral("red"));
}

QTEST_MAIN(TestRiomLive)
#include "test_riom_live.moc"
