// The bezel keys end to end: the keypad double on a pseudo-terminal plays
// the controller, the display opens it as its keypad link, and the real
// refresh tick parses the frames and runs the key navigation. Frames arrive
// whole, split over writes and with garbage around them.

#include "keypad_delivery.h"
#include "shell_fixture.h"

#include "support/promise_time.h"

class KeypadRig {
public:
    explicit KeypadRig(int cab)
        : f(cab)
    {
        if (!controller.start())
            qFatal("keypad double: %s", qPrintable(controller.error()));
        qputenv("DDU_KEYPAD_TTY", controller.devicePath().toLocal8Bit());
        w = &f.open();
        for (QAbstractButton *button : w->findChildren<QAbstractButton *>()) {
            QObject::connect(button, &QAbstractButton::pressed, button,
                             [this, button] { pressed << button->objectName(); });
        }
    }
    ~KeypadRig() { qunsetenv("DDU_KEYPAD_TTY"); }

    Ui_MainWindow &ui() { return *w->form(); }
    Navigation &nav() { return w->navigation(); }

    // Sends `bytes` and waits until the refresh tick has parsed them all.
    bool deliver(const QByteArray &bytes) { return deliverKeys(controller, *w, sent, bytes); }
    bool key(const char *code) { return deliver(KeypadDouble::frame(code)); }

    KeypadDouble controller;
    ShellFixture f;
    MainWindow *w = nullptr;
    qint64 sent = 0;
    QStringList pressed;
};

class TestKeypadEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void cabAnswerThenHomeRowPopupAndPage();
    void cabAnswerSetsTheRole_data();
    void cabAnswerSetsTheRole();
    void keysWorkAfterTheCabIsChosenOnThePopup();
    void popupWorkedWithKeys();
    void missedCabRequestIsRepeated();
};

void TestKeypadEndToEnd::cabAnswerThenHomeRowPopupAndPage()
{
    KeypadRig rig(0);
    Ui_MainWindow &ui = rig.ui();
    // The display asks for its cab as it starts.
    QVERIFY(rig.controller.waitForReceived("$,CAB,#"));
    QCOMPARE(rig.controller.received(), QByteArray("$,CAB,#"));
    QVERIFY(ui.Gselectedcab_active->isVisible());

    // Keys work the pop-up while the cab is still asked for; the cursor
    // moves over the four cab buttons and nothing is chosen without Enter.
    QVERIFY(rig.key("07"));
    QTRY_COMPARE(rig.nav().key_press_count, 1);
    QCOMPARE(ui.Cab2A->styleSheet(), Key_menu_border_Style);
    QVERIFY(rig.key("06"));
    QTRY_COMPARE(rig.nav().key_press_count, 0);
    QVERIFY(ui.Gselectedcab_active->isVisible());
    QCOMPARE(DDU_Key_Home.load(), 0);
    QCOMPARE(DDU_Select.load(), 0);

    // The answer, split over writes and behind garbage, closes the pop-up and
    // the tick sets the role.
    QVERIFY(rig.deliver(QByteArray("\x07\xff,07,#zz") + "$,"));
    QVERIFY(rig.deliver("1"));
    QVERIFY(rig.deliver("B,#\r\n"));
    QVERIFY(!ui.Gselectedcab_active->isVisible());
    QVERIFY(!ui.Gpassword_blur->isVisible());
    QTRY_COMPARE(DDU_Select.load(), 3);
    QCOMPARE(cab_selected_LPC, 10);
    QCOMPARE(screen_id, 1);

    // The home menu row.
    QVERIFY(rig.key("07"));
    QCOMPARE(rig.nav().key_press_count, 1);
    QCOMPARE(ui.process->styleSheet(), Key_menu_border_Style);
    QCOMPARE(ui.home->styleSheet(), key_menu_select_Style);
    // Up and Down within one tick: Down acts.
    QVERIFY(rig.deliver(KeypadDouble::frame("07") + KeypadDouble::frame("06")));
    QCOMPARE(rig.nav().key_press_count, 2);
    QCOMPARE(ui.diagnosis->styleSheet(), Key_menu_border_Style);
    QVERIFY(rig.key("05"));
    QCOMPARE(rig.nav().key_press_count, 2);
    rig.pressed.clear();
    QVERIFY(rig.key("08"));
    QCOMPARE(rig.pressed, QStringList{"diagnosis"});
    // The diagnosis list opens and finds no record; back home with the box closed.
    QTRY_VERIFY(ui.Gdiagnostics->isVisible());
    QTRY_VERIFY(ui.Gmessage->isVisible());
    ui.Gmessage->hide();
    ui.Gpassword_blur->hide();
    blurr_screen_present = false;
    rig.w->goHome();
    rig.nav().key_press_count = 2;
    // Brightness up alone waits for the next key.
    QVERIFY(rig.key("01"));
    QCOMPARE(rig.nav().Key_BRUP_Pressed(), true);
    QVERIFY(rig.key("06"));
    QCOMPARE(rig.nav().Key_BRUP_Pressed(), false);
    QCOMPARE(rig.nav().key_press_count, 1);

    // A VCU fault pop-up takes the keys and sends them to the vehicle.
    ui.Gfault->show();
    ui.Gfault->raise();
    DDU_Key_Enter.store(0);
    QVERIFY(rig.key("08"));
    QCOMPARE(DDU_Key_Enter.load(), 1);
    QVERIFY(ui.Gfault->isVisible());
    DDU_Key_Home.store(0);
    QVERIFY(rig.key("05"));
    QCOMPARE(DDU_Key_Home.load(), 1);
    QVERIFY(!ui.Gfault->isVisible());
    QCOMPARE(ui.home->styleSheet(), key_menu_border_select_Style);

    // The DDU display page: the cursor climbs to the maintenance menu and
    // back down to the demonstration switch, whose own slot runs.
    rig.nav().we_are_in_home = 0;
    rig.w->maintenance();
    QCOMPARE(ui.ddudisplay->styleSheet(), Key_submenu_select_Style);
    QVERIFY(rig.key("05"));
    QCOMPARE(rig.nav().key_menu_no, 2);
    QCOMPARE(ui.ddudisplay->styleSheet(), Key_submenu_select_border_Style);
    QVERIFY(rig.key("04"));
    QVERIFY(!ui.Gmaint_ddudisp->isVisible());
    QCOMPARE(screen_id, 1);
    rig.nav().we_are_in_home = 0;
    rig.w->maintenance();
    QVERIFY(rig.key("07"));
    QVERIFY(rig.key("07"));
    QVERIFY(rig.key("08"));
    QTRY_COMPARE(MVB_DDU_Simulation.load(), 1);
    QTRY_VERIFY(!ui.Gmaint_ddudisp->isVisible());

    // A later cab answer changes nothing.
    QVERIFY(rig.key("2A"));
    QCOMPARE(DDU_Select.load(), 3);
    QCOMPARE(cab_selected_LPC, 10);
}

void TestKeypadEndToEnd::cabAnswerSetsTheRole_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("node");
    QTest::newRow("1A") << QByteArray("1A") << 3 << "SLG1";
    QTest::newRow("2A") << QByteArray("2A") << 4 << "SLG1";
    QTest::newRow("1B") << QByteArray("1B") << 3 << "VIU1";
    QTest::newRow("2B") << QByteArray("2B") << 4 << "VIU1";
}

void TestKeypadEndToEnd::cabAnswerSetsTheRole()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, role);
    QFETCH(QString, node);
    KeypadRig rig(0);
    QVERIFY(rig.deliver(KeypadDouble::frame(answer)));
    QTRY_COMPARE(DDU_Select.load(), role);
    QCOMPARE(rig.ui().nodeslg1->text(), node);
    // Keys count from now on, in either role.
    QVERIFY(rig.key("06"));
    QCOMPARE(rig.nav().key_press_count, 3);
}

void TestKeypadEndToEnd::keysWorkAfterTheCabIsChosenOnThePopup()
{
    for (const char *button : {"Cab1A", "Cab2B"}) {
        KeypadRig rig(0);
        clickNamed(*rig.w, button);
        QCOMPARE(cab_selected_LPC, 10);
        QVERIFY(!rig.ui().Gselectedcab_active->isVisible());
        const int role = DDU_Select.load();
        QCOMPARE(role, button[3] == '1' ? 3 : 4);

        QVERIFY(rig.key("07"));
        QCOMPARE(rig.nav().key_press_count, 1);
        QCOMPARE(rig.ui().process->styleSheet(), Key_menu_border_Style);
        // The controller's answer, later, is still taken and completed.
        const QByteArray answer = role == 3 ? "2B" : "1A";
        QVERIFY(rig.key(answer.constData()));
        QTRY_COMPARE(DDU_Select.load(), role == 3 ? 4 : 3);
        QCOMPARE(cab_selected_LPC, 10);
        QVERIFY(!rig.ui().Gselectedcab_active->isVisible());
        // The home page reports page 0 again, and a second answer is not taken.
        DDU_Current_Screen_NO.store(1234);
        rig.f.tick();
        QCOMPARE(DDU_Current_Screen_NO.load(), 0);
        QVERIFY(rig.key(answer == "2B" ? "1A" : "2B"));
        rig.f.tick();
        QCOMPARE(DDU_Select.load(), role == 3 ? 4 : 3);
        QVERIFY(rig.key("04"));
        QCOMPARE(rig.nav().key_press_count, 0);
    }
}

void TestKeypadEndToEnd::popupWorkedWithKeys()
{
    KeypadRig rig(0);
    QVERIFY(rig.ui().Gselectedcab_active->isVisible());
    rig.pressed.clear();
    // Down twice: "CAB 1B"; Enter chooses it.
    QVERIFY(rig.key("07"));
    QVERIFY(rig.key("07"));
    QTRY_COMPARE(rig.nav().key_press_count, 2);
    QVERIFY(rig.key("08"));
    QTRY_COMPARE(DDU_Select.load(), 3);
    QCOMPARE(rig.pressed, QStringList{"Cab1B"});
    QVERIFY(!rig.ui().Gselectedcab_active->isVisible());
    QVERIFY(!rig.ui().Gpassword_blur->isVisible());
}

void TestKeypadEndToEnd::missedCabRequestIsRepeated()
{
    // Timed from before the display starts, so from before its first
    // request, however long its start takes: a start slower than the repeat
    // must not make the repeat look early.
    QElapsedTimer started;
    started.start();
    KeypadRig rig(0);
    QVERIFY(rig.controller.waitForReceived("$,CAB,#"));
    int requestsRead = int(rig.controller.received().count("$,CAB,#"));
    // The controller missed it: the display asks again one repeat period
    // after its request (its coarse timer may fire up to 5 % early or
    // late). The period is the display's promise: a bound, one period and
    // a half from the request seen, that no time scale stretches.
    rig.controller.clearReceived();
    QVERIFY(rig.controller.waitForReceived("$,CAB,#", testsupport::promiseMs(KeypadLink::kCabRequestRepeatMs * 3 / 2)));
    QVERIFY(started.elapsed() >= KeypadLink::kCabRequestRepeatMs * 9 / 10);
    QCOMPARE(rig.controller.received(), QByteArray("$,CAB,#"));
    requestsRead += 1;
    rig.controller.clearReceived();

    // Once the answer is taken it asks no more. A request written just
    // before the answer was parsed (here one written on purpose) may still
    // be on its way: every request written until the answer is read first,
    // so that only one written after it counts.
    KeypadLink &link = *rig.w->keypad();
    QVERIFY(link.sendCabRequest());
    QVERIFY(rig.key("2A"));
    QTRY_COMPARE(DDU_Select.load(), 4);
    QVERIFY(link.cabSettled());
    const int written = link.cabRequestsSent();
    const auto read = [&] {
        rig.controller.poll();
        return requestsRead + int(rig.controller.received().count("$,CAB,#"));
    };
    QTRY_VERIFY(read() >= written);
    QCOMPARE(read(), written);
    rig.controller.clearReceived();
    QVERIFY(!rig.controller.waitForReceived("$,CAB,#", KeypadLink::kCabRequestRepeatMs + 500));
}

QTEST_MAIN(TestKeypadEndToEnd)
#include "test_keypad_end_to_end.moc"
