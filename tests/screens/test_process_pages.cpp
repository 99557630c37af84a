// The six read-only process information pages on a started window: what
// their openers lay out and label, the values and stale texts of their
// refresh, the tick rows that report them, their key rings, and end to end
// the vehicle's page requests over the emulated bus.

#include "shell/shell_fixture.h"

#include "screens/process/process_screen.h"
#include "screens/screen_list.h"
#include "shell/screen_ids.h"
#include "support/mvb_emulator.h"
#include "bus/shared_state.h"
#include "platform/edition.h"
#include "support/scripted_vehicle.h"

#include <QTableWidget>

namespace {

QString cellText(QTableWidget *t, int row, int column)
{
    QTableWidgetItem *item = t->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

} // namespace

// The slots share no members. Each builds its own ShellFixture and reads the window's outcome
// through globals such as screen_id, DDU_Current_Screen_NO and guiImage().
class TestProcessPages : public QObject {
    Q_OBJECT

private slots:
    void openersLayOutAndLabel();
    void cabRowsWithoutCab();
    void refreshShowsUnitsAndStaleTexts_data();
    void refreshShowsUnitsAndStaleTexts();
    void statusPictures();
    void refreshBeforeFirstOpeningWritesNoCell();
    void tickReportsPageOnShow();
    void keyRings();
    void vcuPageRequestsEndToEnd();
    void menuAboveThePageFirstOpened_data();
    void menuAboveThePageFirstOpened();
    void ownSoftwareVersionWithoutBus_data();
    void ownSoftwareVersionWithoutBus();
};

void TestProcessPages::openersLayOutAndLabel()
{
    ShellFixture f(1); // cab 1: this unit is DDU1
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick(); // completes the saved cab choice

    // Lists each entry of the process menu with its group box and the screen_id it sets. The ids
    // run from 2 for node to 7 for inching, in menu order.
    const struct {
        const char *entry;
        QWidget *box;
        int screen;
    } pages[] = {
        {"node", ui.Gnode, 2},     {"energy", ui.Genergy, 3},   {"simulation", ui.Gsimulation, 4},
        {"motortemp", ui.Gmotor, 5}, {"software", ui.Gsoftware, 6}, {"inching", ui.Ginching, 7},
    };
    // The process entry opens the node page, screen 2, and leaves home, which is why
    // we_are_in_home is 0.
    clickNamed(w, "process");
    QCOMPARE(screen_id, 2);
    QCOMPARE(w.navigation().we_are_in_home, 0);
    QVERIFY(ui.Gnode->isVisible());
    QCOMPARE(ui.Gproinfo_menu->geometry(), QRect(795, 52, 227, 527));
    QCOMPARE(ui.motorconv->geometry(), QRect(5, 469, 217, 53));
    // Each click must show only its own box, at the full page rectangle, with the menu still
    // beside it. The inner loop checks every other box is hidden.
    for (const auto &page : pages) {
        clickNamed(w, page.entry);
        QCOMPARE(screen_id, page.screen);
        QVERIFY2(page.box->isVisible(), page.entry);
        QCOMPARE(page.box->geometry(), QRect(2, 52, 1020, 527));
        QVERIFY(ui.Gproinfo_menu->isVisible());
        for (const auto &other : pages)
            QCOMPARE(other.box->isVisible(), other.box == page.box); // the old page is hidden
    }
    // Labels are compared exactly, so the trailing space in row 3's "Node code ALG1 " is part of
    // what the opener writes.
    QCOMPARE(ui.t_node->rowCount(), 7);
    QCOMPARE(cellText(ui.t_node, 3, 0), QStringLiteral("Node code ALG1 "));
    QCOMPARE(cellText(ui.t_node, 2, 0), QStringLiteral("Node code VIU1"));
    QCOMPARE(ui.t_energy->columnWidth(0), 246);
    QCOMPARE(ui.t_inching->columnWidth(0), 250);
    QCOMPARE(ui.t_motor->rowHeight(5), 55);
    // Rows 8 and 9 name the two display units. With cab 1 this unit is DDU1, so its row carries
    // the star that the footer explains.
    QCOMPARE(cellText(ui.t_software1, 8, 0), QStringLiteral("DDU1*"));
    QCOMPARE(cellText(ui.t_software1, 9, 0), QStringLiteral("DDU2"));
    QCOMPARE(ui.software_footer->text(), QStringLiteral("* This DDU"));
    clickNamed(w, "simulation");
    // The simulation page's VIU1 label is checked for its font size, grey colour and centring, not
    // only its text.
    QTableWidgetItem *label = ui.t_simulation->item(5, 0);
    QCOMPARE(label->text(), QStringLiteral("VIU1"));
    QCOMPARE(label->font().pointSize(), 19);
    QCOMPARE(label->foreground().color(), QColor("#666666"));
    QCOMPARE(label->textAlignment(), int(Qt::AlignCenter));
}

void TestProcessPages::cabRowsWithoutCab()
{
    // With no cab chosen the cab rows have no label; the opener styles an
    // empty cell instead of a missing one.
    ShellFixture f(0);
    MainWindow &w = f.open();
    // DDU_Select is cleared after the window opens and before the pages are clicked, so each
    // opener sees no cab.
    DDU_Select = 0;
    for (const char *entry : {"node", "simulation", "software"})
        clickNamed(w, entry);
    QCOMPARE(cellText(f.ui().t_software1, 4, 0), QString());
    QCOMPARE(cellText(f.ui().t_node, 5, 0), QString());
    // Row 7 keeps its Gateway label whatever the cab.
    QCOMPARE(cellText(f.ui().t_software1, 7, 0), QStringLiteral("Gateway"));
}

void TestProcessPages::refreshShowsUnitsAndStaleTexts_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("live");
    QTest::addColumn<QString>("stale");

    // Each row gives the entry to open, the table row, the live text with its unit, and the text
    // shown once the value is stale. Speed alone goes stale as three marks, matching setStale.
    QTest::newRow("energy consumed") << "energy" << 1 << "950 Kwh" << "????";
    QTest::newRow("energy number") << "energy" << 0 << "31005" << "????";
    // The expected 25.0244 comes from the numeric MVB_UPRIM of 25.0244140625, not from the string
    // "25.0" that setLive also writes.
    QTest::newRow("simulation uprim") << "simulation" << 1 << "25.0244 kV" << "????";
    QTest::newRow("simulation speed") << "simulation" << 2 << "42 km/h" << "???";
    QTest::newRow("simulation demand") << "simulation" << 3 << "120 kN" << "????";
    QTest::newRow("motor 6") << "motortemp" << 5 << QString::fromUtf8("61 \u00B0C") << "????";
    QTest::newRow("node alg2") << "node" << 6 << "7" << "????";
    QTest::newRow("software gateway") << "software" << 7 << "2.4" << "????";
    QTest::newRow("inching set speed") << "inching" << 2 << "3 km/h" << "????";
}

void TestProcessPages::refreshShowsUnitsAndStaleTexts()
{
    QFETCH(QString, entry);
    QFETCH(int, row);
    QFETCH(QString, live);
    QFETCH(QString, stale);

    ShellFixture f(1);
    MainWindow &w = f.open();
    ProcessImage &img = guiImage();
    // Sets the value behind every data row at once, so the same setup serves whichever row QFETCH
    // picked.
    const auto setLive = [&img] {
        img.MVB_Energy_Consumbed_String = "950";
        img.MVB_Loco1_NO_String = "31005";
        img.MVB_UPRIM_String = "25.0";
        img.MVB_UPRIM = 25.0244140625;
        img.MVB_Speed_String = "42";
        img.MVB_Speed = 42;
        img.MVB_te_be_Demand_String = "120";
        img.MVB_Motor6_Temp_String = "61";
        img.MVB_ALG2_Node_String = "7";
        img.MVB_Soft_Ver_Gateway_String = "2.4";
        img.MVB_Inching_Set_Speed_String = "3";
    };
    const auto setStale = [&img] {
        for (QString *t : {&img.MVB_Energy_Consumbed_String, &img.MVB_Loco1_NO_String, &img.MVB_UPRIM_String,
                           &img.MVB_te_be_Demand_String, &img.MVB_Motor6_Temp_String, &img.MVB_ALG2_Node_String,
                           &img.MVB_Soft_Ver_Gateway_String, &img.MVB_Inching_Set_Speed_String})
            *t = QStringLiteral("????");
        img.MVB_Speed_String = QStringLiteral("???");
    };
    // Maps the entry to its table. Any entry not listed falls through to the inching table.
    auto *table = [&]() -> QTableWidget * {
        Ui_MainWindow &ui = f.ui();
        if (entry == "energy") return ui.t_energy;
        if (entry == "simulation") return ui.t_simulation;
        if (entry == "motortemp") return ui.t_motor;
        if (entry == "node") return ui.t_node;
        if (entry == "software") return ui.t_software1;
        return ui.t_inching;
    }();
    setLive();
    clickNamed(w, entry.toLatin1().constData()); // the opener refreshes as its last step
    QCOMPARE(cellText(table, row, 1), live);
    QTableWidgetItem *value = table->item(row, 1);
    // A live value cell is drawn at 18 points on black.
    QCOMPARE(value->font().pointSize(), 18);
    QCOMPARE(value->background().color(), QColor("#000000"));
    setStale();
    InfoPage *pages[] = {&w.screens().process().node(), &w.screens().process().energy(),
                         &w.screens().process().simulation(), &w.screens().process().motorTemperatures(),
                         &w.screens().process().software(), &w.screens().process().inching()};
    // Only the visible page is refreshed, as the window would; hidden pages keep their cells.
    for (InfoPage *p : pages)
        if (p->layout().box->isVisible())
            p->refresh();
    QCOMPARE(cellText(table, row, 1), stale);
}

void TestProcessPages::statusPictures()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    InfoPage &simulation = w.screens().process().simulation();
    InfoPage &inching = w.screens().process().inching();
    // A status of 1 shows green on both pages and 0 shows each page's own picture. A status of 2
    // shows the no-bus LED, and 7, which is not handled, leaves the picture as it was.
    const struct {
        int status;
        const char *simulationPicture; // nullptr: kept
        const char *inchingPicture;
    } cases[] = {
        {1, "green.png", "green.png"},
        {0, "simulation.png", "RIOM.png"},
        {2, "ledsmall_nomvb.png", "ledsmall_nomvb.png"},
        {7, nullptr, nullptr},
    };
    // Only the simulation page is opened. The inching page is refreshed while hidden, and its
    // label still changes.
    clickNamed(w, "simulation");
    for (const auto &c : cases) {
        // The keys are taken before refresh so the nullptr case can compare against the previous
        // picture. Because 7 follows 2, the kept picture is the no-bus LED.
        const qint64 beforeSim = ui.simul_img->pixmap().cacheKey();
        const qint64 beforeInch = ui.image_label->pixmap().cacheKey();
        guiImage().MVB_Loco_Simulation_Status = c.status;
        guiImage().MVB_Inching_mod_Active = c.status;
        simulation.refresh();
        inching.refresh();
        // Comparing cacheKey checks that the label holds the very pixmap the pictures() cache
        // hands out, not merely an equal image.
        QCOMPARE(ui.simul_img->pixmap().cacheKey(),
                 c.simulationPicture ? pictures().picture(c.simulationPicture).cacheKey() : beforeSim);
        QCOMPARE(ui.image_label->pixmap().cacheKey(),
                 c.inchingPicture ? pictures().picture(c.inchingPicture).cacheKey() : beforeInch);
    }
    QCOMPARE(cellText(ui.t_simulation, 0, 1), QStringLiteral("<none>")); // the picture's row has no value
}

// A page refreshed before its opener laid its table out writes no cell: the
// table keeps its size and takes no item for a cell it does not have (an
// item for such a cell would belong to no one; a leak check catches it).
void TestProcessPages::refreshBeforeFirstOpeningWritesNoCell()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    InfoPage *pages[] = {&w.screens().process().node(), &w.screens().process().energy(),
                         &w.screens().process().simulation(), &w.screens().process().motorTemperatures(),
                         &w.screens().process().software(), &w.screens().process().inching()};
    for (InfoPage *p : pages) {
        QTableWidget *t = p->layout().table;
        // Shrinks each table to one cell, as if its opener had not yet laid it out, before the
        // refresh runs.
        t->setRowCount(1);
        t->setColumnCount(1);
        p->refresh();
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->columnCount(), 1);
        QCOMPARE(cellText(t, 0, 0), QStringLiteral("<none>"));
    }
}

void TestProcessPages::tickReportsPageOnShow()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    const struct {
        const char *entry;
        int reply;
    } pages[] = {{"node", 8}, {"energy", 5}, {"simulation", 9}, {"motortemp", 31}, {"software", 32}, {"inching", 34}};
    for (const auto &page : pages) {
        clickNamed(w, "process");
        clickNamed(w, page.entry);
        // The report is written by the tick, not by the click, so one tick must run before the
        // check.
        f.tick();
        QCOMPARE(DDU_Current_Screen_NO.load(), page.reply);
    }
    // A VCU message pop-up keeps its number in the reply.
    DDU_Current_Screen_NO = 20101;
    // The fault button is shown before the tick; the report then keeps 20101 rather than the open
    // page's number.
    f.ui().fault_button->show();
    f.tick();
    QCOMPARE(DDU_Current_Screen_NO.load(), 20101);
}

void TestProcessPages::keyRings()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    clickNamed(w, "process");
    // Node page, two levels: the own entry first; Enter there presses nothing.
    QCOMPARE(ui.node->styleSheet(), Key_submenu_select_border_Style);
    // Down moves the border to energy while node keeps its selected style, and the top menu's
    // process entry stays marked.
    w.navigation().post(KeypadKey::Down);
    w.Key_Pressed_Function();
    QCOMPARE(ui.energy->styleSheet(), Key_submenu_border_Style);
    QCOMPARE(ui.node->styleSheet(), Key_submenu_select_Style);
    QCOMPARE(ui.process->styleSheet(), key_menu_select_Style);
    // Return on the node page's own entry moves the cursor up to the top menu ring, which starts
    // on home.
    w.navigation().post(KeypadKey::Return);
    w.Key_Pressed_Function();
    QCOMPARE(ui.home->styleSheet(), Key_menu_border_Style);
    w.navigation().post(KeypadKey::Up);
    w.Key_Pressed_Function(); // wraps from home to maintenance
    QCOMPARE(ui.maintenance->styleSheet(), Key_menu_border_Style);

    // Inching page: the cursor starts on the on-screen UP key.
    clickNamed(w, "inching");
    QCOMPARE(ui.uparr->styleSheet(), Key_submenu_border_Style);
    // home_screen_key_select is 1 while the cursor is on the page's UP key. Return clears it and
    // puts the cursor on the inching entry.
    QCOMPARE(w.navigation().home_screen_key_select, 1);
    w.navigation().post(KeypadKey::Return);
    w.Key_Pressed_Function();
    QCOMPARE(ui.inching->styleSheet(), Key_submenu_select_border_Style);
    QCOMPARE(w.navigation().home_screen_key_select, 0);
}

void TestProcessPages::vcuPageRequestsEndToEnd()
{
    ShellFixture f(1);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    // The device path must be in the environment before f.open() starts the bus thread, which is
    // why it is set first.
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    ScriptedVehicle vehicle(emulator);
    // The script line starts at time 0 and names the two locomotive numbers.
    QVERIFY(vehicle.load(QStringLiteral("0 loco 31005 31006\n")));
    vehicle.publish();
    f.open();
    Ui_MainWindow &ui = f.ui();
    // Advances the scripted vehicle 100 ms and lets the event loop run 20 ms per turn until done()
    // holds or the scaled 60 s deadline passes. It checks done() once more so a success at the
    // deadline still counts.
    const auto runUntil = [&](auto done) {
        QDeadlineTimer deadline(testsupport::scaledMs(60000));
        while (!done() && !deadline.hasExpired()) {
            vehicle.step(100);
            QTest::qWait(20);
        }
        return done();
    };
    // The display in cab 1 (DDU1) reports its page in word 1 of port 3510.
    const auto reported = [&] {
        const QVector<quint16> words = emulator.sourceWords(3510);
        // Gives -1 until the port carries at least two words.
        return words.size() > 1 ? int(words[1]) : -1;
    };
    const struct {
        int page;
        QWidget *box;
    } requests[] = {{5, ui.Genergy}, {8, ui.Gnode}, {9, ui.Gsimulation},
                    {31, ui.Gmotor}, {32, ui.Gsoftware}, {34, ui.Ginching}};
    for (const auto &r : requests) {
        // Each request is appended at the vehicle's current elapsed time, so it falls due at once.
        // The loop then waits until both the box and the report match.
        QVERIFY(vehicle.append(QStringLiteral("%1 page %2").arg(vehicle.elapsedMs()).arg(r.page)));
        QVERIFY2(runUntil([&] { return r.box->isVisible() && reported() == r.page; }),
                 qPrintable(QStringLiteral("page %1, reported %2, shown %3, request %4")
                                .arg(r.page)
                                .arg(reported())
                                .arg(r.box->isVisible())
                                .arg(guiImage().MVB_FAULT_SCREEN)));
        QVERIFY(ui.Gproinfo_menu->isVisible());
        // Placed beside the page, also when the vehicle's page is the first
        // of the area to open.
        QCOMPARE(ui.Gproinfo_menu->geometry(), QRect(795, 52, 227, 527));
    }
    emulator.stop();
}

void TestProcessPages::menuAboveThePageFirstOpened_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("box");
    QTest::newRow("energy") << 5 << "Genergy";
    QTest::newRow("motor temperatures") << 31 << "Gmotor";
    QTest::newRow("inching") << 34 << "Ginching";
    QTest::newRow("simulation") << 9 << "Gsimulation";
    QTest::newRow("software versions") << 32 << "Gsoftware";
}

void TestProcessPages::menuAboveThePageFirstOpened()
{
    QFETCH(int, request);
    QFETCH(QString, box);
    ShellFixture f(1);
    f.open();
    Ui_MainWindow &ui = f.ui();
    f.tick();
    // The vehicle's request opens the first process page of the run.
    ProcessImage &img = guiImage();
    // MVB_SET_SCREEN with MVB_FAULT_SCREEN holding the page number is how the request reaches the
    // window here, with no bus. The codes are the same numbers the tick reports.
    img.MVB_SET_SCREEN = 1;
    img.MVB_FAULT_SCREEN = request;
    f.tick();
    QVERIFY(f.window->findChild<QWidget *>(box)->isVisible());
    // What lies on top at each entry's place is that entry, not the page.
    for (QAbstractButton *entry : {ui.node, ui.energy, ui.simulation, ui.motortemp, ui.software, ui.inching,
                                   ui.setdatetime, ui.condition, ui.motorconv}) {
        // Asks the central widget which widget is topmost at the entry's centre. A child of the
        // entry, such as its label, also counts as the entry.
        const QPoint centre = entry->mapTo(ui.centralWidget, entry->rect().center());
        QWidget *top = ui.centralWidget->childAt(centre);
        QVERIFY2(top == entry || entry->isAncestorOf(top),
                 qPrintable(entry->objectName() + " lies under " + (top ? top->objectName() : QString("nothing"))));
    }
}

void TestProcessPages::ownSoftwareVersionWithoutBus_data()
{
    QTest::addColumn<int>("cab");
    QTest::addColumn<int>("ownRow");
    // The own unit's row follows the cab: row 8 for DDU1 and row 9 for DDU2.
    QTest::newRow("cab 1, DDU1") << 1 << 8;
    QTest::newRow("cab 2, DDU2") << 2 << 9;
}

void TestProcessPages::ownSoftwareVersionWithoutBus()
{
    QFETCH(int, cab);
    QFETCH(int, ownRow);
    // Two ticks run, one after opening and one after the software page, so the bus thread's
    // no-data image has reached the page before the cells are read.
    ShellFixture f(cab); // no controller: the bus thread publishes the no-data image
    MainWindow &w = f.open();
    f.tick();
    clickNamed(w, "process");
    clickNamed(w, "software");
    f.tick();
    QTableWidget *t = f.ui().t_software1;
    const int otherRow = ownRow == 8 ? 9 : 8;
    QCOMPARE(cellText(t, ownRow, 1), ownVersionText());
    QCOMPARE(cellText(t, otherRow, 1), QStringLiteral("????"));
    QCOMPARE(cellText(t, ownRow, 1), QStringLiteral("0.%1").arg(edition::kMinorVersion));
    for (int row = 0; row < 8; ++row)
        QCOMPARE(cellText(t, row, 1), QStringLiteral("????"));
}

QTEST_MAIN(TestProcessPages)
#include "test_process_pages.moc"
