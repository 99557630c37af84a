// The 100 ms tick: the recorder's stamp counters, restart of ended threads,
// the clock, cab completion, the page reply and its pop-up guard, the
// maintenance relock and the vehicle control units' page and clear requests.

#include "shell_fixture.h"

#include "screens/diagnosis/fault_history.h"

#include <QTableWidget>

class TestRefreshTick : public QObject {
    Q_OBJECT

private slots:
    void countsTicksAndShowsTheClock();
    void cabCompletion_data();
    void cabCompletion();
    void cabQuestionButtons_data();
    void cabQuestionButtons();
    void homeReplyAndPopupGuard();
    void homeReplyAfterACabChosenOnThePopup();
    void vcuPageRequestsActOnce();
    void informationBitsHoldPageRequests();
    void clearRequests();
    void everySubsystemFaultList_data();
    void everySubsystemFaultList();
    void informationPopupCanBeLeft();
    void messageRequestClears_data();
    void messageRequestClears();
    void maintenanceRelocksAfter2001Ticks();
    void restartsAnEndedParameterLog();
};

void TestRefreshTick::countsTicksAndShowsTheClock()
{
    ShellFixture f;
    f.open();
    datetime_counter.store(0);
    datetime_duplicate_counter.store(5);
    f.tick(3);
    QCOMPARE(datetime_counter.load(), 3);
    QCOMPARE(datetime_duplicate_counter.load(), 8);
    QCOMPARE(f.ui().datetime->text(), QStringLiteral("05-Mar-2024     13:04:05"));
    platform::advanceFixedNow(86400 * 1000);
    f.tick();
    QCOMPARE(datetimestring, QStringLiteral("06-Mar-2024     13:04:05"));
}

namespace {

// The four cabs, as the keypad answers them and as the start-up question's
// buttons name them, with what every page then shows.
void addCabRows()
{
    QTest::addColumn<int>("answer"); // the keypad's answer
    QTest::addColumn<QString>("button"); // the start-up question's button
    QTest::addColumn<int>("select");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QString>("node1");
    QTest::addColumn<QString>("node2");
    QTest::addColumn<QString>("converter"); // t_software1 row 4
    QTest::addColumn<QString>("cabStatus"); // the cab page's first line
    QTest::newRow("1A") << 1 << "Cab1A" << 3 << "DDU1(a)" << "SLG1" << "SLG2" << "BUR1"
                        << "    CURRENT CAB STATUS: 1A";
    QTest::newRow("2A") << 2 << "Cab2A" << 4 << "DDU2(a)" << "SLG1" << "SLG2" << "BUR1"
                        << "    CURRENT CAB STATUS: 2A";
    QTest::newRow("1B") << 3 << "Cab1B" << 3 << "DDU1(b)" << "VIU1" << "VIU2" << "ACI1"
                        << "    CURRENT CAB STATUS: 1B";
    QTest::newRow("2B") << 4 << "Cab2B" << 4 << "DDU2(b)" << "VIU1" << "VIU2" << "ACI1"
                        << "    CURRENT CAB STATUS: 2B";
}

// Every page names the chosen end, for the whole run: the process pages
// that name their cab rows on opening, home again, the maintenance footer
// and the cab page. The role stays 3 or 4.
void checkEveryPageNamesTheCab(ShellFixture &f)
{
    QFETCH(int, select);
    QFETCH(QString, footer);
    QFETCH(QString, node1);
    QFETCH(QString, node2);
    QFETCH(QString, converter);
    QFETCH(QString, cabStatus);
    MainWindow &w = *f.window;
    const char *const pages[] = {"node", "software", "simulation", "home", "process"};
    for (const char *page : pages) {
        clickNamed(w, page);
        f.tick();
        QCOMPARE(f.ui().nodeslg1->text(), node1);
        QCOMPARE(f.ui().nodeslg2->text(), node2);
        QCOMPARE(f.ui().maint_ddu->text(), footer);
    }
    auto label = [&](const char *table, int row) {
        const QTableWidgetItem *item = f.ui().centralWidget->findChild<QTableWidget *>(table)->item(row, 0);
        return item ? item->text() : QString();
    };
    QCOMPARE(label("t_node", 2), QStringLiteral("Node code ") + node1);
    QCOMPARE(label("t_node", 5), QStringLiteral("Node code ") + node2);
    QCOMPARE(label("t_simulation", 5), node1);
    QCOMPARE(label("t_software1", 2), node1);
    QCOMPARE(label("t_software1", 4), converter);
    QCOMPARE(label("t_software1", select == 3 ? 8 : 9), select == 3 ? "DDU1*" : "DDU2*");
    QCOMPARE(DDU_Select.load(), select);
    w.on_Select_Cab_clicked();
    QCOMPARE(f.ui().Cab_saved->text(), cabStatus);
}

} // namespace

void TestRefreshTick::cabCompletion_data() { addCabRows(); }

void TestRefreshTick::cabCompletion()
{
    QFETCH(int, answer);
    QFETCH(int, select);
    QFETCH(QString, footer);
    QFETCH(QString, node1);
    QFETCH(QString, node2);
    ShellFixture f(0);
    MainWindow &w = f.open();
    QVERIFY(f.ui().Gselectedcab_active->isVisible());
    // The keypad's answer arrives between two ticks.
    cab_selected_LPC = answer;
    DDU_Current_Screen_NO.store(77);
    f.tick();
    QCOMPARE(DDU_Select.load(), select);
    QCOMPARE(cab_selected_LPC, 10);
    QCOMPARE(f.ui().maint_ddu->text(), footer);
    QCOMPARE(f.ui().nodeslg1->text(), node1);
    QCOMPARE(f.ui().nodeslg2->text(), node2);
    QVERIFY(!f.ui().Gselectedcab_active->isVisible());
    QVERIFY(!f.ui().Gpassword_blur->isVisible());
    QCOMPARE(screen_id, 1);
    QVERIFY(!blurr_screen_present);
    QCOMPARE(DDU_Current_Screen_NO.load(), 77); // no reply in this tick
    f.tick();
    QCOMPARE(DDU_Current_Screen_NO.load(), 0);

    checkEveryPageNamesTheCab(f);
    if (QTest::currentTestFailed())
        return;

    // The cab page knows no end: saving the other cab names it as a saved
    // cab, the B end.
    clickNamed(w, select == 3 ? "cab2" : "cab1");
    clickNamed(w, "Save");
    QCOMPARE(DDU_Select.load(), select == 3 ? 4 : 3);
    clickNamed(w, "node");
    QCOMPARE(f.ui().nodeslg1->text(), QStringLiteral("VIU1"));
    auto *node = f.ui().centralWidget->findChild<QTableWidget *>("t_node");
    QCOMPARE(node->item(2, 0)->text(), QStringLiteral("Node code VIU1"));
}

void TestRefreshTick::cabQuestionButtons_data() { addCabRows(); }

// The start-up question's buttons set the end their caption names, as the
// keypad's answer does.
void TestRefreshTick::cabQuestionButtons()
{
    QFETCH(QString, button);
    QFETCH(int, select);
    QFETCH(QString, footer);
    QFETCH(QString, node1);
    ShellFixture f(0);
    f.open();
    QVERIFY(f.ui().Gselectedcab_active->isVisible());
    clickNamed(*f.window, qPrintable(button));
    QCOMPARE(DDU_Select.load(), select);
    QVERIFY(!f.ui().Gselectedcab_active->isVisible());
    QCOMPARE(f.ui().maint_ddu->text(), footer);
    QCOMPARE(f.ui().nodeslg1->text(), node1);
    f.tick();
    checkEveryPageNamesTheCab(f);
}

void TestRefreshTick::homeReplyAndPopupGuard()
{
    ShellFixture f;
    f.open();
    f.tick(2);
    QCOMPARE(DDU_Current_Screen_NO.load(), 0);

    // A VCU message button on show keeps the message number in the reply.
    DDU_Current_Screen_NO.store(20101);
    f.ui().fault_button->show();
    f.tick();
    QCOMPARE(DDU_Current_Screen_NO.load(), 20101);
    f.ui().fault_button->hide();

    // A maintenance page reports 9999.
    f.window->maintenance();
    f.window->navigation().we_are_in_home = 0;
    f.tick();
    QCOMPARE(DDU_Current_Screen_NO.load(), 9999);

    // The subsystem grid reports 11 or 41 by its locomotive.
    f.window->grpbox_setvisible();
    f.ui().Gsub_system->show();
    f.ui().t_subsystem->show();
    loco_subsys = 2;
    f.tick();
    QCOMPARE(DDU_Current_Screen_NO.load(), 41);
}

void TestRefreshTick::homeReplyAfterACabChosenOnThePopup()
{
    ShellFixture f(0);
    f.open();
    QVERIFY(f.ui().Gselectedcab_active->isVisible());
    clickNamed(*f.window, "Cab2A");
    QCOMPARE(DDU_Select.load(), 4);
    // Away on a maintenance page, then home again: the vehicle is told.
    f.window->maintenance();
    f.window->navigation().we_are_in_home = 0;
    f.tick();
    QCOMPARE(DDU_Current_Screen_NO.load(), 9999);
    f.window->grpbox_setvisible();
    clickNamed(*f.window, "home");
    f.tick(2);
    QCOMPARE(DDU_Current_Screen_NO.load(), 0);
}

void TestRefreshTick::vcuPageRequestsActOnce()
{
    ShellFixture f;
    f.open();
    ProcessImage &img = guiImage();
    img.MVB_LOCO2_Show = 2;
    img.MVB_SET_SCREEN = 1;
    img.MVB_FAULT_SCREEN = 41;
    f.tick();
    // Page 41: the second locomotive selected.
    QCOMPARE(loco_subsys, 2);
    QVERIFY(f.ui().l2_selected->isVisible());
    QVERIFY(!f.ui().l1_selected->isVisible());
    QCOMPARE(MVB_FAULT_SCREEN_old, 41);

    // The same number again does nothing.
    f.ui().l1_selected->show();
    f.tick();
    QVERIFY(f.ui().l1_selected->isVisible());

    // Page 11 selects locomotive 1; 9999 only remembers the number.
    img.MVB_FAULT_SCREEN = 11;
    f.tick();
    QCOMPARE(loco_subsys, 1);
    img.MVB_FAULT_SCREEN = 9999;
    f.tick();
    QCOMPARE(MVB_FAULT_SCREEN_old, 9999);

    // Without the set-screen flag, or with a clear, nothing is taken.
    img.MVB_FAULT_SCREEN = 41;
    img.MVB_SET_SCREEN = 0;
    f.tick();
    QCOMPARE(MVB_FAULT_SCREEN_old, 9999);
    QCOMPARE(loco_subsys, 1);
}

void TestRefreshTick::informationBitsHoldPageRequests()
{
    ShellFixture f;
    f.open();
    ProcessImage &img = guiImage();
    img.MVB_LOCO2_Show = 2;
    img.MVB_SET_SCREEN = 1;
    img.MVB_FAULT_SCREEN = 41;
    img.MVB_INFO2 = 1;
    img.MVB_INFO4 = 1;
    f.tick(2);
    QCOMPARE(MVB_FAULT_SCREEN_old, 0); // the page request waits
    QCOMPARE(loco_subsys, 1);

    // The sixth bit holds only a new request number.
    img.MVB_INFO2 = img.MVB_INFO4 = 0;
    img.MVB_INFO6 = 1;
    f.tick();
    QCOMPARE(MVB_FAULT_SCREEN_old, 0);
    img.MVB_INFO6 = 0;
    f.tick();
    QCOMPARE(MVB_FAULT_SCREEN_old, 41);
    QCOMPARE(loco_subsys, 2);
    img.MVB_INFO6 = 1; // same number as acted on: does not hold
    img.MVB_FAULT_SCREEN = 41;
    f.tick();
    QCOMPARE(MVB_FAULT_SCREEN_old, 41);
}

void TestRefreshTick::clearRequests()
{
    ShellFixture f;
    f.open();
    ProcessImage &img = guiImage();
    MVB_FAULT_SCREEN_old = 20101;
    fault_flag = 1;
    info_flag = 1;
    f.ui().fault_button->show();
    f.ui().info_button->show();
    f.ui().Gfault->show();
    f.window->navigation().we_are_in_home = 0;
    img.MVB_CLEAR_SCREEN = 1;
    f.tick();
    QCOMPARE(MVB_FAULT_SCREEN_old, 0);
    QCOMPARE(fault_flag, 0);
    QCOMPARE(info_flag, 0);
    QVERIFY(!f.ui().fault_button->isVisible());
    QVERIFY(!f.ui().Gfault->isVisible());
    QVERIFY(!f.ui().info_button->isVisible());
    // The fault pop-up was on show: back to the home state.
    QCOMPARE(f.window->navigation().we_are_in_home, 1);
    QCOMPARE(f.ui().home->styleSheet(), key_menu_border_select_Style);

    // An information clear leaves a fault message alone.
    img.MVB_CLEAR_SCREEN = 0;
    img.MVB_INFO_CLEAR = 1;
    fault_flag = 1;
    info_flag = 1;
    f.ui().fault_button->show();
    f.ui().info_button->show();
    f.tick();
    QCOMPARE(info_flag, 0);
    QCOMPARE(fault_flag, 1);
    QVERIFY(f.ui().fault_button->isVisible());
    QVERIFY(!f.ui().info_button->isVisible());
}

void TestRefreshTick::everySubsystemFaultList_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("loco");
    QTest::addColumn<bool>("fromDiagnosis"); // else from the home page
    QTest::newRow("10 at home") << 10 << 1 << false;
    QTest::newRow("40 at home") << 40 << 2 << false;
    QTest::newRow("10 on the diagnosis page") << 10 << 1 << true;
}

void TestRefreshTick::everySubsystemFaultList()
{
    QFETCH(int, request);
    QFETCH(int, loco);
    QFETCH(bool, fromDiagnosis);
    ShellFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    QVERIFY(faulthistory::append({QString::number(loco), "SS01", "05/03/2024 13:00:00", "F0101P2", "message"}));
    if (fromDiagnosis)
        clickNamed(w, "diagnosis");
    ProcessImage &img = guiImage();
    img.MVB_SET_SCREEN = 1;
    img.MVB_FAULT_SCREEN = request;
    f.tick();
    QVERIFY(ui.t_browseloco->isVisible());
    QCOMPARE(ui.t_browseloco->rowCount(), 1);
    // The list is the page on show: the home area is left, and the list
    // is reported under the number that asked for it.
    QCOMPARE(f.window->navigation().we_are_in_home, 0);
    f.tick();
    QCOMPARE(DDU_Current_Screen_NO.load(), request);

    // Back shows the locomotive's grid, laid out and filled.
    clickNamed(w, "subsys_back");
    f.tick();
    QTableWidget *grid = ui.t_subsystem;
    QVERIFY(grid->isVisible());
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->columnCount(), 5);
    QVERIFY(grid->item(0, 0) && grid->item(0, 0)->text().startsWith("SS01"));
    QVERIFY(grid->width() > 0 && grid->height() > 0);
    QCOMPARE(DDU_Current_Screen_NO.load(), request + 1); // 11 or 41
}

void TestRefreshTick::messageRequestClears_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon"); // of fault_button
    QTest::addColumn<QString>("unknownLine");
    QTest::addColumn<bool>("clearScreen"); // else the information clear
    const struct {
        int number;
        const char *title, *icon, *unknown;
    } messages[] = {
        {12, "Information Message", "get_info.png", "Unknown Information"},
        {10001, "Fault Message", "fault1.png", "Unknown Fault"},
    };
    for (const auto &m : messages) {
        for (bool clearScreen : {false, true}) {
            QTest::addRow("%d, %s", m.number, clearScreen ? "clear screen" : "information clear")
                << m.number << m.title << m.icon << m.unknown << clearScreen;
        }
    }
}

// A request number that is no page is a message on the fault pop-up, a
// number below 100 as any other, in its class: its title and the icon of
// its button. Only the clear-screen command removes it, going home and
// reporting the home page; the information clear leaves it as it is.
void TestRefreshTick::messageRequestClears()
{
    QFETCH(int, number);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    QFETCH(QString, unknownLine);
    QFETCH(bool, clearScreen);
    ShellFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    ProcessImage &img = guiImage();
    img.MVB_Fault_Loco_No_String = img.MVB_Loco1_NO_String = QStringLiteral("30001");
    img.MVB_SET_SCREEN = 1;
    img.MVB_FAULT_SCREEN = number; // neither is in the catalogue
    f.tick();
    QVERIFY(ui.Gfault->isVisible());
    QVERIFY(!ui.Ginfo->isVisible());
    QCOMPARE(ui.faulttext3->text(), title);
    QCOMPARE(ui.faultline2->text(), unknownLine);
    QCOMPARE(ui.faultline3->text(), QStringLiteral("Screen Code:%1").arg(number));
    QCOMPARE(fault_flag, 1);
    QCOMPARE(info_flag, 0);
    QCOMPARE(MVB_FAULT_SCREEN_old, number);
    QCOMPARE(DDU_Current_Screen_NO.load(), number);

    // The driver leaves it: its button, in the message's class, stays.
    clickNamed(w, "process");
    f.tick();
    QVERIFY(!ui.Gfault->isVisible());
    QVERIFY(ui.fault_button->isVisible());
    QCOMPARE(ui.fault_button->icon().cacheKey(), pictures().icon(icon, ui.fault_button->iconSize()).cacheKey());
    QCOMPARE(DDU_Current_Screen_NO.load(), number);
    clickNamed(w, "fault_button");
    QVERIFY(ui.Gfault->isVisible());
    QCOMPARE(ui.faulttext3->text(), title);

    (clearScreen ? img.MVB_CLEAR_SCREEN : img.MVB_INFO_CLEAR) = 1;
    f.tick(2);
    if (clearScreen) {
        QVERIFY(!ui.Gfault->isVisible());
        QVERIFY(!ui.fault_button->isVisible());
        QCOMPARE(fault_flag, 0);
        QCOMPARE(MVB_FAULT_SCREEN_old, 0);
        QCOMPARE(f.window->navigation().we_are_in_home, 1);
        QCOMPARE(ui.home->styleSheet(), key_menu_border_select_Style);
        QCOMPARE(DDU_Current_Screen_NO.load(), 0);
    } else {
        QVERIFY(ui.Gfault->isVisible());
        QCOMPARE(ui.faulttext3->text(), title);
        QCOMPARE(fault_flag, 1);
        QCOMPARE(MVB_FAULT_SCREEN_old, number);
        QCOMPARE(DDU_Current_Screen_NO.load(), number);
        // Left again, its button still brings it back.
        clickNamed(w, "home");
        f.tick();
        QVERIFY(ui.fault_button->isVisible());
        QCOMPARE(DDU_Current_Screen_NO.load(), number);
    }
}

void TestRefreshTick::informationPopupCanBeLeft()
{
    ShellFixture f;
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    ProcessImage &img = guiImage();
    img.MVB_INFO2 = 1;
    f.tick();
    QVERIFY(ui.Ginfo->isVisible());
    QCOMPARE(DDU_Current_Screen_NO.load(), 91);

    // The driver leaves it while the bit stands: it stays away, its button
    // stays, and the vehicle still sees the message.
    clickNamed(w, "process");
    f.tick(3);
    QVERIFY(!ui.Ginfo->isVisible());
    QVERIFY(ui.Gnode->isVisible());
    QVERIFY(ui.info_button->isVisible());
    QCOMPARE(DDU_Current_Screen_NO.load(), 91);
    clickNamed(w, "info_button"); // brings it back
    QVERIFY(ui.Ginfo->isVisible());
    clickNamed(w, "home");
    f.tick();
    QVERIFY(!ui.Ginfo->isVisible());

    // Another bit is a new request.
    img.MVB_INFO1 = 1;
    f.tick();
    QVERIFY(ui.Ginfo->isVisible());
    QCOMPARE(DDU_Current_Screen_NO.load(), 90);
    clickNamed(w, "home");
    f.tick(2);
    QVERIFY(!ui.Ginfo->isVisible());

    // A bit that falls and rises again is one too.
    img.MVB_INFO1 = img.MVB_INFO2 = 0;
    f.tick();
    QVERIFY(!ui.Ginfo->isVisible());
    img.MVB_INFO2 = 1;
    f.tick();
    QVERIFY(ui.Ginfo->isVisible());
    QCOMPARE(DDU_Current_Screen_NO.load(), 91);
}

void TestRefreshTick::maintenanceRelocksAfter2001Ticks()
{
    ShellFixture f;
    f.open();
    DDU_Maintenance_Password_lock = false;
    f.window->Check_DDU_Lock_Status();
    QCOMPARE(f.ui().maintenance->iconSize(), QSize(17, 17));
    f.tick(1990);
    QCOMPARE(timer_increment, 1990);

    // On a maintenance page the count pauses.
    f.window->maintenance();
    f.tick(50);
    QCOMPARE(timer_increment, 1990);
    QVERIFY(!DDU_Maintenance_Password_lock);

    f.window->grpbox_setvisible();
    f.tick(10);
    QCOMPARE(timer_increment, 2000);
    QVERIFY(!DDU_Maintenance_Password_lock);
    f.tick();
    QVERIFY(DDU_Maintenance_Password_lock);
    QCOMPARE(timer_increment, 0);
    QCOMPARE(f.ui().maintenance->icon().cacheKey(), pictures().icon("lock.png", f.ui().maintenance->iconSize()).cacheKey());
    QCOMPARE(f.ui().maintenance->iconSize(), QSize(13, 17));
}

void TestRefreshTick::restartsAnEndedParameterLog()
{
    ShellFixture f;
    f.open();
    QVERIFY(locodataupdatethread->isRunning());
    locodataupdatethread->stop();
    QVERIFY(locodataupdatethread->wait(3000));
    f.tick();
    QVERIFY(locodataupdatethread->isRunning());
}

QTEST_MAIN(TestRefreshTick)
#include "test_refresh_tick.moc"
