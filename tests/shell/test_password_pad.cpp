// The password pad on the real window: every stage, asked for by the page
// that asks for it, against the right code; the other code, an empty entry
// and one digit too many or too few; a pad handed no action; the entry line's
// error state; the X button; the maintenance lock and the code that opened
// it; the recalibration and event-record deletion commands as the runner
// records them; and the log, which never shows what was typed.

#include "popup_fixture.h"
#include "widget_snapshot.h"

#include "bus/shared_tables.h"
#include "recorder/recorder_state.h"
#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/maintenance/ddu_service_pages.h"
#include "screens/maintenance/event_record_page.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/process/condition_page.h"
#include "screens/process/motor_converter_page.h"
#include "screens/process/process_screen.h"
#include "screens/screen_list.h"
#include "support/log_capture.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <optional>

namespace {

const QString kFirst = QStringLiteral("5062");
const QString kSecond = QStringLiteral("7385");

// Asks for the code of a stage as the page that asks for it does.
using Asker = void (*)(PopupFixture &, MainWindow &);

// What the table expects after a right code, by stage.
struct StageCase {
    int stage;
    const char *title;
    bool unlocks;        // the maintenance lock opens
    int unlockedBy;      // and remembers this code
    Asker ask;
};

DduServicePages &services(MainWindow &w) { return w.screens().maintenance().dduServices(); }

const StageCase kStages[] = {
    {1, "CONDITION DATA", true, 1, [](PopupFixture &, MainWindow &w) { w.screens().process().condition().clicked(); }},
    {2, "MAINTENANCE", true, 1, [](PopupFixture &f, MainWindow &) { f.button("maintenance")->click(); }},
    {3, "DDU CONFIGURE", false, 0, [](PopupFixture &, MainWindow &w) { services(w).askConfigure(); }},
    {4, "DDU SETTINGS", false, 0, [](PopupFixture &, MainWindow &w) { services(w).askSettings(); }},
    {5, "Reset Motor Convertor", true, 2,
     [](PopupFixture &, MainWindow &w) { w.screens().process().motorConverter().resetLocked(); }},
    // YES on the database page's question asks for the code.
    {6, "Delete", false, 0,
     [](PopupFixture &f, MainWindow &w) {
         w.screens().diagnosis().database().deleteAll();
         f.ui().ok->click();
     }},
    {7, "FILE TRANSFER", false, 0, [](PopupFixture &, MainWindow &w) { services(w).askFileTransfer(); }},
    {8, "CLEAR DDS", false, 0, [](PopupFixture &, MainWindow &w) { services(w).askClearDds(); }},
    {11, "CALIBRATE", false, 0, [](PopupFixture &f, MainWindow &) { f.button("Calibrate")->click(); }},
    {12, "DELETE EVENT RECORD", false, 0,
     [](PopupFixture &, MainWindow &w) { w.screens().maintenance().eventRecord().requestDeletion(); }},
};

// The page that asks for the code of `stage`.
Asker askerOf(int stage)
{
    for (const StageCase &c : kStages) {
        if (c.stage == stage)
            return c.ask;
    }
    return nullptr;
}

void makeFile(const QString &path, const QByteArray &content = "x")
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(content), qint64(content.size()));
}

// One window for every wrong-code row: a wrong code changes nothing but
// the pad, so each row after the first only needs the window as it stood
// when opened: its widgets' looks, the entry line and the pad's values.
struct SharedPad {
    SharedPad()
    {
        w = &f.open();
        widgets.take(*w);
        entryText = f.ui().pwd_text_maint->text();
        entryEcho = f.ui().pwd_text_maint->echoMode();
        Navigation &nav = w->navigation();
        values = {screen_id, old_screen_id, key_pressure_max, PasswordPad_Stage, deleteeventrecord,
                  nav.we_are_in_home, nav.key_press_count, nav.key_menu_no};
        flags = {password_style_changed, blurr_screen_present, DDU_Maintenance_Password_lock};
    }

    void backToStart()
    {
        widgets.restore();
        f.ui().pwd_text_maint->setText(entryText);
        f.ui().pwd_text_maint->setEchoMode(entryEcho);
        Navigation &nav = w->navigation();
        int *const valueTargets[] = {&screen_id,         &old_screen_id,   &key_pressure_max,    &PasswordPad_Stage,
                                     &deleteeventrecord, &nav.we_are_in_home, &nav.key_press_count, &nav.key_menu_no};
        for (int i = 0; i < values.size(); ++i)
            *valueTargets[i] = values[i];
        bool *const flagTargets[] = {&password_style_changed, &blurr_screen_present, &DDU_Maintenance_Password_lock};
        for (int i = 0; i < flags.size(); ++i)
            *flagTargets[i] = flags[i];
        password_text.clear();
        access_codes::resetAccessState();
        f.sandboxed.clearRecords();
    }

    PopupFixture f;
    MainWindow *w = nullptr;
    WidgetSnapshot widgets;
    QString entryText;
    QLineEdit::EchoMode entryEcho = QLineEdit::Normal;
    QList<int> values;
    QList<bool> flags;
};

} // namespace

class TestPasswordPad : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase() { sharedPad_.reset(); }
    void stageByCode_data();
    void stageByCode();
    void padWithoutAnActionSaysSoAndCloses();
    void nextDigitAfterAnErrorStartsANewEntry();
    void closeButtonRestoresThePageAndRunsNothing();
    void homeClosesThePadWithNothingLeft();
    void maintenanceMenuSkipsThePadOnlyWhileUnlocked();
    void firstCodeUnlockDoesNotOpenASecondCodeAction();
    void changedCodeApplies();
    void logNeverShowsWhatWasTyped();
    void recalibrationRunsOnlyAfterCodeAndBothConfirmations();
    void recalibrationEndsOnNo();
    void failedCalibrationRemovalIsReportedAndDoesNotRestart();
    void eventRecordDeletionRemovesOnlyTheParameterLogs();
    void failedEventRecordDeletionIsReported_data();
    void failedEventRecordDeletionIsReported();
    void failedDiagnosticDeletionIsReported_data();
    void failedDiagnosticDeletionIsReported();

private:
    SharedPad &sharedPad();

    std::unique_ptr<SharedPad> sharedPad_;
};

void TestPasswordPad::init()
{
    // The functions that change nothing but the pad share one window.
    const char *const fn = QTest::currentTestFunction();
    if (qstrcmp(fn, "stageByCode") != 0 && qstrcmp(fn, "padWithoutAnActionSaysSoAndCloses") != 0)
        sharedPad_.reset();
}

void TestPasswordPad::cleanup()
{
    // The test library frees a function's rows once its last row is done; a
    // worker thread of the shared window that logs meanwhile would read a
    // freed row name, so the workers stop after every row (the window's
    // tick starts them again).
    stopWorkerThreads();
    // A failed row may have left anything behind.
    if (QTest::currentTestFailed())
        sharedPad_.reset();
}

SharedPad &TestPasswordPad::sharedPad()
{
    if (sharedPad_)
        sharedPad_->backToStart();
    else
        sharedPad_ = std::make_unique<SharedPad>();
    return *sharedPad_;
}

void TestPasswordPad::stageByCode_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("right");
    // The right codes first, each on a window of its own; the wrong ones
    // then share one.
    for (int i = 0; i < int(std::size(kStages)); ++i)
        QTest::addRow("stage %d right code", kStages[i].stage) << i << (kStages[i].stage <= 2 ? kFirst : kSecond) << true;
    for (int i = 0; i < int(std::size(kStages)); ++i) {
        const StageCase &c = kStages[i];
        const QString right = c.stage <= 2 ? kFirst : kSecond;
        const QString other = c.stage <= 2 ? kSecond : kFirst;
        QTest::addRow("stage %d other code", c.stage) << i << other << false;
        QTest::addRow("stage %d empty", c.stage) << i << QString() << false;
        QTest::addRow("stage %d one digit more", c.stage) << i << right + QLatin1Char('5') << false;
        QTest::addRow("stage %d one digit less", c.stage) << i << right.left(3) << false;
    }
}

void TestPasswordPad::stageByCode()
{
    QFETCH(int, index);
    QFETCH(QString, entry);
    QFETCH(bool, right);
    const StageCase &c = kStages[index];
    std::optional<PopupFixture> own;
    PopupFixture &f = right ? own.emplace() : sharedPad().f;
    MainWindow &w = right ? f.open() : *f.window;
    Ui_MainWindow &ui = f.ui();
    // A day the parameter logger keeps (it removes days older than three),
    // so only the pad's deletion can take it away.
    makeFile(platform::faultDir() + QStringLiteral("LOCO_DETAILS_04_03_2024.txt"));
    dds_info[0] = 7;
    dds_info[1] = 5;
    dds_info[2] = 3;
    screen_id = 1;

    // The right codes reach each action through the page that asks for it;
    // the wrong ones hand the pad an action that must not run.
    int granted = 0;
    if (right)
        c.ask(f, w);
    else
        w.askCode(c.stage, QString::fromLatin1(c.title), [&] { ++granted; }, PadFocus::BeforeAction);
    // The page number the pad keeps (the condition data page sets its own
    // before it asks).
    const int kept = old_screen_id;
    QVERIFY(ui.Gpassword->isVisible());
    QCOMPARE(ui.pwd_header->text(), QString::fromLatin1(c.title));
    QCOMPARE(screen_id, 46);
    QCOMPARE(key_pressure_max, 1);
    f.type(entry);
    QCOMPARE(ui.pwd_text_maint->echoMode(), QLineEdit::Password);
    f.padOk();

    if (!right) {
        QVERIFY(ui.Gpassword->isVisible());
        QCOMPARE(ui.pwd_text_maint->text(), QStringLiteral("INVALID PASSWORD"));
        QCOMPARE(ui.pwd_text_maint->echoMode(), QLineEdit::Normal);
        QCOMPARE(ui.pwd_text_maint->styleSheet(), Password_Error_Style);
        QVERIFY(password_style_changed);
        QCOMPARE(PasswordPad_Stage, c.stage);
        QCOMPARE(screen_id, 46);
        QVERIFY(DDU_Maintenance_Password_lock);
        QVERIFY(!ui.Gmessage->isVisible());
        QCOMPARE(deleteeventrecord, 0);
        QCOMPARE(granted, 0);
        QVERIFY(maintenance_commands::waitUntilIdle(10000));
        QVERIFY(f.sandboxed.records().isEmpty());
        QCOMPARE(dds_info[1].load(), 5);
        QVERIFY(QFile::exists(platform::faultDir() + QStringLiteral("LOCO_DETAILS_04_03_2024.txt")));
        return;
    }

    // The pad closes and gives the page number back (the maintenance area
    // then sets its own).
    QVERIFY(!ui.Gpassword->isVisible());
    QCOMPARE(PasswordPad_Stage, 0);
    QCOMPARE(key_pressure_max, 3);
    // The configure and settings pages set their own.
    const int expectedScreen = c.stage == 2 ? 21 : c.stage == 3 ? 16 : c.stage == 4 ? 20 : kept;
    QCOMPARE(screen_id, expectedScreen);
    QVERIFY(password_text.isEmpty());
    QVERIFY(ui.pwd_text_maint->text().isEmpty());
    QCOMPARE(!DDU_Maintenance_Password_lock, c.unlocks);
    QCOMPARE(int(access_codes::maintenanceUnlockedBy()), c.unlockedBy);

    switch (c.stage) {
    case 2:
        QVERIFY(ui.Gmaint_ddudisp->isVisible());
        QCOMPARE(w.navigation().we_are_in_home, 0);
        QCOMPARE(ui.maintenance->styleSheet(), key_menu_select_Style);
        break;
    case 6:
        QVERIFY(ui.Gdiagnostics->isVisible());
        // The question stays beneath the pad until the result replaces it.
        QTRY_COMPARE(ui.err_txt->text(), QStringLiteral("File Deleted"));
        QVERIFY(ui.Gmessage->isVisible());
        QCOMPARE(ui.err_header->text(), QStringLiteral("INFORMATION"));
        QCOMPARE(dds_info[1].load(), 0);
        break;
    case 7:
        QVERIFY(ui.Gfile_transfer->isVisible());
        QVERIFY(ui.Gpassword_blur_2->isVisible());
        QCOMPARE(ui.Gfile_transfer->geometry(), QRect(260, 220, 490, 250));
        QCOMPARE(f.button("topendrive")->geometry(), QRect(30, 110, 165, 60));
        QCOMPARE(f.button("close_button")->geometry(), QRect(440, 1, 50, 40));
        QVERIFY(blurr_screen_present);
        f.button("close_button")->click();
        QVERIFY(!ui.Gfile_transfer->isVisible());
        QVERIFY(!blurr_screen_present);
        break;
    case 8:
        QTRY_COMPARE(dds_info[0].load() + dds_info[1].load() + dds_info[2].load(), 0);
        break;
    case 11:
        QVERIFY(ui.Gmessage->isVisible());
        QCOMPARE(ui.err_txt->text(), QStringLiteral("Do you want to calibrate"));
        QCOMPARE(error_show_yesno_enable, 1);
        QCOMPARE(masterslave_flag, 1);
        break;
    case 12:
        QTRY_VERIFY(ui.Gmessage->isVisible());
        QCOMPARE(ui.err_header->text(), QStringLiteral("DELETE EVENT RECORD"));
        QCOMPARE(ui.err_txt->text(), QStringLiteral("File Deleted"));
        QVERIFY(!QFile::exists(platform::faultDir() + QStringLiteral("LOCO_DETAILS_04_03_2024.txt")));
        QCOMPARE(deleteeventrecord, 0);
        break;
    default:
        // The pages that open, and the reset: no box, no overlay.
        QVERIFY(!ui.Gmessage->isVisible());
        QVERIFY(!blurr_screen_present);
        break;
    }
    if (c.stage != 8 && c.stage != 6)
        QCOMPARE(dds_info[1].load(), 5);
    if (c.stage != 12) {
        QVERIFY(maintenance_commands::waitUntilIdle(10000));
        QVERIFY(QFile::exists(platform::faultDir() + QStringLiteral("LOCO_DETAILS_04_03_2024.txt")));
        QVERIFY(f.sandboxed.records().isEmpty());
    }
}

void TestPasswordPad::padWithoutAnActionSaysSoAndCloses()
{
    PopupFixture &f = sharedPad().f;
    MainWindow &w = *f.window;
    Ui_MainWindow &ui = f.ui();
    screen_id = 1;
    w.askCode(pad_stage::DduConfigure, QStringLiteral("DDU CONFIGURE"), {}, PadFocus::AfterAction);
    // Still the code first.
    f.type(kFirst);
    f.padOk();
    QCOMPARE(ui.pwd_text_maint->text(), QStringLiteral("INVALID PASSWORD"));
    f.type(kSecond);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Not available in this program yet")));
    f.padOk();
    QVERIFY(!ui.Gpassword->isVisible());
    QVERIFY(!ui.Gpassword_blur->isVisible());
    QCOMPARE(PasswordPad_Stage, 0);
    QCOMPARE(screen_id, 1);
    QVERIFY(!ui.GConfigure->isVisible());
}

void TestPasswordPad::nextDigitAfterAnErrorStartsANewEntry()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    askerOf(3)(f, w);
    f.type(QStringLiteral("12"));
    f.button("b_keyC")->click();
    QCOMPARE(password_text, QStringLiteral("1"));
    f.padOk();
    QCOMPARE(ui.pwd_text_maint->text(), QStringLiteral("INVALID PASSWORD"));
    f.shot(QStringLiteral("pad_invalid"));

    // C on the message leaves it; the next digit starts afresh, masked.
    f.button("b_keyC")->click();
    QCOMPARE(ui.pwd_text_maint->text(), QStringLiteral("INVALID PASSWORD"));
    f.type(QStringLiteral("7"));
    QVERIFY(!password_style_changed);
    QCOMPARE(ui.pwd_text_maint->echoMode(), QLineEdit::Password);
    QCOMPARE(ui.pwd_text_maint->styleSheet(), Password_Text_Style);
    QCOMPARE(password_text, QStringLiteral("7"));
    f.type(QStringLiteral("385"));
    f.shot(QStringLiteral("pad_typing"));
    f.padOk();
    QVERIFY(!ui.Gpassword->isVisible());
    QCOMPARE(PasswordPad_Stage, 0);
}

void TestPasswordPad::closeButtonRestoresThePageAndRunsNothing()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    screen_id = 21;
    askerOf(2)(f, w);
    QVERIFY(blurr_screen_present);
    f.type(kFirst);
    f.button("pwd_close_button")->click();
    QVERIFY(!ui.Gpassword->isVisible());
    QVERIFY(!ui.Gpassword_blur->isVisible());
    QVERIFY(!blurr_screen_present);
    QCOMPARE(screen_id, 21);
    QCOMPARE(key_pressure_max, 3);
    QCOMPARE(PasswordPad_Stage, 0); // nothing of a closed pad stays behind
    QVERIFY(DDU_Maintenance_Password_lock);
    QVERIFY(!ui.Gmaint_ddudisp->isVisible());
    QVERIFY(password_text.isEmpty());

    // The next opening starts empty.
    askerOf(3)(f, w);
    QVERIFY(ui.pwd_text_maint->text().isEmpty());
    QCOMPARE(old_screen_id, 21);
}

void TestPasswordPad::homeClosesThePadWithNothingLeft()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    askerOf(2)(f, w);
    f.type("12");
    QVERIFY(!password_text.isEmpty());
    ui.home->click();
    QVERIFY(!ui.Gpassword->isVisible());
    QVERIFY(password_text.isEmpty());
    QVERIFY(ui.pwd_text_maint->text().isEmpty());
    QCOMPARE(PasswordPad_Stage, 0);
}

void TestPasswordPad::maintenanceMenuSkipsThePadOnlyWhileUnlocked()
{
    PopupFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    ui.maintenance->click();
    QVERIFY(ui.Gpassword->isVisible());
    QCOMPARE(PasswordPad_Stage, 2);
    QCOMPARE(ui.pwd_header->text(), QStringLiteral("MAINTENANCE"));
    f.type(kFirst);
    f.padOk();
    QVERIFY(ui.Gmaint_ddudisp->isVisible());

    // Home, then the menu entry again: no pad while unlocked.
    ui.home->click();
    QVERIFY(!ui.Gmaint_ddudisp->isVisible());
    timer_increment = 500;
    ui.maintenance->click();
    QVERIFY(!ui.Gpassword->isVisible());
    QVERIFY(ui.Gmaint_ddudisp->isVisible());
    QCOMPARE(timer_increment, 0);
    QCOMPARE(f.window->navigation().we_are_in_home, 0);

    // Relocked by the refresh tick: the pad is back.
    ui.home->click();
    DDU_Maintenance_Password_lock = true;
    ui.maintenance->click();
    QVERIFY(ui.Gpassword->isVisible());
    QCOMPARE(PasswordPad_Stage, 2);
}

void TestPasswordPad::firstCodeUnlockDoesNotOpenASecondCodeAction()
{
    PopupFixture f;
    MainWindow &w = f.open();
    askerOf(2)(f, w);
    f.type(kFirst);
    f.padOk();
    QVERIFY(!DDU_Maintenance_Password_lock);
    QVERIFY(access_codes::stageOpenWithoutPad(1));
    QVERIFY(!access_codes::stageOpenWithoutPad(5));

    // The reset of locked converters still asks for the second code, and
    // the first code does not open it.
    askerOf(5)(f, w);
    QVERIFY(f.ui().Gpassword->isVisible());
    f.type(kFirst);
    f.padOk();
    QCOMPARE(f.ui().pwd_text_maint->text(), QStringLiteral("INVALID PASSWORD"));
    f.type(kSecond);
    f.padOk();
    QVERIFY(!f.ui().Gpassword->isVisible());
    QVERIFY(access_codes::stageOpenWithoutPad(5));
    QVERIFY(access_codes::stageOpenWithoutPad(2));
}

void TestPasswordPad::changedCodeApplies()
{
    PopupFixture f;
    MainWindow &w = f.open();
    QVERIFY(access_codes::setCode(access_codes::Code::First, QStringLiteral("918273")));
    askerOf(2)(f, w);
    f.type(kFirst);
    f.padOk();
    QCOMPARE(f.ui().pwd_text_maint->text(), QStringLiteral("INVALID PASSWORD"));
    QVERIFY(DDU_Maintenance_Password_lock);
    f.type(QStringLiteral("918273"));
    f.padOk();
    QVERIFY(!f.ui().Gpassword->isVisible());
    QVERIFY(!DDU_Maintenance_Password_lock);
}

void TestPasswordPad::logNeverShowsWhatWasTyped()
{
    PopupFixture f;
    MainWindow &w = f.open();
    QStringList lines;
    {
        // The bus thread logs too: the capture takes every thread's lines.
        const LogCapture log;
        askerOf(3)(f, w);
        f.type(QStringLiteral("90817263"));
        f.padOk();
        f.type(kSecond);
        f.padOk();
        askerOf(1)(f, w);
        f.type(kFirst);
        f.padOk();
        // A touch away from the pad is logged: the capture sees the log.
        w.Touch_Screen_Connect(10, 10);
        lines = log.lines();
    }
    QVERIFY(!lines.isEmpty());
    for (const QString &line : std::as_const(lines)) {
        for (const QString &typed : {QStringLiteral("90817263"), kSecond, kFirst, QStringLiteral("b_key")})
            QVERIFY2(!line.contains(typed), qPrintable(line));
    }
}

void TestPasswordPad::recalibrationRunsOnlyAfterCodeAndBothConfirmations()
{
    PopupFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    QVERIFY(QDir().mkpath(QFileInfo(platform::pointercalFile()).absolutePath()));
    makeFile(platform::pointercalFile(), "calibration");

    f.button("Calibrate")->click();
    QCOMPARE(PasswordPad_Stage, 11);
    QCOMPARE(ui.pwd_header->text(), QStringLiteral("CALIBRATE"));
    f.type(kSecond);
    f.padOk();

    // The question opens with YES under the key cursor.
    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.ok->text(), QStringLiteral("YES"));
    QCOMPARE(ui.ok->styleSheet(), Key_submenu_border_Bright_Style);
    QCOMPARE(ui.no->styleSheet(), Key_submenu_Style);
    ui.ok->click();
    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Calibration screen will appear after system restart"));
    QCOMPARE(ui.err_txt->styleSheet(),
             QStringLiteral("font-size: 14px;background-color: rgba(0,0,0,0);border-color: rgba(0,0,0,0);"));
    QCOMPARE(masterslave_flag, 2);
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
    QVERIFY(f.sandboxed.records().isEmpty());
    QVERIFY(QFile::exists(platform::pointercalFile()));

    ui.ok->click();
    QVERIFY(!ui.Gmessage->isVisible());
    QCOMPARE(masterslave_flag, 0);
    QTRY_COMPARE(f.sandboxed.records().size(), 2);
    const QList<platform::CommandRecord> expected{
        {QStringLiteral("rm"), {QStringLiteral("-f"), platform::pointercalFile()}},
        {QStringLiteral("reboot"), {}},
    };
    QCOMPARE(f.sandboxed.records(), expected);
    QVERIFY(!QFile::exists(platform::pointercalFile()));
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
    QVERIFY(!ui.Gmessage->isVisible()); // no failure to report
}

void TestPasswordPad::recalibrationEndsOnNo()
{
    PopupFixture f;
    MainWindow &w = f.open();
    f.button("Calibrate")->click();
    f.type(kSecond);
    f.padOk();
    f.ui().no->click();
    QVERIFY(!f.ui().Gmessage->isVisible());
    QCOMPARE(masterslave_flag, 0);
    // A later OK on another box starts nothing.
    w.error_show(QStringLiteral("File Saved"), 2);
    f.ui().ok->click();
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
    QVERIFY(f.sandboxed.records().isEmpty());
}

void TestPasswordPad::failedCalibrationRemovalIsReportedAndDoesNotRestart()
{
    PopupFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    QVERIFY(QDir().mkpath(QFileInfo(platform::pointercalFile()).absolutePath()));
    makeFile(platform::pointercalFile(), "calibration");
    f.sandboxed.scriptFailure(QStringLiteral("rm"), 1);
    f.button("Calibrate")->click();
    f.type(kSecond);
    f.padOk();
    ui.ok->click(); // YES
    ui.ok->click(); // OK on the notice
    QTRY_VERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_header->text(), QStringLiteral("ERROR"));
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Touch recalibration failed"));
    QCOMPARE(f.sandboxed.programs(), QStringList{QStringLiteral("rm")});
    QVERIFY(QFile::exists(platform::pointercalFile()));
}

void TestPasswordPad::eventRecordDeletionRemovesOnlyTheParameterLogs()
{
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    const QString fault = platform::faultDir();
    // Every file whose name begins with LOCO_, whatever follows (a space
    // or a shell pattern character is just part of a name).
    const QStringList logs{fault + QStringLiteral("LOCO_*"), fault + QStringLiteral("LOCO_DETAILS_04_03_2024.txt"),
                           fault + QStringLiteral("LOCO_DETAILS_02_03_2024.txt"), fault + QStringLiteral("LOCO_x y")};
    for (const QString &path : logs)
        makeFile(path);
    // Not parameter logs.
    makeFile(fault + QStringLiteral("DDS_fault1"));
    makeFile(fault + QStringLiteral("loco_lower.txt"));
    QVERIFY(QDir().mkpath(fault + QStringLiteral("LOCO_folder")));
    // The parameter logger writes the day's file of its own: stop it, and
    // expect its file too.
    stopWorkerThreads();
    QStringList expected;
    for (const QString &name : QDir(fault).entryList({QStringLiteral("LOCO_*")}, QDir::Files | QDir::CaseSensitive))
        expected << fault + name;
    expected.sort();
    QVERIFY(expected.size() >= logs.size());

    askerOf(12)(f, w);
    f.type(kFirst);
    f.padOk();
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
    QVERIFY(f.sandboxed.records().isEmpty());
    f.type(kSecond);
    f.padOk();

    QTRY_VERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_header->text(), QStringLiteral("DELETE EVENT RECORD"));
    QCOMPARE(ui.err_txt->text(), QStringLiteral("File Deleted"));
    QCOMPARE(f.sandboxed.records().size(), 1);
    const platform::CommandRecord rm = f.sandboxed.records().first();
    QCOMPARE(rm.program, QStringLiteral("rm"));
    QCOMPARE(rm.args.mid(0, 2), (QStringList{QStringLiteral("-f"), QStringLiteral("--")}));
    QStringList removed = rm.args.mid(2);
    removed.sort();
    QCOMPARE(removed, expected);
    for (const QString &path : expected)
        QVERIFY(!QFile::exists(path));
    QVERIFY(QFile::exists(fault + QStringLiteral("DDS_fault1")));
    QVERIFY(QFile::exists(fault + QStringLiteral("loco_lower.txt")));
    QVERIFY(QFileInfo(fault + QStringLiteral("LOCO_folder")).isDir());
}

// The page says what happened: a failing command, or a command that claims
// success but leaves the files (a runner that performs nothing).
void TestPasswordPad::failedEventRecordDeletionIsReported_data()
{
    QTest::addColumn<bool>("commandFails");
    QTest::newRow("command fails") << true;
    QTest::newRow("files left behind") << false;
}

void TestPasswordPad::failedEventRecordDeletionIsReported()
{
    QFETCH(bool, commandFails);
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    platform::RecordingRunner inert; // records, performs nothing
    if (commandFails)
        f.sandboxed.scriptFailure(QStringLiteral("rm"));
    else
        platform::setRunner(&inert);
    const QString log = platform::faultDir() + QStringLiteral("LOCO_DETAILS_04_03_2024.txt");
    makeFile(log);

    askerOf(12)(f, w);
    f.type(kSecond);
    f.padOk();
    QTRY_VERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_header->text(), QStringLiteral("ERROR"));
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Event Record File Not Deleted!"));
    QVERIFY(QFile::exists(log));
    QCOMPARE((commandFails ? f.sandboxed : inert).programs(), QStringList{QStringLiteral("rm")});
    platform::setRunner(&f.sandboxed);
}

void TestPasswordPad::failedDiagnosticDeletionIsReported_data()
{
    QTest::addColumn<int>("stage");
    QTest::newRow("YES on deleting the diagnostics") << 6;
    QTest::newRow("clear DDS") << 8;
}

void TestPasswordPad::failedDiagnosticDeletionIsReported()
{
    QFETCH(int, stage);
    PopupFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    // A folder where the second DDS file belongs: it cannot be emptied.
    const QString blocked = DDS_File_Path(2);
    QFile::remove(blocked);
    QVERIFY(QDir().mkpath(blocked));
    auto *status = ui.centralWidget->findChild<QLabel *>(QStringLiteral("ddsstatus_label"));
    QVERIFY(status);
    status->setText(QString());

    dds_info[DdsInfo::NewDDS] = 1; // records to delete: the database page asks
    askerOf(stage)(f, w);
    f.type(kSecond);
    f.padOk();
    // The database page's question stays beneath the pad until the result
    // replaces it.
    QTRY_COMPARE(ui.err_txt->text(), QStringLiteral("Diagnostic Records Not Deleted!"));
    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_header->text(), QStringLiteral("ERROR"));
    QVERIFY(status->text().isEmpty());
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
}

QTEST_MAIN(TestPasswordPad)
#include "test_password_pad.moc"
