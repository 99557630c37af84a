// The browser's filters on a started display: the filter menu, the
// processor filter pop-up, the telegram filter pop-up and the name search
// with the on-screen keyboard, each deciding the rows t_mvbvar shows of the
// list as filled by the loader (support/mvb_browser_rows.h), through their
// buttons, boxes, cells and the bezel keys.

#include "shell/shell_fixture.h"

#include "support/mvb_browser_rows.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "support/item_view_clicks.h"
#include "support/telegram_rows.h"

#include <QCheckBox>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace {

// Ports of the filter table, row by row.
const QVector<Telegram_Entry> kPorts = {telegramEntry(510, 2, 4), telegramEntry(3510, 1, 4),
                                        telegramEntry(5100, 2, 3), telegramEntry(620, 2, 2)};

const QVector<BrowserRow> kRows = {
    {"ICP1_STATUS-510", "TractionEffort"},     // 0
    {"ICP2_STATUS-3510", "BrakePipePressure"}, // 1
    {"RIOM1A_IO-5100", "door_left_closed"},    // 2
    {"ICP1_DIAG-620", "LineVoltage"},          // 3
    {"VIU2_DATA-511", "ViuLifeSign"},          // 4
};

QTableView *browserTable(const Ui_MainWindow &ui)
{
    return ui.Gmaint_mvbvariables->findChild<QTableView *>(QStringLiteral("t_mvbvar"));
}

// The list rows t_mvbvar shows.
QList<int> shownRows(const Ui_MainWindow &ui)
{
    QList<int> rows;
    const auto *shown = qobject_cast<const QSortFilterProxyModel *>(browserTable(ui)->model());
    for (int r = 0; r < shown->rowCount(); ++r)
        rows << shown->mapToSource(shown->index(r, 0)).row();
    return rows;
}

// The background of list row `row`'s telegram cell.
QColor telegramBackground(const Ui_MainWindow &ui, int row)
{
    const auto *shown = qobject_cast<const QSortFilterProxyModel *>(browserTable(ui)->model());
    return shown->sourceModel()->index(row, 1).data(Qt::BackgroundRole).value<QBrush>().color();
}

QList<int> allRows() { return {0, 1, 2, 3, 4}; }

// The processor boxes ticked, by text.
QStringList tickedProcessors(const Ui_MainWindow &ui)
{
    QStringList names;
    for (const QCheckBox *box : ui.Gmvbvar_checkbox->findChildren<QCheckBox *>())
        if (box->isChecked())
            names << box->text();
    names.sort();
    return names;
}

QCheckBox *processorBox(const Ui_MainWindow &ui, const QString &text)
{
    for (QCheckBox *box : ui.Gmvbvar_checkbox->findChildren<QCheckBox *>())
        if (box->text() == text)
            return box;
    return nullptr;
}

// A click on the tick box of filter table row `row`: the table toggles the
// box first, then reports the cell.
void clickTelegramTick(Ui_MainWindow &ui, int row)
{
    QTableWidgetItem *tick = ui.t_MVBfiltertelegram->item(row, 0);
    QVERIFY(tick);
    tick->setCheckState(tick->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    emit ui.t_MVBfiltertelegram->cellClicked(row, 0);
}

QList<int> tickedTelegramRows(const Ui_MainWindow &ui)
{
    QList<int> rows;
    for (int r = 0; r < ui.t_MVBfiltertelegram->rowCount(); ++r)
        if (ui.t_MVBfiltertelegram->item(r, 0)->checkState() == Qt::Checked)
            rows << r;
    return rows;
}

void typeOnKeyboard(MainWindow &w, const QString &text)
{
    for (QChar c : text)
        clickNamed(w, qPrintable(QStringLiteral("keybutton_") + c));
}

struct FilterFixture {
    ShellFixture shell{1};
    MainWindow *window = nullptr;

    void open()
    {
        window = &shell.open();
        useTelegramList(kPorts);
        fillBrowser(browser(), kRows);
        window->navigation().we_are_in_home = 0;
        showBrowserPage(ui(), browser().view());
        screen_id = screen_no::MvbVariables;
    }
    Ui_MainWindow &ui() { return shell.ui(); }
    MvbFilterPage &page() { return window->screens().maintenance().filters(); }
    MvbVariableBrowser &browser() { return window->screens().maintenance().variableBrowser(); }
    void click(const char *name) { clickNamed(*window, name); }
    // The browser's Filter button, then the menu's entry `entry`.
    void openFilter(const char *entry)
    {
        click("mvbvar_filter");
        click(entry);
    }
    // The browser page left and entered again.
    void reenterBrowser()
    {
        ui().Gmaint_mvbvariables->hide();
        showBrowserPage(ui(), browser().view());
    }
};

} // namespace

class TestMvbFilterPage : public QObject {
    Q_OBJECT

private slots:
    void menuOpensAndCloses();
    void processorFilterHidesAndMovesTheCursor();
    void processorNothingTickedAndCancel();
    void processorKeys();
    void telegramFilterTicksAndApplies();
    void telegramTickLimitAndClear();
    void eachTapTogglesATelegramTickOnce_data();
    void eachTapTogglesATelegramTickOnce();
    void telegramPaging();
    void searchWithTheKeyboard();
    void searchInvalidText();
    void lastFilterDecidesAlone();
};

void TestMvbFilterPage::menuOpensAndCloses()
{
    FilterFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    f.click("mvbvar_filter");
    QCOMPARE(screen_id, int(screen_no::FilterMenu));
    QVERIFY(ui.Gfilter_selection->isVisible());
    QCOMPARE(ui.proc_filter->text(), QStringLiteral("Processor Filter"));
    QCOMPARE(ui.tele_filter->text(), QStringLiteral("Telegram Filter"));
    QCOMPARE(ui.Gfilter_selection->geometry(), QRect(100, 200, 560, 250));
    f.click("filterclose_button_5");
    QVERIFY(!ui.Gfilter_selection->isVisible());
    QCOMPARE(screen_id, int(screen_no::MvbVariables));
    QCOMPARE(shownRows(ui), allRows());
}

void TestMvbFilterPage::processorFilterHidesAndMovesTheCursor()
{
    FilterFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    int browserCursor = -1;
    f.page().setBrowserCursorHook([&](int row) { browserCursor = row; });

    f.openFilter("proc_filter");
    QCOMPARE(screen_id, int(screen_no::ProcessorFilter));
    QVERIFY(ui.Gmvbvar_filter->isVisible() && !ui.Gfilter_selection->isVisible());
    QCOMPARE(tickedProcessors(ui), QStringList{"ALL"});
    QCOMPARE(processorBox(ui, "VIU2")->geometry(), QRect(424, 168, 138, 43));

    // Ticking a processor takes "ALL" off; ICP2 then ICP1 and VIU2.
    processorBox(ui, "ICP2")->click();
    QCOMPARE(tickedProcessors(ui), QStringList{"ICP2"});
    processorBox(ui, "ICP2")->click(); // off again: nothing ticked
    processorBox(ui, "VIU2")->click();
    processorBox(ui, "RIOM1A")->click();
    QCOMPARE(tickedProcessors(ui), (QStringList{"RIOM1A", "VIU2"}));
    f.click("filter_ok");
    QCOMPARE(screen_id, int(screen_no::MvbVariables));
    QVERIFY(!ui.Gmvbvar_filter->isVisible() && !ui.Gfilter_selection->isVisible());
    QCOMPARE(shownRows(ui), (QList<int>{2, 4}));
    // The cursor stands on the first shown row, painted, the others plain.
    QCOMPARE(browserCursor, 2);
    QCOMPARE(telegramBackground(ui, 2), QColor(29, 65, 74, 135));
    QCOMPARE(telegramBackground(ui, 0), QColor(Qt::black));

    // Within the visit the next opening shows the accepted ticks; "ALL"
    // ticked again shows every row.
    f.openFilter("proc_filter");
    QCOMPARE(tickedProcessors(ui), (QStringList{"RIOM1A", "VIU2"}));
    processorBox(ui, "ALL")->click();
    QCOMPARE(tickedProcessors(ui), QStringList{"ALL"});
    processorBox(ui, "ICP1")->click();
    processorBox(ui, "ALL")->click(); // exclusive: ICP1 goes
    QCOMPARE(tickedProcessors(ui), QStringList{"ALL"});
    f.click("filter_ok");
    QCOMPARE(shownRows(ui), allRows());
    QCOMPARE(browserCursor, 0);

    // ICP1 alone: rows whose telegram text contains ICP1, not ICP2.
    f.openFilter("proc_filter");
    processorBox(ui, "ICP1")->click();
    f.click("filter_ok");
    QCOMPARE(shownRows(ui), (QList<int>{0, 3}));

    // A new entry to the browser page opens on "ALL" alone, the rows as
    // they were.
    f.reenterBrowser();
    f.openFilter("proc_filter");
    QCOMPARE(tickedProcessors(ui), QStringList{"ALL"});
    QCOMPARE(shownRows(ui), (QList<int>{0, 3}));
}

void TestMvbFilterPage::processorNothingTickedAndCancel()
{
    FilterFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    f.openFilter("proc_filter");
    processorBox(ui, "VIU2")->click();
    f.click("filter_ok");
    QCOMPARE(shownRows(ui), QList<int>{4});

    // Nothing ticked: the information message, the pop-up stays, the rows
    // stay.
    f.openFilter("proc_filter");
    processorBox(ui, "VIU2")->click();
    QVERIFY(tickedProcessors(ui).isEmpty());
    f.click("filter_ok");
    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Select ALL/atleast one processor"));
    QCOMPARE(ui.err_header->text(), QStringLiteral("INFORMATION"));
    QVERIFY(ui.Gmvbvar_filter->isVisible());
    QCOMPARE(shownRows(ui), QList<int>{4});
    f.click("ok");
    QVERIFY(!ui.Gmessage->isVisible());

    // Cancel drops the ticks made since opening: back to the menu, the
    // previous filter kept, and the next opening shows the accepted ticks.
    processorBox(ui, "ICP1")->click();
    f.click("filter_cancel");
    QCOMPARE(screen_id, int(screen_no::FilterMenu));
    QVERIFY(ui.Gfilter_selection->isVisible() && !ui.Gmvbvar_filter->isVisible());
    QCOMPARE(shownRows(ui), QList<int>{4});
    f.click("proc_filter");
    QCOMPARE(tickedProcessors(ui), QStringList{"VIU2"});
}

void TestMvbFilterPage::processorKeys()
{
    FilterFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    MainWindow &w = *f.window;
    const auto framed = [](const QAbstractButton *b) { return b->styleSheet() == Key_submenu_border_Style; };
    f.openFilter("proc_filter");
    // The opening frames OK.
    QVERIFY(framed(ui.filter_ok));
    QVERIFY(!framed(ui.filter_cancel));
    // Down moves to Cancel, Down again wraps to OK, Up wraps to Cancel.
    w.navigation().post(KeypadKey::Down);
    w.Key_Pressed_Function();
    QVERIFY(framed(ui.filter_cancel) && !framed(ui.filter_ok));
    w.navigation().post(KeypadKey::Down);
    w.Key_Pressed_Function();
    QVERIFY(framed(ui.filter_ok));
    w.navigation().post(KeypadKey::Up);
    w.Key_Pressed_Function();
    QVERIFY(framed(ui.filter_cancel));
    // Enter presses OK (ALL ticked): every row, the page beneath.
    w.navigation().post(KeypadKey::Up);
    w.Key_Pressed_Function();
    w.navigation().post(KeypadKey::Enter);
    w.Key_Pressed_Function();
    QTRY_VERIFY(!ui.Gmvbvar_filter->isVisible());
    QCOMPARE(screen_id, int(screen_no::MvbVariables));

    // Return cancels at once, back to the menu.
    f.openFilter("proc_filter");
    w.navigation().post(KeypadKey::Return);
    w.Key_Pressed_Function();
    QVERIFY(!ui.Gmvbvar_filter->isVisible());
    QVERIFY(ui.Gfilter_selection->isVisible());
    QCOMPARE(screen_id, int(screen_no::FilterMenu));
}

void TestMvbFilterPage::telegramFilterTicksAndApplies()
{
    FilterFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    QTableWidget *t = ui.t_MVBfiltertelegram;
    f.openFilter("tele_filter");
    QCOMPARE(screen_id, int(screen_no::TelegramFilter));
    QVERIFY(ui.Gtelegram->isVisible() && !ui.Gfilter_selection->isVisible());
    QCOMPARE(t->rowCount(), kPorts.size());
    QCOMPARE(t->item(1, 1)->text(), QStringLiteral("3510"));
    QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("Selection"));
    // The black strip over the table's scroll bar shows no placeholder text.
    QVERIFY(ui.label->isVisible());
    QCOMPARE(ui.label->text(), QString());
    // An empty tick list opens with "ALL".
    QVERIFY(ui.filtertelegram_all->isChecked());
    QVERIFY(tickedTelegramRows(ui).isEmpty());

    // Port 510 ticked: "-510" passes, "-3510" and "-5100" do not.
    clickTelegramTick(ui, 0);
    QVERIFY(!ui.filtertelegram_all->isChecked());
    f.click("ok_btn");
    QCOMPARE(screen_id, int(screen_no::MvbVariables));
    QVERIFY(!ui.Gtelegram->isVisible() && !ui.Gfilter_selection->isVisible());
    QCOMPARE(shownRows(ui), QList<int>{0});

    // Reopening restores the ticks; tick 5100 and 620, untick 510, cancel:
    // the table stays, the ticks are kept for the next opening.
    f.openFilter("tele_filter");
    QCOMPARE(tickedTelegramRows(ui), QList<int>{0});
    clickTelegramTick(ui, 2);
    clickTelegramTick(ui, 3);
    clickTelegramTick(ui, 0);
    QCOMPARE(f.page().telegramTicks().count(), 2);
    f.click("cancel_btn");
    QCOMPARE(screen_id, int(screen_no::FilterMenu));
    QVERIFY(ui.Gfilter_selection->isVisible() && !ui.Gtelegram->isVisible());
    QCOMPARE(shownRows(ui), QList<int>{0});
    f.click("tele_filter");
    QCOMPARE(tickedTelegramRows(ui), (QList<int>{2, 3}));
    // A port ticked next takes the freed first slot.
    clickTelegramTick(ui, 1);
    QCOMPARE(f.page().telegramTicks().rows(), (std::vector<int>{1, 2, 3}));
    f.click("ok_btn");
    QCOMPARE(shownRows(ui), (QList<int>{1, 2, 3}));

    // A click on the port column only moves the cursor.
    f.openFilter("tele_filter");
    emit t->cellClicked(0, 1);
    QCOMPARE(f.page().telegramCursor(), 0);
    QCOMPARE(tickedTelegramRows(ui), (QList<int>{1, 2, 3}));

    // "ALL" ticked empties the list and shows every row.
    ui.filtertelegram_all->click();
    QVERIFY(ui.filtertelegram_all->isChecked());
    QVERIFY(tickedTelegramRows(ui).isEmpty());
    QCOMPARE(f.page().telegramTicks().count(), 0);
    f.click("ok_btn");
    QCOMPARE(shownRows(ui), allRows());

    // "ALL" taken off with nothing ticked: OK hides every row, and the next
    // opening ticks "ALL" again.
    f.openFilter("tele_filter");
    ui.filtertelegram_all->click();
    QVERIFY(!ui.filtertelegram_all->isChecked());
    f.click("ok_btn");
    QVERIFY(shownRows(ui).isEmpty());
    QVERIFY(!ui.Gmessage->isVisible());
    f.openFilter("tele_filter");
    QVERIFY(ui.filtertelegram_all->isChecked());
}

void TestMvbFilterPage::telegramTickLimitAndClear()
{
    FilterFixture f;
    QVector<Telegram_Entry> ports;
    for (int i = 0; i < 22; ++i)
        ports << telegramEntry(1000 + i, 2, 4);
    f.open();
    useTelegramList(ports);
    Ui_MainWindow &ui = f.ui();
    f.openFilter("tele_filter");
    for (int r = 0; r < 20; ++r)
        clickTelegramTick(ui, r);
    QCOMPARE(f.page().telegramTicks().count(), 20);
    // The twenty-first tick takes itself off; the list is unchanged.
    clickTelegramTick(ui, 20);
    QCOMPARE(ui.t_MVBfiltertelegram->item(20, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(f.page().telegramTicks().count(), 20);
    // A click in the tick cell beside a ticked box with twenty used
    // unticks it, and a second ticks it again: the tick and the list
    // agree throughout.
    emit ui.t_MVBfiltertelegram->cellClicked(5, 0);
    QCOMPARE(ui.t_MVBfiltertelegram->item(5, 0)->checkState(), Qt::Unchecked);
    QVERIFY(!f.page().telegramTicks().listed(5));
    QCOMPARE(f.page().telegramTicks().count(), 19);
    emit ui.t_MVBfiltertelegram->cellClicked(5, 0);
    QCOMPARE(ui.t_MVBfiltertelegram->item(5, 0)->checkState(), Qt::Checked);
    QVERIFY(f.page().telegramTicks().listed(5));
    QCOMPARE(f.page().telegramTicks().count(), 20);
    // After one untick a new tick is accepted in the freed slot.
    clickTelegramTick(ui, 7);
    clickTelegramTick(ui, 21);
    QCOMPARE(f.page().telegramTicks().rows()[7], 21);
    QCOMPARE(tickedTelegramRows(ui).size(), 20);

    // Clear Selection: no tick, "ALL" ticked, the list empty.
    f.click("clearselec");
    QVERIFY(tickedTelegramRows(ui).isEmpty());
    QVERIFY(ui.filtertelegram_all->isChecked());
    QCOMPARE(f.page().telegramTicks().count(), 0);
}

void TestMvbFilterPage::telegramPaging()
{
    FilterFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    f.openFilter("tele_filter");
    const QColor cursor(29, 65, 74, 135);
    const auto painted = [&](int row) { return ui.t_MVBfiltertelegram->item(row, 1)->background().color() == cursor; };
    QCOMPARE(f.page().telegramCursor(), 0);
    QVERIFY(painted(0));
    f.click("tele_up"); // stays on row 0
    QCOMPARE(f.page().telegramCursor(), 0);
    f.click("tele_down");
    QCOMPARE(f.page().telegramCursor(), 1);
    QVERIFY(painted(1) && !painted(0));
    f.click("tele_bottom");
    QCOMPARE(f.page().telegramCursor(), kPorts.size() - 1);
    f.click("tele_down"); // stays on the last row
    QCOMPARE(f.page().telegramCursor(), kPorts.size() - 1);
    f.click("tele_top");
    QCOMPARE(f.page().telegramCursor(), 0);
    // The ticks and a cell click keep the cursor on the clicked row.
    clickTelegramTick(ui, 2);
    QCOMPARE(f.page().telegramCursor(), 2);
    QVERIFY(painted(2));
}

void TestMvbFilterPage::searchWithTheKeyboard()
{
    FilterFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    MainWindow &w = *f.window;
    f.openFilter("signalname_filter_5");
    QCOMPARE(screen_id, int(screen_no::SignalSearch));
    QVERIFY(ui.Gsignal_name->isVisible() && !ui.Gfilter_selection->isVisible());
    QVERIFY(ui.keypad_groupbox->isVisible());
    QCOMPARE(ui.keypad_groupbox->geometry(), QRect(2, 445, 1020, 321));
    QCOMPARE(Keypad_Stage, int(keypad_stage::SignalSearch));

    // Capitals typed find a name in mixed case, in the middle of the word.
    typeOnKeyboard(w, QStringLiteral("PIPEX"));
    clickNamed(w, "keybutton_clear"); // the last character goes
    clickNamed(w, "keybutton_submit");
    QCOMPARE(ui.signal_textlabel_5->text(), QStringLiteral("PIPE"));
    QVERIFY(!ui.keypad_groupbox->isVisible());
    f.click("Search_button_5");
    QCOMPARE(screen_id, int(screen_no::MvbVariables));
    QVERIFY(!ui.Gsignal_name->isVisible() && !ui.keypad_groupbox->isVisible());
    QVERIFY(!blurr_screen_present);
    QCOMPARE(keyboard_isopen, 0);
    QCOMPARE(shownRows(ui), QList<int>{1});

    // Reopening keeps the text and opens the keyboard empty.
    f.openFilter("signalname_filter_5");
    QCOMPARE(ui.signal_textlabel_5->text(), QStringLiteral("PIPE"));
    QCOMPARE(ui.keypad_textlabel->text(), QString()); // the keyboard opens empty
    // Rewrite continues the current text.
    f.click("rewrite_button_5");
    QCOMPARE(ui.keypad_textlabel->text(), QStringLiteral("PIPE"));
    clickNamed(w, "keybutton_clear");
    clickNamed(w, "keybutton_clear");
    clickNamed(w, "keybutton_clear");
    clickNamed(w, "keybutton_clear");
    typeOnKeyboard(w, QStringLiteral("E"));
    clickNamed(w, "keybutton_submit");
    f.click("Search_button_5");
    QCOMPARE(shownRows(ui), (QList<int>{0, 1, 2, 3, 4}));

    // Cancel goes back to the menu and leaves the rows and the text alone.
    f.openFilter("signalname_filter_5");
    typeOnKeyboard(w, QStringLiteral("ZZZ"));
    clickNamed(w, "keybutton_submit");
    f.click("Cancel_button_5");
    QCOMPARE(screen_id, int(screen_no::FilterMenu));
    QVERIFY(ui.Gfilter_selection->isVisible() && !ui.Gsignal_name->isVisible());
    QCOMPARE(shownRows(ui), allRows());
    QCOMPARE(ui.signal_textlabel_5->text(), QStringLiteral("ZZZ"));
}

void TestMvbFilterPage::searchInvalidText()
{
    FilterFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    MainWindow &w = *f.window;
    f.openFilter("signalname_filter_5");
    clickNamed(w, "keybutton_submit"); // nothing typed: the text is emptied
    QCOMPARE(ui.signal_textlabel_5->text(), QString());
    f.click("Search_button_5");
    QVERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_txt->text(), QStringLiteral("Invalid Text"));
    QCOMPARE(ui.err_header->text(), QStringLiteral("ERROR"));
    QCOMPARE(shownRows(ui), allRows());
    // The message closes over the panel, which stays covered and open.
    f.click("ok");
    QVERIFY(!ui.Gmessage->isVisible());
    QVERIFY(ui.Gsignal_name->isVisible());
    QVERIFY(blurr_screen_present);
    QCOMPARE(screen_id, int(screen_no::SignalSearch));
    // Cancel leaves no blur flag for later message boxes.
    f.click("Cancel_button_5");
    QVERIFY(!blurr_screen_present);
    QCOMPARE(blurr_screen_required, 0);
}

void TestMvbFilterPage::lastFilterDecidesAlone()
{
    FilterFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    MainWindow &w = *f.window;
    // Telegram 510, then the processor filter for VIU2: only VIU2's row.
    f.openFilter("tele_filter");
    clickTelegramTick(ui, 0);
    f.click("ok_btn");
    QCOMPARE(shownRows(ui), QList<int>{0});
    f.openFilter("proc_filter");
    processorBox(ui, "VIU2")->click();
    f.click("filter_ok");
    QCOMPARE(shownRows(ui), QList<int>{4});
    // A search then shows the rows its text finds, whatever was hidden.
    f.openFilter("signalname_filter_5");
    typeOnKeyboard(w, QStringLiteral("VOLT"));
    clickNamed(w, "keybutton_submit");
    f.click("Search_button_5");
    QCOMPARE(shownRows(ui), QList<int>{3});
}

// Each tap on a box, its touch report and its click in either order,
// toggles it once, two taps twice; a drag, a tap below the last row and a
// report that finds no click of its own toggle nothing and leave nothing
// for a later tap. The tick list follows the boxes.
void TestMvbFilterPage::eachTapTogglesATelegramTickOnce_data()
{
    itemviewclicks::addTapCaseRows();
}

void TestMvbFilterPage::eachTapTogglesATelegramTickOnce()
{
    using namespace itemviewclicks;
    FilterFixture f;
    f.open();
    Ui_MainWindow &ui = f.ui();
    f.openFilter("tele_filter");
    TickList list;
    list.window = f.window;
    list.view = ui.t_MVBfiltertelegram;
    list.tickColumn = 0;
    list.nameColumn = 1;
    list.index = [&ui](int row, int column) { return ui.t_MVBfiltertelegram->model()->index(row, column); };
    list.ticked = [&ui](int row) { return tickedTelegramRows(ui).contains(row); };
    list.booked = [&f](int row) { return f.page().telegramTicks().listed(row); };
    list.bookCount = [&f] { return f.page().telegramTicks().count(); };
    list.clear = [&f] { f.click("clearselec"); };
    list.reopen = [&f] {
        f.click("cancel_btn");
        f.click("tele_filter");
    };
    QFETCH(int, tapCase);
    runTapCase(list, tapCases().at(size_t(tapCase)));
}

QTEST_MAIN(TestMvbFilterPage)
#include "test_mvb_filter_page.moc"
