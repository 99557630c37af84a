/*
 * Drives the MVB telegram page. It builds the port list and the detail table, follows the selected
 * port through the shared Table_updown_Telegram, and fills the details in the binary, byte or word
 * view. open runs layOut, buildDetails and buildList, then setView. setView writes the header and
 * offset columns and calls refresh, and the tick repeats refresh to rewrite only the data column
 * from the bus image. Paging buttons, clicks and the scroll bar all change the selection through
 * select, which clamps the row, repaints the highlight and re-runs setView. updown_check is raised
 * around scrolling done by the program, so scrolledTo ignores it.
 */
#include "screens/maintenance/mvb_telegram_page.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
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
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

using telegramtext::View;

namespace {

// The direction and function-code columns are hidden. setView and selectedFunCode read their texts
// back from the table.
enum ListColumn { PortColumn = 0, DirectionColumn = 1, FunCodeColumn = 2 };
constexpr int kListColumns = 3;
constexpr int kDetailPointSize = 20;
// The list's scroll track in the touch hit map.
constexpr int kTouchScrollKind = 2;
constexpr int kTouchRowsPerPage = 13;

const char *const kAccent = "#3e8c9e";
const char *const kData = "#666666";

const QString kCurrentViewStyle =
    QStringLiteral("font: 75 22pt DejaVu Sans;background-color:rgba(241, 241, 195, 150);color: rgb(0,0,0);");
const QString kOtherViewStyle =
    QStringLiteral("font: 75 22pt DejaVu Sans;background-color:rgb(41, 36, 36);color: rgb(102,102,102);");
const QString kDetailStyle = QStringLiteral("border: 2px solid rgb(50,50,50);gridline-color: rgb(50, 50, 50);");

} // namespace

// context_ stays empty, so nothing is registered, and openFromMenu and the key steps of chooseView
// do nothing.
MvbTelegramPage::MvbTelegramPage(Ui_MainWindow &ui) : ui_(ui) {}

MvbTelegramPage::MvbTelegramPage(const ScreenContext &context)
    : ui_(context.ui)
    , context_(context)
{
    registerWithShell();
}

void MvbTelegramPage::registerWithShell()
{
    // The callbacks capture this, so the page must live as long as the shell can call them.
    keys_.registerPage(*context_, keyRing(),
                       {keyrow::MvbTelegramPage, QStringLiteral("MVB telegram page"), ui_.GMVBTelegram,
                        ui_.mvbtelegram, FocusReset::MvbTelegramPage, ui_.tmvbtelegram, [this] { refresh(); },
                        [this](int value) { scrolledTo(value); }, [this] { resetLooks(); }});
    // The touch scroll track moves the scroll bar a page; the bar's handler
    // selects the row.
    context_->registry.touchMap().addScrollList(
        kTouchScrollKind, TouchScrollList{"tmvbtelegram", [this] { return std::max(0, selectedRow()); },
                                          [this] { return rows_; }, [](int) {}, kTouchRowsPerPage});
}

void MvbTelegramPage::resetLooks()
{
    // The paging buttons return to the looks saved at registration. The view buttons are then
    // repainted, because their resting look depends on view_.
    keys_.restore();
    paintViewButtons();
}

void MvbTelegramPage::openFromMenu()
{
    if (!context_)
        return;
    // The cab role is read from DDU_Select when the page opens, not when the menu is built.
    openMaintenancePage(*context_, screen_no::MvbTelegram, ui_.mvbtelegram, [this] { open(DDU_Select.load()); });
}

void MvbTelegramPage::chooseView(View view)
{
    setView(view);
    // The key steps follow only on a started window with the page on show. Otherwise only the view
    // changes.
    if (!context_ || !ui_.GMVBTelegram->isVisible())
        return;
    context_->navigation.drop(KeypadKey::Enter);
    context_->shell.Key_Pressed_Function();
}

QList<QAbstractButton *> MvbTelegramPage::keyRing() const
{
    return {ui_.bmvbtele_top, ui_.bmvbtele_up,  ui_.bmvbtele_down, ui_.bmvbtele_bottm,
            ui_.bmvbtele_bin, ui_.bmvbtele_byte, ui_.bmvbtele_word};
}

int MvbTelegramPage::selectedRow() const
{
    if (rows_ < 1)
        return -1;
    // An empty list gives -1. Otherwise the shared index is clamped: a stored 20 with 12 rows
    // gives 11, and a stored -3 gives 0.
    return std::clamp(Table_updown_Telegram.load(), 0, rows_ - 1);
}

void MvbTelegramPage::layOut()
{
    show::geometry(ui_.GMVBTelegram, QRect(2, 52, 1020, 714));
    show::geometry(ui_.mvbtele_header, QRect(286, 5, 220, 35));
    show::geometry(ui_.tmvbtelegram, QRect(10, 49, 195, 570));
    show::geometry(ui_.mvbtele_vertline, QRect(128, 49, 7, 570));
    show::geometry(ui_.bmvbtele_top, QRect(135, 49, 70, 70));
    show::geometry(ui_.bmvbtele_up, QRect(135, 124, 70, 70));
    show::geometry(ui_.bmvbtele_down, QRect(135, 474, 70, 70));
    show::geometry(ui_.bmvbtele_bottm, QRect(135, 549, 70, 70));
    show::geometry(ui_.mvbtele_portname_txt, QRect(232, 52, 155, 25));
    show::geometry(ui_.mvbtele_status_txt, QRect(232, 85, 155, 25));
    show::geometry(ui_.mvbtele_porttype_txt, QRect(520, 52, 120, 25));
    show::geometry(ui_.mvbtele_fress_txt, QRect(520, 85, 120, 25));
    show::geometry(ui_.mvbtele_portname_value, QRect(385, 52, 70, 25));
    show::geometry(ui_.mvbtele_status_value, QRect(385, 85, 70, 25));
    show::geometry(ui_.mvbtele_porttype_value, QRect(640, 52, 150, 25));
    show::geometry(ui_.mvbtele_fress_value, QRect(640, 85, 150, 25));
    ui_.mvbtele_portname_txt->setText(QStringLiteral("Port number:"));
    ui_.mvbtele_status_txt->setText(QStringLiteral("Status:"));
    ui_.mvbtele_porttype_txt->setText(QStringLiteral("Port type:"));
    ui_.mvbtele_fress_txt->setText(QStringLiteral("Freshness:"));
    mvbtable::pagingArrowIcons(ui_.bmvbtele_top, ui_.bmvbtele_up, ui_.bmvbtele_down, ui_.bmvbtele_bottm);
    // The paging buttons and the line lie over the list's right edge.
    ui_.mvbtele_vertline->raise();
    for (QAbstractButton *b : {ui_.bmvbtele_top, ui_.bmvbtele_up, ui_.bmvbtele_down, ui_.bmvbtele_bottm})
        b->raise();
}

void MvbTelegramPage::open(int select)
{
    mvbtable::showWithMenu(ui_, ui_.GMVBTelegram);
    layOut();
    buildDetails();
    buildList(select);
    setView(View::Binary);
}

void MvbTelegramPage::buildList(int select)
{
    QTableWidget *t = ui_.tmvbtelegram;
    // The count read from the bus is bounded by the table's capacity TelegramTable::kRows before
    // it sizes the list.
    const int count = boundedRowCount(port_buffer_count.load(), TelegramTable::kRows);
    rows_ = count;
    // With no ports, rows_ is 0, so selectedRow returns -1 and refresh does nothing until a later
    // opening finds ports.
    if (count < 1) {
        t->setRowCount(0);
        t->hide();
        return;
    }
    t->setColumnCount(kListColumns);
    t->setRowCount(count);
    t->setColumnWidth(PortColumn, 116);
    t->setColumnHidden(DirectionColumn, true);
    t->setColumnHidden(FunCodeColumn, true);
    // The header item is created once and kept across openings.
    if (!t->horizontalHeaderItem(PortColumn))
        t->setHorizontalHeaderItem(PortColumn, new QTableWidgetItem(QStringLiteral("Port")));
    t->verticalHeader()->setDefaultSectionSize(kListRowHeight);
    mvbtable::setUpList(t);
    show::style(t, mvbtable::kListStyle);
    show::style(t->verticalScrollBar(), mvbtable::scrollBarStyle(70, 148, 148));

    // The loop follows the returned vector's size, so a row it lacks gets no cells.
    const QVector<Telegram_Entry> rows = Telegram_Details.rows(count);
    for (int i = 0; i < rows.size(); ++i) {
        const Telegram_Entry &e = rows[i];
        mvbtable::setCellText(t, i, PortColumn, QString::number(e.Port_No));
        // Rebuilt at every opening: the texts follow the cab role of now.
        mvbtable::setCellText(t, i, DirectionColumn, telegramtext::directionText(select, e.Port_No, e.Port_Type));
        mvbtable::setCellText(t, i, FunCodeColumn, QString::number(e.Fun_Code));
    }
    // The clamped row is written back, so the index the bus thread reads lies inside the new list.
    Table_updown_Telegram.store(selectedRow());
    t->show();
    highlight();
    updown_check = false;
}

void MvbTelegramPage::buildDetails()
{
    QTableWidget *t = ui_.tmvbtelegram_details;
    show::geometry(ui_.bmvbtele_bin, QRect(235, 130, 100, 80));
    show::geometry(ui_.bmvbtele_byte, QRect(235, 220, 100, 80));
    show::geometry(ui_.bmvbtele_word, QRect(235, 310, 100, 80));
    show::geometry(t, QRect(337, 130, 446, 488));
    t->setRowCount(kDetailRows);
    t->setColumnCount(2);
    t->setColumnWidth(0, 96);
    t->setColumnWidth(1, 346);
    mvbtable::setUpList(t);
    t->horizontalHeader()->hide();
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row 0 is the taller header row with the view's title. Rows 1 to 16 hold offsets and data.
    t->setRowHeight(0, 36);
    for (int r = 1; r < kDetailRows; ++r)
        t->setRowHeight(r, 28);
    show::style(t, kDetailStyle);
}

// The current view's button drawn marked, the other two plain; under the
// key cursor each keeps its mark inside the frame.
void MvbTelegramPage::paintViewButtons()
{
    const std::pair<QPushButton *, View> buttons[] = {
        {ui_.bmvbtele_bin, View::Binary}, {ui_.bmvbtele_byte, View::Byte}, {ui_.bmvbtele_word, View::Word}};
    for (const auto &b : buttons)
        keys_.setResting(b.first, b.second == view_ ? kCurrentViewStyle : kOtherViewStyle);
}

int MvbTelegramPage::selectedFunCode() const
{
    const int row = selectedRow();
    const QTableWidgetItem *item = row < 0 ? nullptr : ui_.tmvbtelegram->item(row, FunCodeColumn);
    bool ok = false;
    // A missing cell, or text that is not a decimal number, gives function code 0.
    const int f = item ? item->text().toInt(&ok, 10) : 0;
    return ok ? f : 0;
}

void MvbTelegramPage::setView(View view)
{
    view_ = view;
    paintViewButtons();

    QTableWidget *t = ui_.tmvbtelegram_details;
    mvbtable::setCellText(t, 0, 1, telegramtext::headerText(view), kDetailPointSize, kAccent);
    const int row = selectedRow();
    dataRows_ = 0;
    if (row >= 0) {
        ui_.mvbtele_portname_value->setText(ui_.tmvbtelegram->item(row, PortColumn)->text());
        const QTableWidgetItem *direction = ui_.tmvbtelegram->item(row, DirectionColumn);
        ui_.mvbtele_porttype_value->setText(direction ? direction->text() : QString());
        // How many data rows show depends on both the view and the port's function code.
        dataRows_ = telegramtext::rowCount(view, selectedFunCode());
    } else {
        // No port to describe: the labels stay empty rather than keep the
        // form's sample texts.
        for (QLabel *value : {ui_.mvbtele_portname_value, ui_.mvbtele_porttype_value, ui_.mvbtele_status_value,
                              ui_.mvbtele_fress_value})
            value->clear();
    }
    for (int r = 1; r < kDetailRows; ++r) {
        // With dataRows_ 4, rows 1 to 4 get offset and placeholder texts, and rows 5 to 16 are
        // blanked. This clears what a longer view left behind.
        const bool data = r <= dataRows_;
        mvbtable::setCellText(t, r, 0, data ? telegramtext::offsetText(view, r) : QString(), kDetailPointSize,
                              kAccent);
        mvbtable::setCellText(t, r, 1, data ? telegramtext::placeholderText(view) : QString(), kDetailPointSize,
                              kData);
    }
    refresh();
}

void MvbTelegramPage::refresh()
{
    const int row = selectedRow();
    // No view without a row: the bus thread copies only a row that exists.
    if (row < 0)
        return;
    // The flag is set on every refresh, and only with a row selected. This asks the bus thread to
    // keep copying that port's words into the image.
    port_buffer_view.store(1);
    ui_.mvbtele_status_value->setText(QStringLiteral("-"));
    ui_.mvbtele_fress_value->setText(QString::number(Telegram_Details.row(row).Freshness));
    const int fCode = selectedFunCode();
    const telegramtext::Words &words = guiImage().port_buffer;
    // Only the data column of the rows in use is rewritten. The offsets stay as setView wrote
    // them.
    for (int r = 1; r <= dataRows_; ++r)
        mvbtable::setCellText(ui_.tmvbtelegram_details, r, 1, telegramtext::rowText(view_, fCode, r, words),
                              kDetailPointSize, kData);
}

void MvbTelegramPage::highlight()
{
    const int selected = selectedRow();
    // Every row is visited, but setCellBackground skips cells that already have the right colour,
    // so only the old and new rows repaint.
    for (int r = 0; r < rows_; ++r)
        mvbtable::setCellBackground(ui_.tmvbtelegram, r, PortColumn,
                                    r == selected ? mvbtable::cursorColour() : mvbtable::plainColour());
}

void MvbTelegramPage::select(int row)
{
    // The clamp stops paging at the ends. For example, moveUp from row 0 stores 0 again.
    Table_updown_Telegram.store(std::clamp(row, 0, rows_ - 1));
    highlight();
    setView(view_);
}

// A paging button: the selection stops at the ends; the scroll-bar and
// click handlers ignore the scrolling this causes.
void MvbTelegramPage::moveTo(int row, mvbtable::Scroll scroll)
{
    if (rows_ < 1)
        return;
    // updown_check stays raised across select and the scroll. The valueChanged signals these cause
    // then do not select a row through scrolledTo.
    updown_check = true;
    select(row);
    mvbtable::scrollList(ui_.tmvbtelegram, selectedRow(), scroll);
    updown_check = false;
}

void MvbTelegramPage::moveUp() { moveTo(selectedRow() - 1, mvbtable::Scroll::ToRow); }
void MvbTelegramPage::moveDown() { moveTo(selectedRow() + 1, mvbtable::Scroll::ToRow); }
void MvbTelegramPage::moveTop() { moveTo(0, mvbtable::Scroll::ToTop); }
void MvbTelegramPage::moveBottom() { moveTo(rows_ - 1, mvbtable::Scroll::ToBottom); }

void MvbTelegramPage::scrolledTo(int value)
{
    // The bar's value is taken as a row index. Values outside 0 to rows_-1 are dropped; for
    // example, 12 in a 12-row list is dropped.
    if (updown_check || value < 0 || value >= rows_)
        return;
    select(value);
}

// A click selects the row the same way a scroll to it would, and is ignored the same way while
// updown_check is raised.
void MvbTelegramPage::cellClicked(int row) { scrolledTo(row); }
