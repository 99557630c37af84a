// The RIOM pages fed by the real bus thread: the MVB driver on the
// controller emulator's pseudo-terminal and the scripted vehicle sending
// the modules' telegrams, refreshed by the window's own tick. An open I/O
// page shows the module's moving inputs and values; a stopped module turns
// the page to no data; the version page fills with the module's versions.
// End to end, the bezel keys (the keypad double on a second terminal) open
// the maintenance area with its code and a RIOM page through the menus.

#include "riom_fixture.h"

#include "bus/process_image.h"
#include "shell/keypad_delivery.h"
#include "support/animated_clicks.h"
#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"

#include <QSet>
#include <QTableWidget>

#include <algorithm>

class TestRiomLive : public QObject {
    Q_OBJECT

private slots:
    void ioPageFollowsTheModuleThenNoData();
    void versionPageFillsThenStale();
    void keysOpenTheIoPageWhichTurnsToNoData();
};

namespace {

// Module 2A's own telegram, whose life sign the I/O page's own pair shows.
constexpr quint16 kRiom2aOwnPort = 1160;

struct Live {
    ShellFixture f{1};
    MvbEmulator emulator;
    std::unique_ptr<ScriptedVehicle> vehicle;
    KeypadDouble keypad;
    RiomScreens *riom = nullptr;
    qint64 keyBytes = 0;

    bool start()
    {
        if (!emulator.start() || !keypad.start())
            return false;
        qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
        qputenv("DDU_KEYPAD_TTY", keypad.devicePath().toLocal8Bit());
        // A page blinks a life sign only while consecutive refreshes each
        // find it changed by a new bus pass, so module 2A counts its own at
        // every read, as a module that sends faster than the display reads
        // it. The vehicle's steps, two passes apart at least, leave a pass
        // between them that finds it unchanged; with the passes slower than
        // the tick (a loaded machine) every refresh saw such a pass, and the
        // blink never moved.
        emulator.countLifeSignAtEveryRead(kRiom2aOwnPort);
        vehicle = std::make_unique<ScriptedVehicle>(emulator);
        if (!vehicle->load(QStringLiteral("0 cab 1\n0 panto up\n")))
            return false;
        vehicle->publish();
        riom = &f.open().screens().riom().pages();
        return true;
    }
    ~Live()
    {
        // The bus thread first: once the emulator's pseudo-terminal is
        // closed its number may go to another test's, which the thread's
        // retries would then open and drain.
        stopWorkerThreads();
        qunsetenv("DDU_KEYPAD_TTY");
        emulator.stop();
    }

    // The maintenance area open, as its access leaves it.
    void enterMaintenance()
    {
        f.window->navigation().we_are_in_home = 0;
        f.window->maintenance();
    }

    // Runs the vehicle and the display's event loop, whose tick refreshes
    // the page, until `done`. Each step of the vehicle waits for two more
    // images of the bus thread, so a whole cycle reads what it sent: as on
    // the bus, where a port comes at its period, far slower than the display
    // reads it, no port changes twice during one read of it. (A vehicle that
    // outran a loaded display could rewrite the page being read, and a
    // telegram read in batches would mix two of them.)
    template <typename Done> bool runUntil(Done done, int ms = 60000)
    {
        QDeadlineTimer deadline(testsupport::scaledMs(ms));
        while (!done() && !deadline.hasExpired()) {
            vehicle->step(100);
            const quint64 read = publishedImageCount() + 2;
            const int left = int(std::max<qint64>(0, deadline.remainingTime()));
            // A bus thread that does not serve two images before the deadline
            // ends the run: the check of `done` below tells the test.
            if (!QTest::qWaitFor([&] { return publishedImageCount() >= read; }, left))
                break;
            QTest::qWait(20);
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

    // Sends one key frame and waits until the tick has parsed it.
    bool key(const char *code) { return deliverKeys(keypad, *f.window, keyBytes, KeypadDouble::frame(code)); }
    // `n` times the same key.
    bool keys(const char *code, int n)
    {
        for (int i = 0; i < n; ++i)
            if (!key(code))
                return false;
        return true;
    }
};

// Key codes of the bezel keypad.
const char kReturn[] = "05";
const char kUp[] = "06";
const char kDown[] = "07";
const char kEnter[] = "08";

} // namespace

void TestRiomLive::ioPageFollowsTheModuleThenNoData()
{
    Live live;
    QVERIFY(live.start());
    live.enterMaintenance();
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

    // Each telegram of the module goes stale on its own (source A's may
    // still bring a last changed life sign after the module's own has gone),
    // so the page is awaited in its final state; the comparisons then name
    // what did not get there.
    live.stop("riom2a");
    const auto noData = [&] {
        return live.label("riomi58_txt")->text() == QLatin1String("????")
            && live.label("riom57_txt")->text() == QLatin1String("????")
            && lampColour(live.label("riom01_status")) == QLatin1String("nomvb")
            && lampColour(live.label("riom11_status")) == QLatin1String("nomvb")
            && lampColour(live.label("sourceA_status2")) == QLatin1String("red")
            && lampColour(live.label("sourceA_status1")) == QLatin1String("RIOMS");
    };
    live.runUntil(noData);
    QCOMPARE(live.label("riomi58_txt")->text(), QStringLiteral("????"));
    QCOMPARE(live.label("riom57_txt")->text(), QStringLiteral("????"));
    QCOMPARE(lampColour(live.label("riom01_status")), QStringLiteral("nomvb"));
    QCOMPARE(lampColour(live.label("riom11_status")), QStringLiteral("nomvb"));
    QCOMPARE(lampColour(live.label("sourceA_status2")), QStringLiteral("red"));
    QCOMPARE(lampColour(live.label("sourceA_status1")), QStringLiteral("RIOMS"));
}

void TestRiomLive::versionPageFillsThenStale()
{
    Live live;
    QVERIFY(live.start());
    live.enterMaintenance();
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

void TestRiomLive::keysOpenTheIoPageWhichTurnsToNoData()
{
    Live live;
    QVERIFY(live.start());
    Ui_MainWindow &ui = live.f.ui();
    QVERIFY(ui.home->isVisible());

    // Home row: up to Maintenance, Enter; the pad asks for the first code.
    QVERIFY(live.key(kUp));
    QVERIFY(live.key(kEnter));
    QTRY_VERIFY(ui.Gpassword->isVisible());
    // Each digit: down to its key (b_key1 .. b_key9 at 1 .. 9, b_key0 at 10),
    // Enter; the cursor goes back to rest. Then up to OK and Enter.
    for (int digit : {5, 0, 6, 2}) {
        QVERIFY(live.keys(kDown, digit == 0 ? 10 : digit));
        QVERIFY(live.key(kEnter));
        QTRY_VERIFY(animatedclicks::allReleased(*live.f.window));
    }
    QVERIFY(live.key(kUp));
    QVERIFY(live.key(kEnter));
    QTRY_VERIFY(ui.Gmaint_ddudisp->isVisible());

    // Maintenance menu from its DDU display entry: down five to VCU, which
    // opens RIOM 1A's I/O page with the cursor on its own button.
    QVERIFY(live.key(kReturn));
    QVERIFY(live.keys(kDown, 5));
    QCOMPARE(ui.vcu->styleSheet(), Key_submenu_border_Style);
    QVERIFY(live.key(kEnter));
    QTRY_COMPARE(screen_id, 35);
    QVERIFY(ui.Gmaint_riom_io->isVisible());
    QCOMPARE(ui.riomio_header->text(), QStringLiteral("VCU RIOM 1A I/O"));
    QCOMPARE(ui.riom1aio->styleSheet(), Key_submenu_select_border_Style);

    // VCU menu: down four to RIOM 2A's I/O page.
    QVERIFY(live.keys(kDown, 4));
    QVERIFY(live.key(kEnter));
    QTRY_COMPARE(riom_io_select.load(), 2);
    QCOMPARE(screen_id, 36);
    QCOMPARE(ui.riomio_header->text(), QStringLiteral("VCU RIOM 2A I/O"));

    // The tick shows the scripted module: analog input l2 a steady 5.0 V,
    // the pantograph input lit, card 1 communicating, its life sign moving.
    QVERIFY(live.runUntil([&] { return live.label("riomi58_txt")->text() == QLatin1String("5.0 V"); }));
    QCOMPARE(lampColour(live.label("riomii41_status")), QStringLiteral("yellow"));
    QCOMPARE(lampColour(live.label("riom01_status")), QStringLiteral("green"));
    QSet<QString> leftLamp;
    QVERIFY(live.runUntil([&] {
        leftLamp.insert(lampColour(live.label("sourceC_status1")));
        return leftLamp.size() == 2;
    }));

    // The module stops: the page turns to no data and its life sign rests.
    live.stop("riom2a");
    QVERIFY(live.runUntil([&] { return live.label("riomi58_txt")->text() == QLatin1String("????"); }));
    QVERIFY(live.runUntil([&] { return lampColour(live.label("riom01_status")) == QLatin1String("nomvb"); }));
    QCOMPARE(lampColour(live.label("riomii41_status")), QStringLiteral("nomvb"));
    QCOMPARE(lampColour(live.label("sourceC_status2")), QStringLiteral("red"));
    QCOMPARE(lampColour(live.label("sourceC_status1")), QStringLiteral("RIOMS"));

    // Down one to its version page, which shows the silent module's
    // versions as no data.
    QVERIFY(live.key(kDown));
    QVERIFY(live.key(kEnter));
    QTRY_COMPARE(riom_io_select.load(), 7);
    QVERIFY(ui.Gmaint_riom_info->isVisible());
    QVERIFY(live.runUntil([&] { return ui.t_riominfo->item(1, 1)->text() == QLatin1String("????"); }));
    QCOMPARE(lampColour(ui.riominfo_status2), QStringLiteral("red"));
}

QTEST_MAIN(TestRiomLive)
#include "test_riom_live.moc"
