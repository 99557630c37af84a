// Shell globals: style sheets kept character for character (irregular forms
// included, since the form and the screens apply them as they stand), the
// start values the navigation relies on, and the paths seen through the shell.

#include "shell/globals.h"
#include "shell/navigation.h"

#include "platform/paths.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestShellGlobals : public QObject {
    Q_OBJECT
private slots:
    void styleSheets_data();
    void styleSheets();
    void styleSheetsParseCleanly_data() { styleSheets_data(); }
    void styleSheetsParseCleanly();
    void startValues();
    void pathsFollowTheRoot();
};

void TestShellGlobals::styleSheets_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Key_menutab_border_Style") << Key_menutab_border_Style
        << "font: 75 22pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(102,102,102);"
           "border:2px solid rgb(122, 122, 122);";
    QTest::newRow("Password_Line_Style") << Password_Line_Style
        << "color #070707;border:2px solid #070707;";
    QTest::newRow("Key_menutab_Style") << Key_menutab_Style
        << "font: 75 22pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(102,102,102);";
    QTest::newRow("Key_menu_Style") << Key_menu_Style
        << "font: 75 20pt DejaVu Sans; background-color: rgb(41, 36, 36); color: rgb(122, 122, 122);"
           "border: 2 px groove rgb(102, 102, 102);";
    QTest::newRow("Password_Button_Style") << Password_Button_Style
        << "font: 26pt DejaVu Serif;font-weight:500;background-color: rgb(94,93,88);color: rgb(0,0,0);"
           "border: 2px solid #070707;background: qradialgradient(cx: 0.3, cy: -0.4,fx: 0.3, fy: -0.4,"
           "radius: 1.35, stop: 0 #6d6e68, stop: 1 #53544f);";
    QTest::newRow("Keypad_Button_Border_Style") << Keypad_Button_Border_Style
        << "background-color: rgb(94,93,88); color: rgb(0, 0, 0); font: 28pt Ubuntu;"
           "border: 1px groove rgb(40,90,102); border:4px solid rgb(122, 122, 122);";
    QTest::newRow("Cab_button_blue") << Cab_button_blue
        << "font: 75 20pt DejaVu Sans;background-color: rgb(40,90,102);color: rgb(122, 122, 122);";
}

void TestShellGlobals::styleSheets()
{
    QFETCH(QString, style);
    QFETCH(QString, expected);
    QCOMPARE(style, expected);
}

// Qt reads each sheet without a complaint (a colour it cannot read, such as
// an rgba() with three values, is logged on every polish and dropped).
void TestShellGlobals::styleSheetsParseCleanly()
{
    QFETCH(QString, style);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QPushButton button;
    button.setStyleSheet(style);
    button.ensurePolished();
    button.grab();
}

void TestShellGlobals::startValues()
{
    resetShellGlobals();
    QCOMPARE(loco_subsys, 1);
    QCOMPARE(key_pressure_max, 3);
    QCOMPARE(DDU_Maintenance_Password_lock, true);
    QCOMPARE(globle_faultlabel, 1);
    QCOMPARE(MVB_enum_EMD, true);
    QCOMPARE(screen_id, 0);
    QVERIFY(timer1 == nullptr);
    QVERIFY(Keypad_Text.isEmpty());
    QVERIFY(MVB_Loco1_NO_String_old.isEmpty());

    // The key navigation starts in the home area, cursor 1, no key waiting.
    const Navigation nav;
    QCOMPARE(nav.we_are_in_home, 1);
    QCOMPARE(nav.key_press_count, 1);
    QCOMPARE(nav.Key_Enter_Pressed(), false);
    QCOMPARE(nav.keyWaiting(), false);

    screen_id = 46;
    Keypad_Text = "123";
    DDU_Maintenance_Password_lock = false;
    resetShellGlobals();
    QCOMPARE(screen_id, 0);
    QVERIFY(Keypad_Text.isEmpty());
    QCOMPARE(DDU_Maintenance_Password_lock, true);
}

void TestShellGlobals::pathsFollowTheRoot()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    platform::setRootOverride(dir.path());
    QCOMPARE(DDS_Fault_DIR(), dir.path() + "/home/qen/file/fault/DDS_fault1");
    QCOMPARE(ENG_FileDu_DIR(), dir.path() + "/home/qen/file/fault/ENG_File_Duplicate");
    platform::setRootOverride(QString());
}

QTEST_MAIN(TestShellGlobals)
#include "test_shell_globals.moc"
