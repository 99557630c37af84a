// The freshness and telegram pages on the real form (offscreen): what they
// show from the port list and the image, the cursor and selection moves at
// the ends of the list, the reset of the maxima, the views of the selected
// port, and an empty list or a bad F-code, which must show no data and let
// the bus thread copy nothing.

#include "screens/form_fixture.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "screens/maintenance/mvb_freshness_page.h"
#include "screens/maintenance/mvb_telegram_page.h"
#include "shell/globals.h"
#include "support/telegram_rows.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

using telegramtext::View;

namespace {

// Short local names for the support helpers; entry takes the port number first and the F-code
// last, as sinks shows.
const auto entry = telegramEntry;
const auto useList = useTelegramList;

// `n` sink ports 1000, 1001, ... with F-code 4.
QVector<Telegram_Entry> sinks(int n)
{
    // Ports count up from 1000, so row r is port 1000 + r; the cursor tests read the port name
    // back by this rule (row 19 is "1019").
    QVector<Telegram_Entry> rows;
    for (int i = 0; i < n; ++i)
        rows << entry(1000 + i, 0, 4);
    return rows;
}

QString cell(QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// Dereferences the item unchecked: callers ask only for cells the page is known to have filled.
QColor background(QTableWidget *t, int row, int column) { return t->item(row, column)->background().color(); }

// The colour, alpha included, that the pages paint on the cursor or selected row; other rows
// compare as plain black.
const QColor kCursor(29, 65, 74, 135);

} // namespace

class TestMvbViewsPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void freshnessShowsAgesAndMaxima();
    void freshnessCursorStopsAtTheEnds();
    void freshnessResetMax();
    void freshnessEmptyList();
    void telegramListAndBinaryView();
    void telegramViewsOfTheSelectedPort();
    void telegramSelectionMoves();
    void telegramDirectionsFollowTheRoleAtOpening();
    void telegramWithoutARow();
    void telegramBadFunctionCode();

private:
    // Built fresh in init and destroyed in cleanup, so each test gets its own form.
    std::unique_ptr<FormFixture> form_;
};

void TestMvbViewsPage::init()
{
    // Every shared table, state, image and global goes back to its start before the form is built,
    // so no test sees another's ports, freshness, selection or view flags.
    resetSharedTables();
    resetSharedState();
    resetProcessImage();
    resetShellGlobals();
    form_ = std::make_unique<FormFixture>();
}

void TestMvbViewsPage::cleanup() { form_.reset(); }

void TestMvbViewsPage::freshnessShowsAgesAndMaxima()
{
    useList({entry(1020, 0, 4), entry(3510, 1, 1), entry(1500, 0, 3)});
    // Row 0 gets 700 then 12: the current column shows the last value (12) and the maximum column
    // the largest (700).
    Telegram_Details.recordFreshness(0, 700);
    Telegram_Details.recordFreshness(0, 12);
    Telegram_Details.recordFreshness(2, 65535);
    MvbFreshnessPage page(form_->ui());
    page.open();
    Ui_MainWindow &ui = form_->ui();
    // Row 2 records 65535 itself; row 1 records nothing, and both its columns still show 65535.
    QTableWidget *t = ui.tmvbfreshness;
    QVERIFY(ui.GMVBFreshness->isVisible() && ui.Gmaint_menu->isVisible() && t->isVisible());
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(t->horizontalHeaderItem(2)->text(), QStringLiteral("Maximum \n Freshness(ms)"));
    QCOMPARE(cell(t, 0, 0), QStringLiteral("1020"));
    QCOMPARE(cell(t, 0, 1), QStringLiteral("12"));
    QCOMPARE(cell(t, 0, 2), QStringLiteral("700"));
    // A row no cycle has measured yet shows a port never received, not 0.
    QCOMPARE(cell(t, 1, 1), QStringLiteral("65535"));
    QCOMPARE(cell(t, 1, 2), QStringLiteral("65535"));
    QCOMPARE(cell(t, 2, 2), QStringLiteral("65535"));
    // The cursor starts on row 0 at opening.
    QCOMPARE(background(t, 0, 1), kCursor);
    QCOMPARE(background(t, 1, 1), QColor(Qt::black));

    // A refresh changes only the cells whose text changed.
    QTableWidgetItem *steady = t->item(2, 1);
    Telegram_Details.recordFreshness(0, 40);
    page.refresh();
    QCOMPARE(cell(t, 0, 1), QStringLiteral("40"));
    QCOMPARE(t->item(2, 1), steady);
    form_->shot(QStringLiteral("mvb_freshness"));
}

void TestMvbViewsPage::freshnessCursorStopsAtTheEnds()
{
    // Thirty rows are more than the table shows at once, so moving to the bottom must scroll.
    useList(sinks(30));
    MvbFreshnessPage page(form_->ui());
    page.open();
    QTableWidget *t = form_->ui().tmvbfreshness;
    // Up at row 0 stays at 0; down at row 29 stays at 29.
    page.moveUp();
    QCOMPARE(page.cursor(), 0);
    page.moveBottom();
    QCOMPARE(page.cursor(), 29);
    QCOMPARE(t->verticalScrollBar()->value(), t->verticalScrollBar()->maximum());
    page.moveDown();
    QCOMPARE(page.cursor(), 29);
    QCOMPARE(background(t, 29, 0), kCursor);
    page.moveTop();
    QCOMPARE(page.cursor(), 0);
    QCOMPARE(t->verticalScrollBar()->value(), 0);
    // Only one row carries the cursor colour: moving to the top repaints row 29 black.
    QCOMPARE(background(t, 29, 0), QColor(Qt::black));
    // Twenty moves down from row 0 land on row 20, below the first screenful, so the table must
    // have scrolled for the check that follows.
    for (int i = 0; i < 20; ++i)
        page.moveDown();
    QCOMPARE(page.cursor(), 20);
    // Down brings the cursor row into view.
    const QRect rowRect = t->visualItemRect(t->item(20, 0));
    QVERIFY(t->viewport()->rect().contains(rowRect));

    // A click or the scroll bar selects a row, but not while the page itself
    // moves the list.
    page.cellClicked(7);
    QCOMPARE(page.cursor(), 7);
    // While updown_check is set, scrolledTo leaves the cursor alone; cleared, the same call moves
    // it to row 3.
    updown_check = true;
    page.scrolledTo(3);
    QCOMPARE(page.cursor(), 7);
    updown_check = false;
    page.scrolledTo(3);
    QCOMPARE(page.cursor(), 3);

    // The cursor outlives the page.
    MvbFreshnessPage &again = page;
    form_->hidePages();
    again.open();
    QCOMPARE(again.cursor(), 3);
    QCOMPARE(background(t, 3, 2), kCursor);
}

void TestMvbViewsPage::freshnessResetMax()
{
    useList(sinks(3));
    // Rows 0, 1 and 2 record 5000, 5001 and 5002; row 1 then records 20, so its current value is
    // 20 and its maximum 5001.
    for (int r = 0; r < 3; ++r)
        Telegram_Details.recordFreshness(r, 5000 + r);
    Telegram_Details.recordFreshness(1, 20);
    MvbFreshnessPage page(form_->ui());
    page.open();
    QTableWidget *t = form_->ui().tmvbfreshness;
    QCOMPARE(cell(t, 1, 2), QStringLiteral("5001"));
    page.resetMax();
    // Nothing measured since the reset: a port never received, not 0, and
    // so it stays through refreshes while nothing arrives.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < 3; ++r)
            QCOMPARE(cell(t, r, 2), QStringLiteral("65535"));
        page.refresh();
    }
    QCOMPARE(background(t, 0, 2), kCursor);
    // The next measurement is the maximum, below the old one as well.
    Telegram_Details.recordFreshness(1, 25);
    // After the reset only row 1 records (25), so its maximum is 25 while rows 0 and 2 still show
    // 65535.
    page.refresh();
    QCOMPARE(cell(t, 1, 2), QStringLiteral("25"));
    QCOMPARE(cell(t, 1, 1), QStringLiteral("25"));
    QCOMPARE(cell(t, 0, 2), QStringLiteral("65535"));
}

void TestMvbViewsPage::freshnessEmptyList()
{
    // Nothing put in the list: the table stays hidden, and every move, reset, refresh and click
    // must leave it at zero rows.
    MvbFreshnessPage page(form_->ui());
    page.open();
    QVERIFY(!form_->ui().tmvbfreshness->isVisible());
    page.moveDown();
    page.moveBottom();
    page.resetMax();
    page.refresh();
    page.cellClicked(0);
    QCOMPARE(page.rowCount(), 0);
    QCOMPARE(form_->ui().tmvbfreshness->rowCount(), 0);
}

void TestMvbViewsPage::telegramListAndBinaryView()
{
    useList({entry(1020, 0, 4), entry(3510, 1, 1), entry(1105, 0, 0)});
    Telegram_Details.recordFreshness(0, 321);
    // Slot 0 of the image holds the first word of the shown port's data.
    guiImage().port_buffer[0] = 0x12AB;
    MvbTelegramPage page(form_->ui());
    page.open(3);
    Ui_MainWindow &ui = form_->ui();
    QVERIFY(ui.GMVBTelegram->isVisible() && ui.tmvbtelegram->isVisible());
    QCOMPARE(ui.tmvbtelegram->rowCount(), 3);
    QVERIFY(ui.tmvbtelegram->isColumnHidden(1) && ui.tmvbtelegram->isColumnHidden(2));
    QCOMPARE(page.view(), View::Binary);
    // Opening with a row sets port_buffer_view to 1; without a row it stays 0
    // (telegramWithoutARow).
    QCOMPARE(port_buffer_view.load(), 1);
    QCOMPARE(ui.mvbtele_portname_value->text(), QStringLiteral("1020"));
    QCOMPARE(ui.mvbtele_porttype_value->text(), QStringLiteral("Sink Port"));
    QCOMPARE(ui.mvbtele_status_value->text(), QStringLiteral("-"));
    QCOMPARE(ui.mvbtele_fress_value->text(), QStringLiteral("321"));
    QTableWidget *d = ui.tmvbtelegram_details;
    // One heading row and 16 data rows. Addresses step by two bytes, so row 16 is (16 − 1) × 2 =
    // 0x1E.
    QCOMPARE(d->rowCount(), 17);
    QCOMPARE(cell(d, 0, 1), QStringLiteral(" FEDCBA98   76543210"));
    QCOMPARE(cell(d, 1, 0), QStringLiteral("0X00"));
    QCOMPARE(cell(d, 16, 0), QStringLiteral("0X1E"));
    // 0x12AB in binary: the high byte 0x12 under "FEDCBA98", then the low byte 0xAB under
    // "76543210".
    QCOMPARE(cell(d, 1, 1), QStringLiteral("00010010   10101011"));
    QCOMPARE(cell(d, 2, 1), QStringLiteral("00000000   00000000"));
    QCOMPARE(background(ui.tmvbtelegram, 0, 0), kCursor);
    form_->shot(QStringLiteral("mvb_telegram_binary"));
}

void TestMvbViewsPage::telegramViewsOfTheSelectedPort()
{
    useList({entry(1020, 0, 4), entry(1105, 0, 0), entry(1070, 0, 1)});
    guiImage().port_buffer[0] = 0x12AB;
    guiImage().port_buffer[1] = 0x00CD;
    MvbTelegramPage page(form_->ui());
    page.open(3);
    QTableWidget *d = form_->ui().tmvbtelegram_details;

    // The byte view shows eight bytes a row, low byte of each word first (0x12AB reads "AB  12").
    // This F-code 4 port fills 4 rows, the last at 3 × 8 = 0x18, and row 5 is empty.
    page.setView(View::Byte);
    QCOMPARE(page.dataRows(), 4);
    QCOMPARE(cell(d, 0, 1), QStringLiteral("00  01  02  03  04  05  06  07"));
    QCOMPARE(cell(d, 1, 1), QStringLiteral("AB  12  CD  00  00  00  00  00"));
    QCOMPARE(cell(d, 4, 0), QStringLiteral("0X18"));
    QCOMPARE(cell(d, 5, 0), QString());
    form_->shot(QStringLiteral("mvb_telegram_byte"));

    page.setView(View::Word);
    // The word view shows four words a row, in the order of the image's slots.
    QCOMPARE(cell(d, 1, 1), QStringLiteral("12AB  00CD  0000  0000"));
    form_->shot(QStringLiteral("mvb_telegram_word"));

    // Another port keeps the view: F-code 0 shows one padded row.
    page.moveDown();
    QCOMPARE(Table_updown_Telegram.load(), 1);
    QCOMPARE(page.view(), View::Word);
    QCOMPARE(page.dataRows(), 1);
    // F-code 0 holds a single word: one data row with that word, the rest of the line spaces, and
    // nothing on row 2.
    QCOMPARE(cell(d, 1, 1), QStringLiteral("12AB") + QString(32, ' '));
    QCOMPARE(cell(d, 2, 1), QString());
    QCOMPARE(cell(d, 2, 0), QString());
    page.setView(View::Byte);
    QCOMPARE(cell(d, 1, 1), QStringLiteral("AB  12") + QString(38, ' '));

    // The refresh follows the image.
    guiImage().port_buffer[0] = 0xFFFF;
    page.refresh();
    QCOMPARE(cell(d, 1, 1), QStringLiteral("FF  FF") + QString(38, ' '));
}

void TestMvbViewsPage::telegramSelectionMoves()
{
    // Twenty ports; the selection stops at both ends like the freshness cursor, and the port name
    // follows the selected row.
    useList(sinks(20));
    MvbTelegramPage page(form_->ui());
    page.open(3);
    QTableWidget *t = form_->ui().tmvbtelegram;
    page.moveUp();
    QCOMPARE(page.selectedRow(), 0);
    page.moveBottom();
    QCOMPARE(page.selectedRow(), 19);
    page.moveDown();
    QCOMPARE(page.selectedRow(), 19);
    QCOMPARE(form_->ui().mvbtele_portname_value->text(), QStringLiteral("1019"));
    page.moveTop();
    QCOMPARE(page.selectedRow(), 0);
    for (int i = 0; i < 15; ++i)
        page.moveDown();
    // The page keeps its selection in the shared Table_updown_Telegram, which holds 15 after
    // fifteen moves down.
    QCOMPARE(Table_updown_Telegram.load(), 15);
    QVERIFY(t->viewport()->rect().contains(t->visualItemRect(t->item(15, 0))));
    QCOMPARE(background(t, 15, 0), kCursor);
    QCOMPARE(background(t, 14, 0), QColor(Qt::black));
    page.cellClicked(4);
    QCOMPARE(page.selectedRow(), 4);

    // Reopening keeps the port and returns to the binary view.
    page.setView(View::Word);
    form_->hidePages();
    port_buffer_view.store(0);
    page.open(3);
    QCOMPARE(page.selectedRow(), 4);
    QCOMPARE(page.view(), View::Binary);
    QCOMPARE(form_->ui().mvbtele_portname_value->text(), QStringLiteral("1004"));
}

void TestMvbViewsPage::telegramDirectionsFollowTheRoleAtOpening()
{
    // Ports 3610 and 3510 have the same middle value and F-code but show opposite directions, and
    // both swap between roles 3 and 4. Ports 3522 and 3010 keep theirs, so the shown direction
    // depends on the port and the role given to open. With role 0 no direction is shown.
    useList({entry(3610, 1, 1), entry(3510, 1, 1), entry(3522, 1, 4), entry(3010, 0, 2)});
    MvbTelegramPage page(form_->ui());
    QTableWidget *t = form_->ui().tmvbtelegram;
    page.open(3);
    QCOMPARE((QStringList{cell(t, 0, 1), cell(t, 1, 1), cell(t, 2, 1), cell(t, 3, 1)}),
             (QStringList{"Sink Port", "Source Port", "Source Port", "Sink Port"}));
    page.open(4);
    QCOMPARE((QStringList{cell(t, 0, 1), cell(t, 1, 1), cell(t, 2, 1), cell(t, 3, 1)}),
             (QStringList{"Source Port", "Sink Port", "Source Port", "Sink Port"}));
    page.open(0);
    QCOMPARE(cell(t, 0, 1), QString());
    QCOMPARE(form_->ui().mvbtele_porttype_value->text(), QString());
}

void TestMvbViewsPage::telegramWithoutARow()
{
    // With no list the stored selection is 0, yet the page reports -1; every later call must leave
    // the detail views empty.
    Table_updown_Telegram.store(0);
    MvbTelegramPage page(form_->ui());
    page.open(3);
    QVERIFY(!form_->ui().tmvbtelegram->isVisible());
    QCOMPARE(page.selectedRow(), -1);
    page.refresh();
    page.moveDown();
    page.moveBottom();
    page.cellClicked(0);
    page.setView(View::Word);
    QCOMPARE(port_buffer_view.load(), 0); // no view without a row
    QCOMPARE(page.dataRows(), 0);
    QCOMPARE(cell(form_->ui().tmvbtelegram_details, 1, 1), QString());
    QCOMPARE(form_->ui().mvbtele_portname_value->text(), QString());
    QCOMPARE(form_->ui().mvbtele_fress_value->text(), QString());
}

void TestMvbViewsPage::telegramBadFunctionCode()
{
    // F-code 9: no view shows data rows, but the port name still shows.
    useList({entry(1500, 0, 9)});
    MvbTelegramPage page(form_->ui());
    page.open(3);
    for (View view : {View::Binary, View::Byte, View::Word}) {
        page.setView(view);
        QCOMPARE(page.dataRows(), 0);
        for (int r = 1; r < 17; ++r)
            QCOMPARE(cell(form_->ui().tmvbtelegram_details, r, 1), QString());
    }
    QCOMPARE(form_->ui().mvbtele_portname_value->text(), QStringLiteral("1500"));
}

QTEST_MAIN(TestMvbViewsPage)
#include "test_mvb_views_page.moc"
