/*
 * Shows each port's freshness from Telegram_Details in a three-column table with a cursor row,
 * paging buttons and Reset Max. open() lays the page out, builds the table to the bounded port
 * count and writes the port column once; refresh() then rewrites only the two age columns and
 * repaints the cursor. Cursor moves go through moveTo(), which raises updown_check around its own
 * scrolling so that scrolledTo() ignores the scroll-bar change this causes. cursor_ outlives
 * closing the page, and build() pulls it back inside a table that has shrunk.
 */
#include "screens/maintenance/mvb_freshness_page.h"

#include "bus/shared_tables.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/mvb_table_look.h"
#include "shell/globals.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "ui/form.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr int kColumns = 3;
// These widths add up to 634 px inside a 733 px table; the button column at x 673 covers the rest
// of the right edge.
const int kColumnWidths[kColumns] = {154, 240, 240};
const char *const kHeaders[kColumns] = {"Port", "Freshness(ms)", "Maximum \n Freshness(ms)"};
// The list's scroll track in the touch hit map.
constexpr int kTouchScrollKind = 1;
// A touch on the scroll track pages by 15 rows.
constexpr int kTouchRowsPerPage = 15;

} // namespace

// A bare form leaves context_ empty: nothing is registered and openFromMenu() does nothing.
MvbFreshnessPage::MvbFreshnessPage(Ui_MainWindow &ui) : ui_(ui) {}

MvbFreshnessPage::MvbFreshnessPage(const ScreenContext &context)
    : ui_(context.ui)
    , context_(context)
{
    registerWithShell();
}

void MvbFreshnessPage::registerWithShell()
{
    // The refresh, scroll and reset lambdas capture this, so the shell calls back into this page
    // object.
    keys_.registerPage(*context_, keyRing(),
                       {keyrow::MvbFreshnessPage, QStringLiteral("MVB freshness page"), ui_.GMVBFreshness,
                        ui_.mvbfreshness, FocusReset::MvbFreshnessPage, ui_.tmvbfreshness, [this] { refresh(); },
                        [this](int value) { scrolledTo(value); }, [this] { resetLooks(); }});
    // The touch scroll track moves the scroll bar a page; the bar's handler
    // moves the cursor.
    context_->registry.touchMap().addScrollList(
        kTouchScrollKind, TouchScrollList{"tmvbfreshness", [this] { return cursor_; }, [this] { return rows_; },
                                          [](int) {}, kTouchRowsPerPage});
}

// Reset Max shares the key ring, so restoring the ring also restores its look.
void MvbFreshnessPage::resetLooks() { keys_.restore(); }

void MvbFreshnessPage::openFromMenu()
{
    // Without a context there is no registry or navigation to open through.
    if (!context_)
        return;
    openMaintenancePage(*context_, screen_no::MvbFreshness, ui_.mvbfreshness, [this] { open(); });
}

QList<QAbstractButton *> MvbFreshnessPage::keyRing() const
{
    // The list order is the key order, and the opener frames the first entry, the Top button.
    return {ui_.bmvbfreh_top, ui_.bmvbfreh_up, ui_.bmvbfreh_down, ui_.bmvbfreh_bottom, ui_.bmvbfreh_reset};
}

void MvbFreshnessPage::layOut()
{
    // The table spans x 30 .. 763, and the buttons at x 673 .. 763 lie over its right 90 px; the 7
    // px line at 666 ends where the buttons begin.
    show::geometry(ui_.GMVBFreshness, QRect(2, 52, 1020, 714));
    show::geometry(ui_.mvbfresh_header, QRect(281, 5, 230, 35));
    show::geometry(ui_.tmvbfreshness, QRect(30, 49, 733, 566));
    show::geometry(ui_.bmvbfreh_reset, QRect(673, 49, 90, 50));
    show::geometry(ui_.bmvbfreh_top, QRect(673, 104, 90, 60));
    show::geometry(ui_.bmvbfreh_up, QRect(673, 169, 90, 60));
    show::geometry(ui_.bmvbfreh_down, QRect(673, 490, 90, 60));
    show::geometry(ui_.bmvbfreh_bottom, QRect(673, 555, 90, 60));
    show::geometry(ui_.mvbfresh_vertline, QRect(666, 49, 7, 566));
    mvbtable::pagingArrowIcons(ui_.bmvbfreh_top, ui_.bmvbfreh_up, ui_.bmvbfreh_down, ui_.bmvbfreh_bottom);
    // The button column and its line lie over the table's right edge.
    ui_.mvbfresh_vertline->raise();
    // Raising the buttons after the line keeps them above both the table and the line.
    for (QAbstractButton *b : keyRing())
        b->raise();
}

void MvbFreshnessPage::open()
{
    mvbtable::showWithMenu(ui_, ui_.GMVBFreshness);
    layOut();
    // With fewer than one port the table is hidden and open() returns early, leaving rows_,
    // cursor_ and the cells as they were and skipping refresh().
    const int count = boundedRowCount(port_buffer_count.load(), TelegramTable::kRows);
    if (count < 1) {
        ui_.tmvbfreshness->hide();
        return;
    }
    build(count);
    const QVector<Telegram_Entry> rows = Telegram_Details.rows(count);
    // The port column is written here alone; refresh() and resetMax() touch only columns 1 and 2.
    for (int r = 0; r < rows.size(); ++r)
        mvbtable::setCellText(ui_.tmvbfreshness, r, 0, QString::number(rows[r].Port_No));
    ui_.tmvbfreshness->show();
    refresh();
}

void MvbFreshnessPage::build(int rows)
{
    QTableWidget *t = ui_.tmvbfreshness;
    rows_ = rows;
    // When the table shrinks, the cursor goes to the last row: a cursor of 14 in a table built
    // with 10 rows becomes 9.
    if (cursor_ >= rows_)
        cursor_ = rows_ - 1;
    t->setColumnCount(kColumns);
    t->setRowCount(rows);
    for (int c = 0; c < kColumns; ++c) {
        t->setColumnWidth(c, kColumnWidths[c]);
        // Header items are made only on the first build; later builds keep the items that exist.
        if (!t->horizontalHeaderItem(c))
            t->setHorizontalHeaderItem(c, new QTableWidgetItem(QLatin1String(kHeaders[c])));
    }
    mvbtable::setUpList(t);
    t->verticalHeader()->setDefaultSectionSize(kRowHeight);
    t->setAutoScroll(false);
    show::style(t, mvbtable::kListStyle);
    show::style(t->verticalScrollBar(), mvbtable::scrollBarStyle(90, 183, 128));
    // updown_check is shared state; build() clears it so that a later scroll can move the cursor
    // again.
    updown_check = false;
}

void MvbFreshnessPage::refresh()
{
    // Rows are limited to the table as last built: if the port count grows from 12 to 15 after
    // open(), only 12 rows are rewritten until the next open().
    const int count = std::min(rows_, boundedRowCount(port_buffer_count.load(), TelegramTable::kRows));
    if (count < 1)
        return;
    const QVector<Telegram_Entry> rows = Telegram_Details.rows(count);
    QTableWidget *t = ui_.tmvbfreshness;
    for (int r = 0; r < rows.size(); ++r) {
        mvbtable::setCellText(t, r, 1, QString::number(rows[r].Freshness));
        mvbtable::setCellText(t, r, 2, QString::number(rows[r].Max_Freshness));
    }
    highlight();
}

void MvbFreshnessPage::resetMax()
{
    // Until the bus thread measures a port again its maximum is that of a
    // port never received; the column shows what the table now holds.
    Telegram_Details.resetMaxFreshness();
    // The same limit as refresh(), so the reset never writes past the built rows.
    const int count = std::min(rows_, boundedRowCount(port_buffer_count.load(), TelegramTable::kRows));
    const QVector<Telegram_Entry> rows = Telegram_Details.rows(count);
    for (int r = 0; r < rows.size(); ++r)
        mvbtable::setCellText(ui_.tmvbfreshness, r, 2, QString::number(rows[r].Max_Freshness));
    highlight();
}

void MvbFreshnessPage::highlight()
{
    // Only the cells whose colour differs are repainted: the old cursor row
    // and the new one.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < kColumns; ++c)
            mvbtable::setCellBackground(ui_.tmvbfreshness, r, c,
                                        r == cursor_ ? mvbtable::cursorColour() : mvbtable::plainColour());
}

// A paging button: the cursor stops at the ends; the scroll-bar and click
// handlers ignore the scrolling this causes.
void MvbFreshnessPage::moveTo(int row, mvbtable::Scroll scroll)
{
    // An empty table leaves the cursor and updown_check untouched.
    if (rows_ < 1)
        return;
    // The flag is raised before the scroll and lowered after it, so a scroll-bar change that
    // scrollList() fires during the move is dropped by scrolledTo().
    updown_check = true;
    // The cursor stops at the ends: with 5 rows, moveDown() on row 4 keeps it on row 4.
    cursor_ = std::clamp(row, 0, rows_ - 1);
    highlight();
    mvbtable::scrollList(ui_.tmvbfreshness, cursor_, scroll);
    updown_check = false;
}

void MvbFreshnessPage::moveUp() { moveTo(cursor_ - 1, mvbtable::Scroll::ToRow); }
void MvbFreshnessPage::moveDown() { moveTo(cursor_ + 1, mvbtable::Scroll::ToRow); }
void MvbFreshnessPage::moveTop() { moveTo(0, mvbtable::Scroll::ToTop); }
// With an empty table this asks for row -1, but moveTo() returns before using it.
void MvbFreshnessPage::moveBottom() { moveTo(rows_ - 1, mvbtable::Scroll::ToBottom); }

void MvbFreshnessPage::scrolledTo(int value)
{
    // Values outside the built rows are ignored, and so is any change while a paging button is
    // moving the list.
    if (updown_check || value < 0 || value >= rows_)
        return;
    cursor_ = value;
    highlight();
}

// A click takes the same path as the scroll bar, so it is ignored during a move and when it falls
// outside the built rows.
void MvbFreshnessPage::cellClicked(int row) { scrolledTo(row); }
