// The touch hit map on the real window: for each page of this program a
// touch at the centre of every row's rectangle presses that row's control
// while it is visible and enabled, and nothing once it is hidden or
// disabled; the order of the groups (pad, message box, shared table, fault
// pop-ups, page table); the pad's touches are never logged; the fault
// list's scroll track. Runs in both editions (the standard edition has the
// map but no link).

#include "popup_fixture.h"
#include "touch_rig.h"

#include "input/touch_hit_map.h"
#include "platform/bounded_log.h"
#include "platform/log_areas.h"
#include "platform/clock.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "support/animated_clicks.h"
#include "support/limited_log.h"
#include "support/log_capture.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableWidget>

namespace {

QWidget *named(MainWindow &w, const char *name) { return w.findChild<QWidget *>(QLatin1String(name)); }

bool usable(QWidget *widget) { return widget && widget->isVisible() && widget->isEnabled(); }

} // namespace

class TestTouchHitMap : public QObject {
    Q_OBJECT

private:
    // Touches the centre of every press row of `rows` whose control is on
    // show and checks that exactly that control is pressed. Returns how
    // many rows were pressed.
    int pressEveryUsableRow(MainWindow &w, PressRecorder &rec, const TouchRows &rows)
    {
        int pressedRows = 0;
        for (const TouchRow &row : rows) {
            if (row.action != TouchAction::Press || !usable(named(w, row.control)))
                continue;
            rec.take();
            w.Touch_Screen_Connect(row.rect.centreX(), row.rect.centreY());
            if (rec.pressed != QStringList{QLatin1String(row.control)})
                qWarning("touch on %s pressed %s", row.control, qPrintable(rec.pressed.join(',')));
            [&] { QCOMPARE(rec.take(), QStringList{QLatin1String(row.control)}); }();
            ++pressedRows;
        }
        return pressedRows;
    }

private slots:
    void homeSharedTableAndStatusButtons();
    void cabQuestion();
    void passwordPadOnlyAndNeverLogged();
    void noisyPanelForAnHourIsOneReport();
    void messageBoxTakesEveryTouch();
    void maintenanceMenuAndDduDisplayPage();
    void hiddenOrDisabledControlsAreNeverPressed();
    void faultPopupsAndDriverAdvice();
    void keyboardKeys();
    void faultListScrollTrack();
    void menuRowAnswersOnceTheOverlayIsGone_data();
    void menuRowAnswersOnceTheOverlayIsGone();
};

void TestTouchHitMap::homeSharedTableAndStatusButtons()
{
    PopupFixture f;
    MainWindow &w = f.open();
    PressRecorder rec(w);
    QCOMPARE(screen_id, int(screen_no::Home));
    QVERIFY(pressEveryUsableRow(w, rec, touchmap::shared()) >= 8);
    // The menu row is dead while a pop-up covers the page, the home page
    // table alive only on main pages.
    blurr_screen_present = true;
    f.ui().Gpassword_blur->show();
    QVERIFY(w.Touch_Screen_Connect(400, 3800)); // a hit, yet nothing pressed
    QVERIFY(rec.take().isEmpty());
    // A flag left set once nothing covers the page any more blocks nothing.
    f.ui().Gpassword_blur->hide();
    QTRY_VERIFY(animatedclicks::allReleased(w));
    w.Touch_Screen_Connect(400, 3800);
    QCOMPARE(rec.take(), QStringList{"home"});
    QTRY_VERIFY(animatedclicks::allReleased(w));
    blurr_screen_present = false;
    screen_id = 20;
    w.Touch_Screen_Connect(3500, 600); // uparr's rectangle, and the menu's close
    QVERIFY(!rec.take().contains(QStringLiteral("uparr")));
    screen_id = 1;
    // Outside every rectangle: no hit.
    QVERIFY(!w.Touch_Screen_Connect(3000, 2000));
}

void TestTouchHitMap::cabQuestion()
{
    PopupFixture f(0);
    MainWindow &w = f.ShellFixture::open();
    PressRecorder rec(w);
    QCOMPARE(screen_id, int(screen_no::CabPopup));
    QCOMPARE(pressEveryUsableRow(w, rec, f.window->registry().touchMap().page(screen_no::CabPopup)), 4);
    // Behind the question's overlay the menu row presses nothing.
    w.Touch_Screen_Connect(400, 3800);
    QVERIFY(rec.take().isEmpty());
}

void TestTouchHitMap::passwordPadOnlyAndNeverLogged()
{
    PopupFixture f;
    MainWindow &w = f.open();
    PressRecorder rec(w);
    clickNamed(w, "maintenance");
    QCOMPARE(screen_id, int(screen_no::PasswordPad));
    int pressed = 0;
    QStringList padLines;
    {
        // The bus thread logs too: the capture takes every thread's lines.
        const LogCapture log;
        pressed = pressEveryUsableRow(w, rec, touchmap::passwordPad());
        w.Touch_Screen_Connect(400, 3800); // the menu row: nothing on the pad
        padLines = log.lines();
    }
    QCOMPARE(pressed, 13);
    QVERIFY(rec.take().isEmpty());
    for (const QString &line : padLines)
        QVERIFY2(!line.contains(QLatin1String("x-")), qPrintable(line));
    // A touch exactly between 7 and 8 hits neither.
    QVERIFY(!w.Touch_Screen_Connect(1770, 1400));
    QVERIFY(rec.take().isEmpty());
    // Away from the pad the touches are logged.
    f.button("pwd_close_button")->click();
    const LogCapture log;
    w.Touch_Screen_Connect(3000, 2000);
    QVERIFY(log.lines().contains(QStringLiteral("x- 3000 y-2000 screenid-1")));
}

// A noisy panel sends points that hit nothing, a hundred a second for an
// hour, and floods the link's ring as it goes: the points are one report
// whatever they are, said a few times with the latest point and its count,
// and the ring's report keeps its own lines and count beside them.
void TestTouchHitMap::noisyPanelForAnHourIsOneReport()
{
    PopupFixture f;
    MainWindow &w = f.open();
    testsupport::LimitedLog log;
    QRandomGenerator random(93);
    const QByteArray ringFull = "ddu.input: Touch: receive ring full, a byte dropped";
    QString firstPoint, lastPoint;
    qint64 points = 0, dropped = 0;
    for (int second = 0; second < 3600; ++second) {
        // The link's own report, as it makes it after a read.
        const int droppedNow = 900 + random.bounded(100);
        dropped += droppedNow;
        platform::report(logarea::input, QtDebugMsg, QStringLiteral("Touch: receive ring full, a byte dropped"),
                         droppedNow);
        for (int i = 0; i < 100; ++i, ++points) {
            // A dead corner of the home page.
            const int x = 2900 + random.bounded(200), y = 1900 + random.bounded(200);
            lastPoint = QStringLiteral("x- %1 y-%2 screenid-1").arg(x).arg(y);
            if (firstPoint.isEmpty())
                firstPoint = lastPoint;
            if (w.Touch_Screen_Connect(x, y))
                QFAIL(qPrintable(lastPoint + QStringLiteral(" hit something")));
        }
        platform::advanceFixedNow(1000);
        log.limiter.reportDue();
    }
    // The panel is quiet: a minute on, the last counts are said.
    platform::advanceFixedNow(platform::LogLimiter::kReportQuietMs);
    log.limiter.reportDue();
    const testsupport::Written written = log.written();
    const QByteArray all = written.lines.join('\n');
    QList<QByteArray> pointLines;
    for (const QByteArray &line : written.lines)
        if (line.contains("x- "))
            pointLines << line;
    // The start, a second, a minute, ten minutes and an hour on, the end.
    QVERIFY2(pointLines.size() <= 6, all.constData());
    QCOMPARE(pointLines.first(), "ddu.input: " + firstPoint.toUtf8());
    // The last count names the last point.
    QVERIFY2(pointLines.last().startsWith("ddu.input: " + lastPoint.toUtf8() + " ("), all.constData());
    QVERIFY2(pointLines.last().endsWith(" more times)"), all.constData());
    // The input's lines are these two reports' (the window's other threads,
    // slower under a sanitizer, may log lines of their own meanwhile).
    QCOMPARE(written.linesWith(ringFull), written.linesWith("ddu.input: ") - int(pointLines.size()));
    QVERIFY2(written.linesWith(ringFull) <= 6, all.constData());
    QCOMPARE(written.timesOf(ringFull), dropped);
    QCOMPARE(written.timesOf("ddu.input: "), points + dropped);
}

void TestTouchHitMap::messageBoxTakesEveryTouch()
{
    PopupFixture f;
    MainWindow &w = f.open();
    PressRecorder rec(w);
    w.error_show(QStringLiteral("note"), message_kind::Information);
    QVERIFY(f.ui().Gmessage->isVisible());
    QCOMPARE(pressEveryUsableRow(w, rec, touchmap::messageOk()), 1);
    // A button still down from its animated click takes no second press.
    QTRY_VERIFY(animatedclicks::allReleased(w));
    w.Touch_Screen_Connect(1800, 1500);
    QCOMPARE(rec.take(), QStringList{"ok"});
    w.Touch_Screen_Connect(400, 3800); // home: nothing while the box shows
    QVERIFY(rec.take().isEmpty());
    QTRY_VERIFY(animatedclicks::allReleased(w));
    w.error_show(QStringLiteral("sure?"), message_kind::Question);
    QCOMPARE(pressEveryUsableRow(w, rec, touchmap::messageYesNo()), 2);
}

void TestTouchHitMap::maintenanceMenuAndDduDisplayPage()
{
    PopupFixture f;
    MainWindow &w = f.open();
    PressRecorder rec(w);
    w.navigation().we_are_in_home = 0;
    w.maintenance();
    QCOMPARE(screen_id, int(screen_no::DduDisplay));
    const TouchRows &page = w.registry().touchMap().page(screen_no::DduDisplay);
    // The menu's shown entries and the page's four buttons.
    QVERIFY(pressEveryUsableRow(w, rec, page) >= 6);
    for (const char *name : {"ddudisplay", "system", "close", "restart_button", "exit_app", "on_button", "off_button"})
        QVERIFY2(usable(named(w, name)), name);
}

void TestTouchHitMap::hiddenOrDisabledControlsAreNeverPressed()
{
    PopupFixture f;
    MainWindow &w = f.open();
    PressRecorder rec(w);
    // The page number claims a page whose controls are hidden: the DDU
    // display page, the pad, the event record page.
    struct Claim {
        int screen;
        TouchRows rows;
    };
    const TouchHitMap &map = w.registry().touchMap();
    for (const Claim &claim : {Claim{screen_no::DduDisplay, map.page(screen_no::DduDisplay)},
                               Claim{screen_no::PasswordPad, touchmap::passwordPad()}, Claim{22, map.page(22)},
                               Claim{19, map.page(19)}, Claim{16, map.page(16)}}) {
        screen_id = claim.screen;
        for (const TouchRow &row : claim.rows) {
            if (usable(named(w, row.control)))
                continue;
            w.Touch_Screen_Connect(row.rect.centreX(), row.rect.centreY());
            QVERIFY2(rec.take().isEmpty(), row.control);
        }
    }
    QCOMPARE(f.ui().Gmaint_ddudisp->isVisible(), false);
    // On show but disabled.
    screen_id = 1;
    f.ui().home->setEnabled(false);
    w.Touch_Screen_Connect(400, 3800);
    QVERIFY(rec.take().isEmpty());
    f.ui().home->setEnabled(true);
    w.Touch_Screen_Connect(400, 3800);
    QCOMPARE(rec.take(), QStringList{"home"});
}

void TestTouchHitMap::faultPopupsAndDriverAdvice()
{
    PopupFixture f;
    MainWindow &w = f.open();
    PressRecorder rec(w);
    Ui_MainWindow &ui = f.ui();
    ui.Gfault->show();
    ui.Gfault->raise();
    QCOMPARE(pressEveryUsableRow(w, rec, touchmap::faultMessage()), 1);
    // Not the page table or the status buttons while the pop-up shows.
    ui.info_button->show();
    w.Touch_Screen_Connect(3400, 3800);
    QVERIFY(rec.take().isEmpty());
    ui.Gfaultdriveradvice->show();
    ui.Gfaultdriveradvice->raise();
    for (QWidget *b : {static_cast<QWidget *>(ui.DriveradviceBack), static_cast<QWidget *>(ui.up_button),
                       static_cast<QWidget *>(ui.down_button)})
        b->show();
    QCOMPARE(pressEveryUsableRow(w, rec, touchmap::driverAdvice()), 3);
    // The fault message's own button is not tested while the advice shows:
    // the advice's down arrow, over it, takes the touch (a second press of
    // it, its first click ended first).
    w.Touch_Screen_Connect(3500, 1200);
    QCOMPARE(rec.take(), QStringList{QStringLiteral("down_button")});
    ui.Gfaultdriveradvice->hide();
    ui.Gfault->hide();
    // Hidden advice buttons are pressed by no touch.
    for (const TouchRow &row : touchmap::driverAdvice()) {
        w.Touch_Screen_Connect(row.rect.centreX(), row.rect.centreY());
        QVERIFY(!rec.take().contains(QLatin1String(row.control)));
    }
}

void TestTouchHitMap::keyboardKeys()
{
    PopupFixture f;
    MainWindow &w = f.open();
    PressRecorder rec(w);
    w.keypad_open(false);
    QVERIFY(f.ui().keypad_groupbox->isVisible());
    screen_id = 31;
    QCOMPARE(int(touchmap::keyboard().size()), 1 + 26 + 1 + 10 + 1 + 8);
    QCOMPARE(pressEveryUsableRow(w, rec, touchmap::keyboard()), int(touchmap::keyboard().size()));
    f.ui().keypad_groupbox->hide();
    w.Touch_Screen_Connect(346, 1200); // A
    QVERIFY(rec.take().isEmpty());
}

void TestTouchHitMap::faultListScrollTrack()
{
    PopupFixture f;
    MainWindow &w = f.open();
    auto *list = f.ui().t_browseloco;
    list->setRowCount(12);
    f.ui().Gsub_system->show();
    list->show();
    screen_id = 44;
    Total_Table_Row_Fault = 12;
    Table_updown_Fault = 0;
    w.Touch_Screen_Connect(3700, 2500); // inside the thumb: up, stays 0
    QCOMPARE(Table_updown_Fault, 0);
    w.Touch_Screen_Connect(3700, 2000);
    QCOMPARE(Table_updown_Fault, 4);
    QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum() >= 4 ? 4 : list->verticalScrollBar()->value());
    Table_updown_Fault = 8;
    w.scroll_Table_logic(5, 4);
    QCOMPARE(Table_updown_Fault, 11); // the last row
    // A list shorter than a page: nothing moves, nothing divides by zero.
    Total_Table_Row_Fault = 3;
    Table_updown_Fault = 1;
    w.Touch_Screen_Connect(3700, 2000);
    QCOMPARE(Table_updown_Fault, 1);
    // Hidden list: its track does nothing.
    Total_Table_Row_Fault = 12;
    list->hide();
    w.Touch_Screen_Connect(3700, 2000);
    QCOMPARE(Table_updown_Fault, 1);
}

void TestTouchHitMap::menuRowAnswersOnceTheOverlayIsGone_data()
{
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QString>("closer");
    for (const char *popup : {"password pad", "condition entry", "cab question"})
        for (const char *closer : {"Home key", "home slot", "VCU pop-up"})
            QTest::addRow("%s, %s", popup, closer) << QString::fromLatin1(popup) << QString::fromLatin1(closer);
}

void TestTouchHitMap::menuRowAnswersOnceTheOverlayIsGone()
{
    // A dimmed pop-up is hidden with its overlay by Home or by a VCU pop-up
    // raised over it: from then on the menu row (and the fault pop-up's way
    // out through home) answers touches again.
    QFETCH(QString, popup);
    QFETCH(QString, closer);
    PopupFixture f(popup == QLatin1String("cab question") ? 0 : 1);
    MainWindow &w = popup == QLatin1String("cab question") ? f.ShellFixture::open() : f.open();
    Ui_MainWindow &ui = f.ui();
    if (popup == QLatin1String("password pad")) {
        clickNamed(w, "maintenance");
        QVERIFY(ui.Gpassword->isVisible());
    } else if (popup == QLatin1String("condition entry")) {
        DDU_Maintenance_Password_lock = false;
        clickNamed(w, "process");
        clickNamed(w, "condition");
        clickNamed(w, "b1m1_edit");
        QVERIFY(ui.Gcondition_edit->isVisible());
    } else {
        QVERIFY(ui.Gselectedcab_active->isVisible());
    }
    QVERIFY(ui.Gpassword_blur->isVisible());
    PressRecorder rec(w);
    w.Touch_Screen_Connect(1219, 3832); // process: dead behind the overlay
    QVERIFY(rec.take().isEmpty());

    if (closer == QLatin1String("Home key")) {
        w.navigation().post(KeypadKey::Home);
        w.Key_Pressed_Function();
    } else if (closer == QLatin1String("home slot")) {
        w.goHome();
    } else {
        guiImage().MVB_SET_SCREEN = 1;
        guiImage().MVB_CLEAR_SCREEN = 0;
        guiImage().MVB_FAULT_SCREEN = 20101;
        f.tick();
        QVERIFY(ui.Gfault->isVisible());
    }
    QVERIFY(!ui.Gpassword_blur->isVisible());
    if (closer == QLatin1String("VCU pop-up")) {
        // The fault pop-up is left through home on the menu row.
        w.Touch_Screen_Connect(425, 3832);
        QCOMPARE(rec.take(), QStringList{"home"});
    } else {
        w.Touch_Screen_Connect(1219, 3832);
        QCOMPARE(rec.take(), QStringList{"process"});
    }
}

QTEST_MAIN(TestTouchHitMap)
#include "test_touch_hit_map.moc"
