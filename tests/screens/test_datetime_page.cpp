// The date and time page on a started window: field steps and wraps, the
// year's bounds, the selection, invalid dates, the recorded date and hwclock
// arguments, a failing command shown, and the DDU2 display following the
// clock.

#include "shell/shell_fixture.h"

#include "screens/process/process_screen.h"
#include "screens/screen_list.h"

#include <QLCDNumber>

class TestDateTimePage : public QObject {
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void dateArguments_data();
    void dateArguments();
    void setRunsDateThenHwclock();
    void selectionAndRoles();
    void noCabShowsTheClockWithNothingToSet();
};

void TestDateTimePage::steps_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("result");
    QTest::newRow("day 31 up") << int(DateTimePage::Day) << 31 << 1 << 1;
    QTest::newRow("day 1 down") << int(DateTimePage::Day) << 1 << -1 << 31;
    QTest::newRow("month 12 up") << int(DateTimePage::Month) << 12 << 1 << 1;
    QTest::newRow("month 1 down") << int(DateTimePage::Month) << 1 << -1 << 12;
    QTest::newRow("hour 23 up") << int(DateTimePage::Hour) << 23 << 1 << 0;
    QTest::newRow("minute 0 down") << int(DateTimePage::Minute) << 0 << -1 << 59;
    QTest::newRow("second 59 up") << int(DateTimePage::Second) << 59 << 1 << 0;
    QTest::newRow("year up") << int(DateTimePage::Year) << 2024 << 1 << 2025;
    QTest::newRow("year 2018 down stays") << int(DateTimePage::Year) << 2018 << -1 << 2018;
    QTest::newRow("year 9999 up stays") << int(DateTimePage::Year) << 9999 << 1 << 9999;
}

void TestDateTimePage::steps()
{
    QFETCH(int, field);
    QFETCH(int, value);
    QFETCH(int, delta);
    QFETCH(int, result);
    QCOMPARE(DateTimePage::stepped(DateTimePage::Field(field), value, delta), result);
}

void TestDateTimePage::dateArguments_data()
{
    QTest::addColumn<QList<int>>("fields"); // day, month, year, hour, minute, second
    QTest::addColumn<QString>("argument");
    QTest::newRow("single digits") << QList<int>{5, 1, 2024, 7, 8, 9} << "010507082024.09";
    QTest::newRow("29 Feb leap year") << QList<int>{29, 2, 2024, 0, 0, 0} << "022900002024.00";
    QTest::newRow("29 Feb 2023") << QList<int>{29, 2, 2023, 0, 0, 0} << "";
    QTest::newRow("31 April") << QList<int>{31, 4, 2024, 0, 0, 0} << "";
    QTest::newRow("year 0") << QList<int>{1, 1, 0, 0, 0, 0} << "";
    QTest::newRow("negative year") << QList<int>{1, 1, -5, 0, 0, 0} << "";
    QTest::newRow("year 2017") << QList<int>{1, 1, 2017, 0, 0, 0} << "";
    QTest::newRow("year 10000") << QList<int>{1, 1, 10000, 0, 0, 0} << "";
}

void TestDateTimePage::dateArguments()
{
    QFETCH(QList<int>, fields);
    QFETCH(QString, argument);
    QCOMPARE(DateTimePage::dateArgument(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]), argument);
}

void TestDateTimePage::setRunsDateThenHwclock()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    clickNamed(w, "setdatetime");
    QCOMPARE(screen_id, 8);
    QCOMPARE(ui.lcd_day->intValue(), 5); // the fixed clock: 5 March 2024, 13:04:05
    QCOMPARE(ui.lcd_year->intValue(), 2024);
    clickNamed(w, "datetime_up"); // day 6
    f.runner->clearRecords();
    clickNamed(w, "set_datetime");
    QCOMPARE(f.runner->programs(), (QStringList{"date", "hwclock"}));
    const QList<platform::CommandRecord> records = f.runner->records();
    QCOMPARE(records[0].args, QStringList{"030613042024.05"});
    QCOMPARE(records[1].args, (QStringList{"-w", "-f", platform::rtcDevice()}));
    QVERIFY(!ui.Gmessage->isVisible());

    // A failing command is shown.
    f.runner->clearRecords();
    f.runner->scriptFailure("date", 1);
    clickNamed(w, "set_datetime");
    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Date and time could not be set"));
    QCOMPARE(f.runner->programs(), QStringList{"date"}); // no hwclock after a failed date
    clickNamed(w, "ok");

    // An invalid date runs nothing.
    clickNamed(w, "setdatetime");
    for (int i = 0; i < 26; ++i)
        clickNamed(w, "datetime_up"); // day 31
    clickNamed(w, "datetime_right");
    clickNamed(w, "datetime_up"); // April
    f.runner->clearRecords();
    clickNamed(w, "set_datetime");
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Invalid Date"));
    QVERIFY(f.runner->programs().isEmpty());
}

void TestDateTimePage::selectionAndRoles()
{
    ShellFixture f(2); // DDU2
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    clickNamed(w, "process");
    clickNamed(w, "setdatetime");
    QVERIFY(!ui.datetime_up->isVisible());
    QVERIFY(!ui.set_datetime->isVisible());
    QCOMPARE(ui.Gdatetime_lcd->geometry().x(), 110);
    QVERIFY(ui.lcd_day->styleSheet().contains("#ff0000"));
    DateTimePage &page = w.screens().process().dateTime();
    page.selectLeft();
    QCOMPARE(page.selected(), int(DateTimePage::Second));
    QVERIFY(ui.lcd_sec->styleSheet().contains("#ff0000"));
    QVERIFY(!ui.lcd_day->styleSheet().contains("#ff0000"));
    page.selectRight();
    QCOMPARE(page.selected(), int(DateTimePage::Day));
    // The fields follow the clock on every tick, and the page reports 9999.
    platform::advanceFixedNow(61000);
    f.tick();
    QCOMPARE(ui.lcd_min->intValue(), 5);
    QCOMPARE(DDU_Current_Screen_NO.load(), 9999);
}

void TestDateTimePage::noCabShowsTheClockWithNothingToSet()
{
    // No cab chosen yet: the page opens for the first time. Nothing can be
    // set without a role, so it shows the clock as the DDU2 view does, never
    // the form's placeholder box, and follows it.
    ShellFixture f(0);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    QCOMPARE(DDU_Select.load(), 0);
    clickNamed(w, "process");
    clickNamed(w, "setdatetime");
    QCOMPARE(screen_id, 8);
    QCOMPARE(ui.Gdatetime_lcd->geometry(), QRect(110, 230, 570, 90));
    for (const char *name : {"datetime_up", "datetime_down", "datetime_left", "datetime_right", "get_datetime",
                             "set_datetime"})
        QVERIFY2(!w.findChild<QWidget *>(QLatin1String(name))->isVisible(), name);
    const int minute = ui.lcd_min->intValue();
    platform::advanceFixedNow(61000);
    f.tick();
    QCOMPARE(ui.lcd_min->intValue(), (minute + 1) % 60);
}

QTEST_MAIN(TestDateTimePage)
#include "test_datetime_page.moc"
