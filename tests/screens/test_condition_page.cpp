// The condition data page on a started window: entry validation, the
// pending look, what Save writes (Loco_Number and Wheel_Dia in the
// relocated tree, the energy reset requests), Discard, the DDU2 view, and
// that neither an unedited row nor an earlier visit leaks into a save.

#include "shell/shell_fixture.h"
#include "shell/touch_rig.h"

#include "bus/energy_counters.h"
#include "bus/wheel_dia_file.h"
#include "recorder/recorder_state.h"
#include "screens/process/process_screen.h"
#include "screens/screen_list.h"

#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const char *const kPageButtons[] = {"loco_edit", "b1m1_edit", "b1m2_edit",  "b1m3_edit",
                                    "b2m1_edit", "b2m2_edit", "b2m3_edit",  "cons_reset",
                                    "rege_reset", "condition_savechg", "condition_dischg"};

// Types `digits` on the entry pad and presses OK.
void typeEntry(MainWindow &w, const QString &digits)
{
    ConditionPage &page = w.screens().process().condition();
    for (QChar c : digits) {
        const int d = c.digitValue();
        page.padCell(d / 6, d % 6);
    }
    page.padCell(1, 5);
}

using Keys = QList<KeypadKey>;

} // namespace

Q_DECLARE_METATYPE(Keys)

class TestConditionPage : public QObject {
    Q_OBJECT

private slots:
    void validation_data();
    void validation();
    void entryPad();
    void saveWritesFilesAndKeepsUneditedRows();
    void saveRefusesDiametersNeverReceived();
    void saveRefusalNamesTheWheels_data();
    void saveRefusalNamesTheWheels();
    void energyResetAndDiscard();
    void pendingChangesDoNotSurviveAVisit();
    void accessAndRoles();
    void noCabShowsTheValuesWithNothingToEdit();
    void noCabKeepsTheLayoutAndNothingActs();
    void entryPopupTakesTheKeys_data();
    void entryPopupTakesTheKeys();
};

void TestConditionPage::validation_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("loco 5 digits") << 0 << "31005" << true;
    QTest::newRow("loco five zeros") << 0 << "00000" << true;
    QTest::newRow("loco 4 digits") << 0 << "3100" << false;
    QTest::newRow("loco 6 digits") << 0 << "310055" << false;
    QTest::newRow("wheel 900") << 1 << "900" << true;
    QTest::newRow("wheel 1092") << 6 << "1092" << true;
    QTest::newRow("wheel 899") << 2 << "899" << false;
    QTest::newRow("wheel 1093") << 3 << "1093" << false;
    QTest::newRow("wheel leading zero") << 4 << "0950" << true;
    QTest::newRow("wheel empty") << 5 << "" << false;
    QTest::newRow("wheel too long for int") << 1 << "99999999999" << false;
    QTest::newRow("energy row") << 7 << "950" << false;
}

void TestConditionPage::validation()
{
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QCOMPARE(ConditionPage::validEntry(row, value), accepted);
}

void TestConditionPage::entryPad()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    DDU_Maintenance_Password_lock = false;
    clickNamed(w, "condition");
    QVERIFY(ui.Gcondition->isVisible());
    clickNamed(w, "b1m1_edit");
    QVERIFY(ui.Gcondition_edit->isVisible());
    QCOMPARE(DialogBox_Select, 6);
    QCOMPARE(ui.edit_info->text(), QStringLiteral("Enter Bogie1 Motor1 Wheel Diameter"));
    ConditionPage &page = w.screens().process().condition();
    page.padCell(1, 4); // C on an empty entry
    QCOMPARE(ui.edit_text->text(), QString());
    typeEntry(w, "899");
    QCOMPARE(ui.edit_text->text(), QStringLiteral("Invalid Data"));
    QVERIFY(ui.Gcondition_edit->isVisible());
    typeEntry(w, "0950"); // starts afresh after the refusal
    QVERIFY(!ui.Gcondition_edit->isVisible());
    QCOMPARE(DialogBox_Select, 0);
    QTableWidgetItem *item = ui.t_condition->item(1, 1);
    QCOMPARE(item->text(), QStringLiteral("[ 0950 ]"));
    QCOMPARE(item->foreground().color(), QColor("#000000"));
    QCOMPARE(item->background().color(), QColor(241, 241, 195, 120));
    // A pending row does not follow the image; the others do.
    guiImage().MVB_Wheel1_Dia_Bog1_String = "1000";
    guiImage().MVB_Wheel2_Dia_Bog1_String = "1001";
    page.update();
    QCOMPARE(ui.t_condition->item(1, 1)->text(), QStringLiteral("[ 0950 ]"));
    QCOMPARE(ui.t_condition->item(2, 1)->text(), QStringLiteral("1001"));
}

void TestConditionPage::saveWritesFilesAndKeepsUneditedRows()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    DDU_Maintenance_Password_lock = false;
    const int kept[6] = {1000, 1010, 1020, 1030, 1040, 1050};
    std::atomic<int> *wheels[6] = {&File_Motor11, &File_Motor12, &File_Motor13,
                                   &File_Motor21, &File_Motor22, &File_Motor23};
    for (int i = 0; i < 6; ++i)
        *wheels[i] = kept[i];
    // The bus has not delivered the wheel texts yet: the rows are empty.
    guiImage().MVB_Wheel1_Dia_Bog1_String.clear();
    guiImage().MVB_Wheel3_Dia_Bog2_String.clear();
    clickNamed(w, "condition");
    clickNamed(w, "loco_edit");
    typeEntry(w, "31005");
    clickNamed(w, "b1m2_edit");
    typeEntry(w, "0950");
    clickNamed(w, "condition_savechg");
    QCOMPARE(fileBytes(Loco_No_Dir()), QByteArray("$^31005^@\n"));
    // Unedited rows keep the kept diameters, not 0 from an empty text.
    QCOMPARE(fileBytes(WheelDia_Dir()), QByteArray("$^1000^950^1020^1030^1040^1050^@\n"));
    QCOMPARE(Wheel_bool.load(), 1);
    QCOMPARE(ui.t_condition->item(2, 1)->text(), QStringLiteral("950"));
    // The refresh shows the saved diameters, and a second save builds on them.
    w.screens().process().condition().update();
    QCOMPARE(ui.t_condition->item(2, 1)->text(), QStringLiteral("950"));
    QCOMPARE(ui.t_condition->item(1, 1)->text(), QStringLiteral("1000"));
    clickNamed(w, "b2m3_edit");
    typeEntry(w, "1092");
    clickNamed(w, "condition_savechg");
    QCOMPARE(fileBytes(WheelDia_Dir()), QByteArray("$^1000^950^1020^1030^1040^1092^@\n"));
    QVERIFY(!w.screens().process().condition().pending(6));
}

void TestConditionPage::saveRefusesDiametersNeverReceived()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    DDU_Maintenance_Password_lock = false;
    // Only bogie 1 motor 1 was ever received; the others are unknown.
    std::atomic<int> *wheels[6] = {&File_Motor11, &File_Motor12, &File_Motor13,
                                   &File_Motor21, &File_Motor22, &File_Motor23};
    for (std::atomic<int> *wheel : wheels)
        *wheel = 0;
    File_Motor11 = 1000;
    const QByteArray wheelsBefore = fileBytes(WheelDia_Dir());
    const QByteArray locoBefore = fileBytes(Loco_No_Dir());
    clickNamed(w, "condition");
    clickNamed(w, "loco_edit");
    typeEntry(w, "31005");
    clickNamed(w, "b1m2_edit");
    typeEntry(w, "0950");
    clickNamed(w, "condition_savechg");
    // Refused as a whole: no zero diameter stored, the vehicle's diameters
    // still taken, nothing else saved, the entries still staged.
    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Wheel diameters unknown:\nBogie 1 Wheel M3\nBogie 2 Wheel M1, M2, M3"));
    QCOMPARE(fileBytes(WheelDia_Dir()), wheelsBefore);
    QCOMPARE(fileBytes(Loco_No_Dir()), locoBefore);
    QCOMPARE(Wheel_bool.load(), 0);
    QCOMPARE(File_Motor12.load(), 0);
    ConditionPage &page = w.screens().process().condition();
    QVERIFY(page.pending(0));
    QVERIFY(page.pending(2));
    clickNamed(w, "ok");

    // Once every unknown diameter is entered the save goes through.
    const char *const edits[] = {"b1m3_edit", "b2m1_edit", "b2m2_edit", "b2m3_edit"};
    for (const char *edit : edits) {
        clickNamed(w, edit);
        typeEntry(w, "1001");
    }
    clickNamed(w, "condition_savechg");
    QVERIFY(!ui.Gmessage->isVisible());
    QCOMPARE(fileBytes(WheelDia_Dir()), QByteArray("$^1000^950^1001^1001^1001^1001^@\n"));
    QCOMPARE(fileBytes(Loco_No_Dir()), QByteArray("$^31005^@\n"));
    QCOMPARE(Wheel_bool.load(), 1);
}

// A save with a wheel entered stores all six diameters: one that is
// unknown refuses the save, and the message names each such wheel as the
// page's rows do, by bogie. Entering it lets the save through.
void TestConditionPage::saveRefusalNamesTheWheels_data()
{
    QTest::addColumn<QList<int>>("kept"); // bogie 1 motors 1 to 3, then bogie 2; 0 unknown
    QTest::addColumn<QStringList>("entries"); // "<edit button>:<digits>"
    QTest::addColumn<QString>("refusal"); // empty: saved
    QTest::addColumn<QByteArray>("saved"); // the wheel file after the save; empty: untouched
    const QList<int> unknown{0, 0, 0, 0, 0, 0};
    const QList<int> known{1000, 1010, 1020, 1030, 1040, 1050};
    QTest::newRow("one valid among five unknown")
        << unknown << QStringList{"b1m1_edit:1000"}
        << "Wheel diameters unknown:\nBogie 1 Wheel M2, M3\nBogie 2 Wheel M1, M2, M3" << QByteArray();
    QTest::newRow("one unknown") << QList<int>{1000, 1010, 1020, 1030, 0, 1050} << QStringList{"b1m1_edit:1001"}
                                 << "Wheel diameter unknown:\nBogie 2 Wheel M2" << QByteArray();
    QTest::newRow("all unknown, only the number entered")
        << unknown << QStringList{"loco_edit:31005"} << QString() << QByteArray();
    QTest::newRow("all unknown, all entered")
        << unknown
        << QStringList{"b1m1_edit:1000", "b1m2_edit:1001", "b1m3_edit:1002", "b2m1_edit:1003", "b2m2_edit:1004",
                       "b2m3_edit:1005"}
        << QString() << QByteArray("$^1000^1001^1002^1003^1004^1005^@\n");
    // A kept diameter is saved as it came, whatever its value: the range
    // holds for what a maintainer types.
    QTest::newRow("a kept one outside the entry's range")
        << QList<int>{1000, 1010, 2000, 1030, 1040, 1050} << QStringList{"b1m1_edit:950"} << QString()
        << QByteArray("$^950^1010^2000^1030^1040^1050^@\n");
    QTest::newRow("all valid") << known << QStringList{"b2m2_edit:0950"} << QString()
                               << QByteArray("$^1000^1010^1020^1030^950^1050^@\n");
}

void TestConditionPage::saveRefusalNamesTheWheels()
{
    QFETCH(QList<int>, kept);
    QFETCH(QStringList, entries);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, saved);
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    DDU_Maintenance_Password_lock = false;
    std::atomic<int> *wheels[6] = {&File_Motor11, &File_Motor12, &File_Motor13,
                                   &File_Motor21, &File_Motor22, &File_Motor23};
    for (int i = 0; i < 6; ++i)
        *wheels[i] = kept[i];
    const QByteArray wheelsBefore = fileBytes(WheelDia_Dir());
    clickNamed(w, "condition");
    for (const QString &entry : entries) {
        clickNamed(w, entry.section(QLatin1Char(':'), 0, 0).toLatin1().constData());
        typeEntry(w, entry.section(QLatin1Char(':'), 1));
        QVERIFY(!ui.Gcondition_edit->isVisible());
    }
    clickNamed(w, "condition_savechg");
    ConditionPage &page = w.screens().process().condition();
    if (!refusal.isEmpty()) {
        QVERIFY(ui.Gmessage->isVisible());
        QCOMPARE(ui.err_header->text(), QStringLiteral("ERROR"));
        QCOMPARE(ui.err_txt->text(), refusal);
        // Nothing saved, the entries still staged.
        QCOMPARE(fileBytes(WheelDia_Dir()), wheelsBefore);
        QCOMPARE(Wheel_bool.load(), 0);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(wheels[i]->load(), kept[i]);
        for (const QString &entry : entries) {
            const QByteArray button = entry.section(QLatin1Char(':'), 0, 0).toLatin1();
            const auto at = std::find_if(std::begin(kPageButtons), std::end(kPageButtons),
                                         [&](const char *name) { return button == name; });
            QVERIFY(page.pending(int(at - std::begin(kPageButtons))));
        }
        return;
    }
    QVERIFY(!ui.Gmessage->isVisible());
    QCOMPARE(fileBytes(WheelDia_Dir()), saved.isEmpty() ? wheelsBefore : saved);
    QCOMPARE(Wheel_bool.load(), saved.isEmpty() ? 0 : 1);
    for (int row = 0; row < ConditionPage::kRows; ++row)
        QVERIFY(!page.pending(row));
}

void TestConditionPage::energyResetAndDiscard()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    DDU_Maintenance_Password_lock = false;
    guiImage().MVB_Energy_Consumbed_String = "950";
    const QByteArray wheelsBefore = fileBytes(WheelDia_Dir());
    clickNamed(w, "condition");
    clickNamed(w, "cons_reset");
    clickNamed(w, "cons_reset");
    QCOMPARE(ui.t_condition->item(7, 1)->text(), QStringLiteral("[ 950 ]")); // bracketed once
    clickNamed(w, "condition_savechg");
    QCOMPARE(Energy_Consumbed_reset.load(), 1);
    QCOMPARE(Energy_Regenerated_reset.load(), 0);
    QCOMPARE(ui.t_condition->item(7, 1)->text(), QStringLiteral("0"));
    QCOMPARE(fileBytes(WheelDia_Dir()), wheelsBefore); // no file written for a reset alone

    clickNamed(w, "rege_reset");
    clickNamed(w, "condition_dischg");
    clickNamed(w, "condition_savechg");
    QCOMPARE(Energy_Regenerated_reset.load(), 0);
}

void TestConditionPage::pendingChangesDoNotSurviveAVisit()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    f.tick();
    DDU_Maintenance_Password_lock = false;
    clickNamed(w, "condition");
    clickNamed(w, "rege_reset");
    clickNamed(w, "loco_edit");
    typeEntry(w, "12345");
    clickNamed(w, "node"); // leaves without Save or Discard
    const QByteArray locoBefore = fileBytes(Loco_No_Dir());
    clickNamed(w, "condition");
    clickNamed(w, "condition_savechg");
    QCOMPARE(Energy_Regenerated_reset.load(), 0);
    QCOMPARE(fileBytes(Loco_No_Dir()), locoBefore);
}

void TestConditionPage::accessAndRoles()
{
    ShellFixture f(2); // cab 2: this unit is DDU2
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    QVERIFY(DDU_Maintenance_Password_lock);
    clickNamed(w, "condition");
    QVERIFY(ui.Gpassword->isVisible());
    QCOMPARE(PasswordPad_Stage, 1);
    QCOMPARE(DialogBox_Select, 2);
    QCOMPARE(ui.pwd_header->text(), QStringLiteral("CONDITION DATA"));
    QVERIFY(!ui.Gcondition->isVisible());
    // The right code hands over to the page.
    w.PasswordPad_Operation_Stage(QStringLiteral("5062")); // the first code's default
    QVERIFY(!ui.Gpassword->isVisible());
    QVERIFY(ui.Gcondition->isVisible());
    QVERIFY(!DDU_Maintenance_Password_lock);
    QVERIFY(ui.t_condition->isColumnHidden(3));
    QVERIFY(!ui.loco_edit->isVisible());
    QVERIFY(!ui.condition_savechg->isVisible());
    QCOMPARE(ui.t_condition->geometry(), QRect(35, 87, 720, 396));
    QCOMPARE(ui.t_condition->item(8, 0)->text(), QStringLiteral("Energy Regenerated"));
    QCOMPARE(ui.t_condition->item(8, 2)->text(), QStringLiteral("kWh"));
}

void TestConditionPage::noCabShowsTheValuesWithNothingToEdit()
{
    // No cab chosen yet: the page opens for the first time. Nothing can be
    // edited without a role, so it shows the values as the DDU2 view does,
    // never the form's placeholder boxes.
    ShellFixture f(0);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    QCOMPARE(DDU_Select.load(), 0);
    DDU_Maintenance_Password_lock = false;
    clickNamed(w, "condition");
    QVERIFY(ui.Gcondition->isVisible());
    QCOMPARE(ui.t_condition->geometry(), QRect(35, 87, 720, 396));
    QCOMPARE(ui.condition_header->geometry(), QRect(35, 43, 720, 46));
    QVERIFY(ui.t_condition->isColumnHidden(3));
    QCOMPARE(ui.t_condition->columnWidth(0), 292);
    for (const char *name : kPageButtons)
        QVERIFY2(!w.findChild<QWidget *>(QLatin1String(name))->isVisible(), name);
    QCOMPARE(ui.t_condition->item(0, 0)->text(), QStringLiteral("Locomotive Number"));
}

void TestConditionPage::noCabKeepsTheLayoutAndNothingActs()
{
    // No cab chosen since the start (the role is 0 only then): the page is
    // laid out as the view, a new opening keeps that layout, and neither a
    // click (the form's slots reach hidden buttons too) nor a key on Edit,
    // Reset, Save or Discard stages, writes or opens anything. The first
    // opening once a cab is chosen lays the page out for that role.
    ShellFixture f(0);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    QCOMPARE(DDU_Select.load(), 0);
    DDU_Maintenance_Password_lock = false;
    clickNamed(w, "condition");
    const QRect table = ui.t_condition->geometry();
    const QRect header = ui.condition_header->geometry();
    const QByteArray locoBefore = fileBytes(Loco_No_Dir());
    const QByteArray wheelsBefore = fileBytes(WheelDia_Dir());
    ConditionPage &page = w.screens().process().condition();

    auto nothingActed = [&] {
        QVERIFY(!ui.Gcondition_edit->isVisible());
        QVERIFY(!ui.Gpassword_blur->isVisible());
        QCOMPARE(DialogBox_Select, 0);
        for (int row = 0; row < ui.t_condition->rowCount(); ++row)
            QVERIFY2(!page.pending(row), qPrintable(QString::number(row)));
        QCOMPARE(ui.t_condition->item(ConditionPage::kConsumedRow, 1)->text(),
                 guiImage().MVB_Energy_Consumbed_String);
        QCOMPARE(fileBytes(Loco_No_Dir()), locoBefore);
        QCOMPARE(fileBytes(WheelDia_Dir()), wheelsBefore);
        QCOMPARE(Energy_Consumbed_reset.load(), 0);
        QCOMPARE(Energy_Regenerated_reset.load(), 0);
        QCOMPARE(Wheel_bool.load(), 0);
    };

    // Reset before Save: a save that ran after a reset that staged would
    // ask the bus thread to zero a counter.
    for (const char *name : kPageButtons)
        clickNamed(w, name);
    nothingActed();
    if (QTest::currentTestFailed())
        return;

    clickNamed(w, "condition");
    QCOMPARE(ui.t_condition->geometry(), table);
    QCOMPARE(ui.condition_header->geometry(), header);
    QVERIFY(ui.t_condition->isColumnHidden(3));
    for (const char *name : kPageButtons)
        QVERIFY2(!w.findChild<QWidget *>(QLatin1String(name))->isVisible(), name);

    // By key: Enter at every cursor position the page's ring can hold.
    PressRecorder presses(w);
    for (int position = 0; position < int(std::size(kPageButtons)); ++position) {
        w.navigation().key_press_count = position;
        w.navigation().post(KeypadKey::Enter);
        w.Key_Pressed_Function();
        const QStringList pressed = presses.take();
        for (const char *name : kPageButtons)
            QVERIFY2(!pressed.contains(QLatin1String(name)), name);
    }
    nothingActed();
    if (QTest::currentTestFailed())
        return;

    // The cab pop-up's choice of cab 1 gives the role DDU1: the next
    // opening edits.
    clickNamed(w, "Cab1A");
    QCOMPARE(DDU_Select.load(), 3);
    clickNamed(w, "condition");
    QCOMPARE(ui.t_condition->geometry(), QRect(35, 57, 720, 396));
    QVERIFY(!ui.t_condition->isColumnHidden(3));
    clickNamed(w, "loco_edit");
    QVERIFY(ui.Gcondition_edit->isVisible());
    QCOMPARE(DialogBox_Select, 5);
}

void TestConditionPage::entryPopupTakesTheKeys_data()
{
    QTest::addColumn<Keys>("keys");
    QTest::newRow("Down") << Keys{KeypadKey::Down};
    QTest::newRow("Up") << Keys{KeypadKey::Up};
    QTest::newRow("Enter") << Keys{KeypadKey::Enter};
    QTest::newRow("Down, then Enter") << Keys{KeypadKey::Down, KeypadKey::Enter};
    QTest::newRow("Up, then Enter") << Keys{KeypadKey::Up, KeypadKey::Enter};
}

void TestConditionPage::entryPopupTakesTheKeys()
{
    // While the entry pop-up is open the page's ring behind it does not
    // act: no key moves its cursor or presses Edit, Save or Discard, and the
    // entry stays on its field. Return closes the pop-up as its X does.
    QFETCH(Keys, keys);
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    DDU_Maintenance_Password_lock = false;
    clickNamed(w, "process");
    clickNamed(w, "condition");
    QVERIFY(ui.Gcondition->isVisible());
    // Edit of the second wheel by key: the cursor on b1m2_edit, Enter.
    w.navigation().key_press_count = 2;
    w.Key_Pressed_Function();
    w.navigation().post(KeypadKey::Enter);
    w.Key_Pressed_Function();
    QTRY_VERIFY(ui.Gcondition_edit->isVisible());
    QCOMPARE(ui.edit_info->text(), QStringLiteral("Enter Bogie1 Motor2 Wheel Diameter"));
    const QString framed = ui.b1m2_edit->styleSheet();

    PressRecorder presses(w);
    for (KeypadKey key : keys) {
        w.navigation().post(key);
        w.Key_Pressed_Function();
    }
    QVERIFY2(presses.take().isEmpty(), "a key pressed a control behind the entry");
    QCOMPARE(w.navigation().key_press_count, 2);
    QCOMPARE(ui.b1m2_edit->styleSheet(), framed);
    QVERIFY(ui.Gcondition_edit->isVisible());
    QCOMPARE(DialogBox_Select, 7);
    QCOMPARE(ui.edit_info->text(), QStringLiteral("Enter Bogie1 Motor2 Wheel Diameter"));

    // Return: the pop-up and its overlay go, the page stays with its cursor.
    w.navigation().post(KeypadKey::Return);
    w.Key_Pressed_Function();
    QVERIFY(!ui.Gcondition_edit->isVisible());
    QVERIFY(!ui.Gpassword_blur->isVisible());
    QVERIFY(!blurr_screen_present);
    QVERIFY(ui.Gcondition->isVisible());
    QCOMPARE(w.navigation().key_press_count, 2);
    // The page's keys work again.
    w.navigation().post(KeypadKey::Down);
    w.Key_Pressed_Function();
    QCOMPARE(w.navigation().key_press_count, 3);
}

QTEST_MAIN(TestConditionPage)
#include "test_condition_page.moc"
