// Touches end to end (variant edition): the touch double on a
// pseudo-terminal plays the controller, the display opens it as its touch
// link, and the real refresh tick parses the packets and presses the
// controls: the maintenance area opens through the password pad, packets
// split over writes are assembled, a hit silences the touch input for its
// ticks, a fault the vehicle raises is read through its advice pages, and
// the event record page exports to a stick and asks the code to delete.

#include "popup_fixture.h"
#include "touch_rig.h"

#include "input/touch_hit_map.h"
#include "input/serial_link_keeper.h"
#include "input/touch_link.h"
#include "platform/edition.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "support/device_link.h"
#include "support/log_capture.h"
#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"
#include "support/touch_double.h"
#include "support/file_tree.h"
#include "platform/paths.h"
#include "shell/globals.h"

#include <QDir>

#include <QSignalSpy>

namespace {

TouchRect rowOf(const TouchRows &rows, const char *control)
{
    for (const TouchRow &row : rows)
        if (qstrcmp(row.control, control) == 0)
            return row.rect;
    qFatal("no touch row for %s", control);
}

// Puts the relocated tree's stick in or takes it out.
bool stick(bool present)
{
    return testsupport::filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), present);
}

} // namespace

class TouchRig {
public:
    TouchRig()
    {
        if (!controller.start() || !deviceName.pointAt(controller.devicePath()))
            qFatal("touch double: %s", qPrintable(controller.error()));
        qputenv("DDU_TOUCH_TTY", QFile::encodeName(deviceName.path()));
        w = &f.open();
        rec = std::make_unique<PressRecorder>(*w, false);
    }
    ~TouchRig() { qunsetenv("DDU_TOUCH_TTY"); }

    // The controller comes back under the display's device name, on a
    // terminal of its own, after stop().
    bool replug() { return controller.start() && deviceName.pointAt(controller.devicePath()); }

    // Sends `bytes` and waits until the refresh tick has parsed them all.
    bool deliver(const QByteArray &bytes)
    {
        if (!controller.send(bytes))
            return false;
        sent += bytes.size();
        const int end = int(sent % TouchPacketParser::kRingSize);
        const TouchPacketParser &parser = w->touch()->parser();
        QDeadlineTimer deadline(testsupport::scaledMs(20000));
        while (parser.writePosition() != end || parser.readPosition() != end) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
        return true;
    }
    // Waits for the lock-out to run out, then touches the centre of `rect`.
    bool touch(const TouchRect &rect)
    {
        QDeadlineTimer deadline(testsupport::scaledMs(20000));
        while (w->touch()->parser().lockout() != 0) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
        return deliver(TouchDouble::packet(rect.centreX(), rect.centreY()));
    }

    TouchDouble controller;
    DeviceLink deviceName;
    PopupFixture f;
    MainWindow *w = nullptr;
    std::unique_ptr<PressRecorder> rec;
    qint64 sent = 0;
};

class TestTouchEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!edition::kHasTouchController)
            QSKIP("the standard edition has no touch link");
    }
    void maintenanceThroughThePad();
    void splitPacketsAndTheLockout();
    void touchOnlyButtonsWhileShown();
    void driverAdvicePagedByTouch();
    void eventRecordPageByTouch();
    void touchesComeBackWithTheirDevice();
};

void TestTouchEndToEnd::maintenanceThroughThePad()
{
    TouchRig rig;
    QVERIFY(rig.w->touch() && rig.w->touch()->isOpen());
    Ui_MainWindow &ui = rig.f.ui();
    QVERIFY(rig.touch(rowOf(touchmap::shared(), "maintenance")));
    QTRY_COMPARE(screen_id, int(screen_no::PasswordPad));
    QVERIFY(ui.Gpassword->isVisible());
    QCOMPARE(key_pressure_max, 1);
    // A wrong digit cleared, then the code, then OK.
    for (const char *key : {"b_key9", "b_keyC", "b_key5", "b_key0", "b_key6", "b_key2", "b_keyOK"}) {
        QVERIFY(rig.touch(rowOf(touchmap::passwordPad(), key)));
        QTRY_VERIFY2(rig.rec->pressed.contains(QLatin1String(key)), key);
        rig.rec->pressed.clear();
        QTRY_VERIFY(animatedclicks::allReleased(*rig.w)); // the release runs the slot
    }
    QTRY_VERIFY(ui.Gmaint_ddudisp->isVisible());
    QCOMPARE(screen_id, int(screen_no::DduDisplay));
    QCOMPARE(key_pressure_max, 3);
    // The maintenance menu answers touches now; the bezel keys' rectangles
    // under it do not.
    QVERIFY(rig.touch(rowOf(rig.w->registry().touchMap().page(screen_no::DduDisplay), "on_button")));
    QTRY_COMPARE(MVB_DDU_Simulation.load(), 1);
}

void TestTouchEndToEnd::splitPacketsAndTheLockout()
{
    TouchRig rig;
    const TouchRect process = rowOf(touchmap::shared(), "process");
    const TouchRect diagnosis = rowOf(touchmap::shared(), "diagnosis");
    // A packet split over three writes, with garbage before it.
    const QByteArray p = TouchDouble::packet(process.centreX(), process.centreY());
    QVERIFY(rig.deliver(QByteArray("\x41\x00\x13", 3) + p.left(2)));
    QVERIFY(rig.deliver(p.mid(2, 2)));
    QVERIFY(rig.deliver(p.mid(4)));
    QTRY_COMPARE(rig.rec->pressed, QStringList{"process"});
    rig.rec->pressed.clear();
    // Two packets in one write on controls: the second is dropped, and so
    // are packets during the next two ticks.
    QTRY_COMPARE(rig.w->touch()->parser().lockout(), 0);
    const QByteArray pd = TouchDouble::packet(diagnosis.centreX(), diagnosis.centreY());
    QVERIFY(rig.deliver(p + pd));
    QTRY_COMPARE(rig.rec->pressed, QStringList{"process"});
    rig.rec->pressed.clear();
    QVERIFY(rig.w->touch()->parser().lockout() > 0);
    QVERIFY(rig.deliver(pd));
    QCOMPARE(rig.w->touch()->parser().lockout() > 0 ? rig.rec->pressed : QStringList(), QStringList());
    // A touch that hits nothing starts no lock-out.
    QTRY_COMPARE(rig.w->touch()->parser().lockout(), 0);
    QVERIFY(rig.deliver(TouchDouble::packet(3000, 2000)));
    QCOMPARE(rig.w->touch()->parser().lockout(), 0);
}

void TestTouchEndToEnd::touchOnlyButtonsWhileShown()
{
    TouchRig rig;
    Ui_MainWindow &ui = rig.f.ui();
    // The driver advice view's paging buttons answer only while it shows.
    const TouchRect down = rowOf(touchmap::driverAdvice(), "down_button");
    QVERIFY(rig.touch(down));
    QTRY_VERIFY(animatedclicks::allReleased(*rig.w));
    QVERIFY(!rig.rec->pressed.contains(QStringLiteral("down_button")));
    ui.Gfault->show();
    ui.Gfaultdriveradvice->show();
    ui.Gfaultdriveradvice->raise();
    ui.down_button->show();
    QVERIFY(rig.touch(down));
    QTRY_VERIFY(rig.rec->pressed.contains(QStringLiteral("down_button")));
    ui.Gfaultdriveradvice->hide();
    ui.Gfault->hide();
    // The event record export's menu entry on a maintenance page.
    rig.w->navigation().we_are_in_home = 0;
    rig.w->maintenance();
    rig.rec->pressed.clear();
    QVERIFY(rig.touch(rowOf(rig.w->registry().touchMap().page(screen_no::DduDisplay), "exporteventrecord")));
    if (ui.exporteventrecord->isVisible())
        QTRY_VERIFY(rig.rec->pressed.contains(QStringLiteral("exporteventrecord")));
    else
        QVERIFY(rig.rec->pressed.isEmpty());
}

void TestTouchEndToEnd::driverAdvicePagedByTouch()
{
    // The vehicle raises a fault whose catalogue entry has three pages of
    // advice; the display runs on the emulated bus and the touch double.
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    ScriptedVehicle vehicle(emulator);
    QVERIFY(vehicle.load(QStringLiteral("0 loco 31005 31006\n500 fault 20101\n")));
    vehicle.publish();
    TouchRig rig;
    Ui_MainWindow &ui = rig.f.ui();
    QVERIFY(runVehicleUntil(vehicle, [&] { return ui.Gfault->isVisible(); }));
    QCOMPARE(ui.faultline1->text(), QStringLiteral("Loco 31005: main transformer oil warm"));

    const QString advice[4] = {"Bring the throttle back until the warning clears.",
                               "If the warning stays for ten minutes, stop at the next station and inform control.",
                               "Record the event in the log book.", ""};
    QLabel *const pages[4] = {ui.page1, ui.page2, ui.page3, ui.page4};
    // The page on show: its number, and its text as the only one visible.
    const auto shows = [&](int page) {
        if (ui.page_no->text() != QString::number(page) || !ui.Gfaultdriveradvice->isVisible())
            return false;
        for (int i = 0; i < 4; ++i)
            if (pages[i]->isVisible() != (i + 1 == page))
                return false;
        return pages[page - 1]->text() == advice[page - 1];
    };

    QSignalSpy opened(ui.driveradvice, &QAbstractButton::clicked);
    QVERIFY(rig.touch(rowOf(touchmap::faultMessage(), "driveradvice")));
    QTRY_COMPARE(opened.count(), 1);
    QVERIFY(shows(1));
    QCOMPARE(ui.driveradviceline1->text(), ui.faultline1->text());

    // Down to the last page and past it, then up to the first and past it:
    // the pages do not wrap.
    struct Step {
        const char *control;
        int page;
    };
    const Step steps[] = {{"down_button", 2}, {"down_button", 3}, {"down_button", 4}, {"down_button", 4},
                          {"up_button", 3},   {"up_button", 2},   {"up_button", 1},   {"up_button", 1},
                          {"down_button", 2}};
    for (const Step &step : steps) {
        auto *button = rig.w->findChild<QAbstractButton *>(QLatin1String(step.control));
        QVERIFY(button);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QVERIFY(rig.touch(rowOf(touchmap::driverAdvice(), step.control)));
        QTRY_COMPARE(clicked.count(), 1);
        QVERIFY2(shows(step.page), qPrintable(QStringLiteral("%1 to page %2, on show: %3")
                                                  .arg(step.control).arg(step.page).arg(ui.page_no->text())));
    }

    // Back to the fault pop-up as it was; opened again, the advice starts on
    // its first page.
    QSignalSpy back(ui.DriveradviceBack, &QAbstractButton::clicked);
    QVERIFY(rig.touch(rowOf(touchmap::driverAdvice(), "DriveradviceBack")));
    QTRY_COMPARE(back.count(), 1);
    QVERIFY(!ui.Gfaultdriveradvice->isVisible());
    QVERIFY(ui.Gfault->isVisible());
    QCOMPARE(ui.faultline1->text(), QStringLiteral("Loco 31005: main transformer oil warm"));
    QVERIFY(rig.touch(rowOf(touchmap::faultMessage(), "driveradvice")));
    QTRY_COMPARE(opened.count(), 2);
    QVERIFY(shows(1));
}

void TestTouchEndToEnd::eventRecordPageByTouch()
{
    // The event record page opened from the maintenance menu by touch: its
    // export button takes no touch while no stick is in, exports once one
    // is, and its delete asks for the code first.
    TouchRig rig;
    Ui_MainWindow &ui = rig.f.ui();
    QVERIFY(stick(false));
    rig.w->navigation().we_are_in_home = 0;
    rig.w->maintenance();
    QVERIFY(rig.touch(rowOf(rig.w->registry().touchMap().page(screen_no::DduDisplay), "exporteventrecord")));
    QTRY_VERIFY(ui.GExporteventrecord->isVisible());
    QCOMPARE(screen_id, int(screen_no::EventRecord));
    const TouchRows &page = rig.w->registry().touchMap().page(screen_no::EventRecord);

    rig.rec->pressed.clear();
    QVERIFY(rig.touch(rowOf(page, "b_exporteventrecord")));
    QVERIFY(rig.rec->pressed.isEmpty());

    QVERIFY(stick(true));
    QTRY_VERIFY(ui.b_exporteventrecord->isEnabled());
    QVERIFY(rig.touch(rowOf(page, "b_exporteventrecord")));
    QTRY_COMPARE_WITH_TIMEOUT(ui.l_header_locodetails_status_value->text(), QStringLiteral(" Finished"), 20000);
    QVERIFY(QDir(platform::pendriveDir() + Loco_Details).exists());
    QVERIFY(stick(false));

    QVERIFY(rig.touch(rowOf(page, "b_deleteeventrecord")));
    QTRY_VERIFY(ui.Gpassword->isVisible());
    QCOMPARE(ui.pwd_header->text(), QStringLiteral("DELETE EVENT RECORD"));
}

// The controller's device goes away (a USB adapter pulled, the PC run's
// terminal closed by its far end) and comes back under the same name: the
// link opens it again by itself, says so once, and touches press the
// controls again.
void TestTouchEndToEnd::touchesComeBackWithTheirDevice()
{
    TouchRig rig;
    LogCapture log;
    const TouchRect process = rowOf(touchmap::shared(), "process");
    QVERIFY(rig.touch(process));
    QTRY_COMPARE(rig.rec->pressed, QStringList{"process"});
    QTRY_VERIFY(animatedclicks::allReleased(*rig.w));
    rig.rec->pressed.clear();

    rig.controller.stop();
    QTRY_VERIFY2(!rig.w->touch()->isOpen(), "the touch link still holds a device that is gone");
    QVERIFY2(rig.replug(), qPrintable(rig.controller.error()));
    QTRY_VERIFY_WITH_TIMEOUT(rig.w->touch()->isOpen(), 3 * SerialLinkKeeper::kReopenMs);
    QVERIFY(rig.touch(process));
    QTRY_COMPARE(rig.rec->pressed, QStringList{"process"});
    const QString back = QStringLiteral("Touch: %1 open again").arg(rig.deviceName.path());
    QCOMPARE(log.lines().filter(back).size(), 1);
}

QTEST_MAIN(TestTouchEndToEnd)
#include "test_touch_end_to_end.moc"
