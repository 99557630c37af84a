// The motor converter page on a started window: the command byte of the
// picks (reversed wheels included), the active-cab rule, the hand-over of
// the command with its pending flag, discard, the reset of locked
// converters, and the status rows; and the command's way from the page
// through the running bus thread to the emulated bus.

#include "shell/shell_fixture.h"

#include "screens/process/process_screen.h"
#include "screens/screen_list.h"
#include "shell/access_codes.h"
#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"

#include <QTableWidget>

class TestMotorConverterPage : public QObject {
    Q_OBJECT

private slots:
    void commandByte_data();
    void commandByte();
    void activeCabRule_data();
    void activeCabRule();
    void applyDiscardAndReset();
    void statusRows();
    void commandReachesTheBusThroughTheBusThread();
};

using Picks = std::array<int, 6>;
Q_DECLARE_METATYPE(Picks)

void TestMotorConverterPage::commandByte_data()
{
    QTest::addColumn<Picks>("picks"); // 0 none, 1 disable, 2 enable
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<int>("byte");
    QTest::newRow("disable 1 and 3, enable 2") << Picks{1, 2, 1, 0, 0, 0} << false << 0x16;
    QTest::newRow("disable 4") << Picks{0, 0, 0, 1, 0, 0} << false << 0x22;
    QTest::newRow("disable 4 reversed") << Picks{0, 0, 0, 1, 0, 0} << true << 0x82;
    QTest::newRow("disable 6 reversed") << Picks{0, 0, 0, 0, 0, 1} << true << 0x22;
    QTest::newRow("enable 5 alone") << Picks{0, 0, 0, 0, 2, 0} << false << 0x02;
    QTest::newRow("disable all") << Picks{1, 1, 1, 1, 1, 1} << false << 0xFE;
    QTest::newRow("no pick") << Picks{} << false << 0;
}

void TestMotorConverterPage::commandByte()
{
    QFETCH(Picks, picks);
    QFETCH(bool, reverse);
    QFETCH(int, byte);
    QCOMPARE(MotorConverterPage::commandByte(picks, reverse), byte);
}

void TestMotorConverterPage::activeCabRule_data()
{
    QTest::addColumn<int>("select");
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("controls");
    QTest::newRow("DDU1, cab 1 active") << 3 << 1 << true;
    QTest::newRow("DDU1, cab 2 active") << 3 << 2 << false;
    QTest::newRow("DDU2, cab 2 active") << 4 << 2 << true;
    QTest::newRow("DDU2, cab 1 active") << 4 << 1 << false;
    QTest::newRow("no cab data, no cab chosen") << 0 << 3 << true;
    QTest::newRow("nothing received") << 3 << 0 << false;
}

void TestMotorConverterPage::activeCabRule()
{
    QFETCH(int, select);
    QFETCH(int, active);
    QFETCH(bool, controls);
    ShellFixture f(0);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    DDU_Select = select;
    guiImage().MVB_Loco1_Cab_Active = active;
    clickNamed(w, "motorconv");
    QCOMPARE(screen_id, 10);
    QVERIFY(ui.Gmotorconv->isVisible());
    QCOMPARE(ui.applychng->isVisible(), controls);
    QCOMPARE(ui.disable6->isVisible(), controls);
    QCOMPARE(ui.loco_img->isVisible(), controls);
    QCOMPARE(ui.t_motorconv->isColumnHidden(3), !controls);
    QCOMPARE(ui.t_motorconv->geometry(), controls ? QRect(20, 62, 755, 357) : QRect(20, 107, 755, 357));
    QCOMPARE(ui.t_motorconv->item(0, 3)->text(),
             controls ? QStringLiteral("Click to change status") : QString());
}

void TestMotorConverterPage::applyDiscardAndReset()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    guiImage().MVB_Loco1_Cab_Active = 1;
    clickNamed(w, "motorconv");

    // Apply with no pick: the error box, no command.
    clickNamed(w, "applychng");
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Select Any Motor"));
    QCOMPARE(DDU_Motor_Cut_OFF.load(), 0);
    clickNamed(w, "ok");

    // One store carries the byte and its pending flag.
    clickNamed(w, "disable1");
    QCOMPARE(ui.disable1->text(), QStringLiteral("[ Disabled ]"));
    clickNamed(w, "applychng");
    QCOMPARE(DDU_Motor_Cut_OFF.load() & 0x1FF, kMotorCutOffPending | 0x06);
    QCOMPARE(ui.disable1->text(), QStringLiteral("Disable")); // the buttons are reset
    DDU_Motor_Cut_OFF = 0; // the bus thread's hold ended

    // Picks survive leaving the page and Apply: the same byte again.
    clickNamed(w, "node");
    clickNamed(w, "motorconv");
    clickNamed(w, "applychng");
    QCOMPARE(DDU_Motor_Cut_OFF.load() & 0xFF, 0x06);
    DDU_Motor_Cut_OFF = 0;

    // Discard drops only the picks made since the buttons were reset.
    clickNamed(w, "disable2");
    clickNamed(w, "node");
    clickNamed(w, "motorconv");
    clickNamed(w, "enable3");
    clickNamed(w, "discardchng");
    QCOMPARE(w.screens().process().motorConverter().picks(), (Picks{1, 1, 0, 0, 0, 0}));

    // Reset of locked converters with the access unlocked: byte 1, picks cleared.
    access_codes::unlockMaintenance(access_codes::Code::Second);
    clickNamed(w, "resetlocked");
    QCOMPARE(DDU_Motor_Cut_OFF.load() & 0x1FF, kMotorCutOffPending | 0x01);
    QCOMPARE(w.screens().process().motorConverter().picks(), Picks{});
    QVERIFY(!ui.Gpassword->isVisible());
    DDU_Motor_Cut_OFF = 0;

    // Locked: the password pad asks first; the right code hands over to the page.
    DDU_Maintenance_Password_lock = true;
    clickNamed(w, "resetlocked");
    QVERIFY(ui.Gpassword->isVisible());
    QCOMPARE(PasswordPad_Stage, 5);
    QCOMPARE(DDU_Motor_Cut_OFF.load(), 0);
    w.PasswordPad_Operation_Stage(QStringLiteral("7385")); // the second code's default
    QVERIFY(!ui.Gpassword->isVisible());
    QCOMPARE(DDU_Motor_Cut_OFF.load() & 0xFF, 0x01);
}

void TestMotorConverterPage::statusRows()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    const struct {
        int locked, disabled;
        const char *text, *picture;
    } rows[] = {
        {1, 1, "Locked & Disabled", "simulation.png"}, {1, 0, "Locked & Enabled", "red.png"},
        {0, 0, "Enabled", "green.png"},                {0, 1, "Disabled", "green.png"},
        {2, 2, "-", "ledsmall_nomvb.png"},             {2, 2, "-", "ledsmall_nomvb.png"},
    };
    for (int i = 0; i < 6; ++i) {
        guiImage().MVB_Motor_Converter_Status[size_t(3 * i)] = rows[i].locked;
        guiImage().MVB_Motor_Converter_Status[size_t(3 * i + 1)] = rows[i].disabled;
    }
    clickNamed(w, "motorconv");
    for (int i = 0; i < 6; ++i)
        QCOMPARE(ui.t_motorconv->item(i + 1, 2)->text(), QLatin1String(rows[i].text));
    QCOMPARE(ui.motoconv_led2->pixmap().cacheKey(), pictures().picture("red.png").cacheKey());
    QCOMPARE(ui.motoconv_led6->pixmap().cacheKey(), pictures().picture("ledsmall_nomvb.png").cacheKey());
    // An unknown pair keeps the row as it was; the tick refreshes the page
    // and reports it as unnumbered.
    guiImage().MVB_Motor_Converter_Status[0] = 5;
    w.screens().process().motorConverter().refresh();
    QCOMPARE(ui.t_motorconv->item(1, 2)->text(), QStringLiteral("Locked & Disabled"));
    clickNamed(w, "process"); // leaves the home area
    clickNamed(w, "motorconv");
    f.tick();
    QCOMPARE(DDU_Current_Screen_NO.load(), 9999);
}

void TestMotorConverterPage::commandReachesTheBusThroughTheBusThread()
{
    // The page (GUI thread) hands the command over while the bus thread
    // cycles on the emulated controller: it is sent in port 3520, then
    // cleared once held, and a command given during another's hold is sent
    // after it. Also run under ThreadSanitizer (DDU_SANITIZERS=thread).
    ShellFixture f(1);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    ScriptedVehicle vehicle(emulator);
    QVERIFY(vehicle.load(QStringLiteral("0 cab 1\n")));
    vehicle.publish();
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    // A bound, not a timing: the bring-up takes some 16 s under ThreadSanitizer.
    QTRY_VERIFY_WITH_TIMEOUT(MVB_HW_Enable.load() == 0, 60000);
    const auto sentByte = [&] {
        const QVector<quint16> words = emulator.sourceWords(3520);
        return words.isEmpty() ? -1 : int(words[0] & 0xFF);
    };
    // A command is sent for a few cycles only: it is looked for among every
    // value the display wrote, so a late look still finds it.
    emulator.setTraceEnabled(true);
    const auto sentInOrder = [&](std::initializer_list<int> commands) {
        auto next = commands.begin();
        for (const quint16 word : emulator.tracedFirstWords(3520))
            if (next != commands.end() && int(word & 0xFF) == *next)
                ++next;
        return next == commands.end();
    };
    QVERIFY(runVehicleUntil(vehicle, [&] { return guiImage().MVB_Loco1_Cab_Active == 1 && sentByte() == 0; }));

    w.navigation().we_are_in_home = 0;
    clickNamed(w, "motorconv");
    QVERIFY(ui.applychng->isVisible());
    emulator.clearTrace();
    clickNamed(w, "disable1");
    clickNamed(w, "applychng");
    QVERIFY(runVehicleUntil(vehicle, [&] { return sentInOrder({0x06}); }));
    QVERIFY(runVehicleUntil(vehicle, [&] { return DDU_Motor_Cut_OFF.load() == 0 && sentByte() == 0; }));

    // Two commands one after the other: the second follows the first.
    emulator.clearTrace();
    clickNamed(w, "disable1");
    clickNamed(w, "applychng");
    QVERIFY(runVehicleUntil(vehicle, [&] { return sentInOrder({0x06}); }));
    access_codes::unlockMaintenance(access_codes::Code::Second);
    clickNamed(w, "resetlocked");
    QVERIFY(runVehicleUntil(vehicle, [&] { return sentInOrder({0x06, 0x01}); }));
    QVERIFY(runVehicleUntil(vehicle, [&] { return DDU_Motor_Cut_OFF.load() == 0 && sentByte() == 0; }));
    emulator.stop();
}

QTEST_MAIN(TestMotorConverterPage)
#include "test_motor_converter_page.moc"
