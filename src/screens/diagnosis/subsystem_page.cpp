/*
 * Shows one locomotive's subsystem page in two views, a 4 x 5 grid of subsystem statuses and the
 * fault list of one cell. The grid reads the status array picked by the global loco_subsys, and
 * refreshGrid repaints only cells whose status is known and only where they differ. The list is
 * filled from the fault history records for that locomotive and cell code. Its highlight lives in
 * the shared globals Table_updown_Fault and Total_Table_Row_Fault. While the buttons move the
 * table, updown_check is set so that the scroll and click callbacks ignore the moves this code
 * makes itself.
 */
#include "screens/diagnosis/subsystem_page.h"

#include "screens/diagnosis/fault_history.h"
#include "shell/fixed_grid.h"
#include "shell/globals.h"
#include "shell/navigation.h"
#include "shell/pictures.h"

#include "bus/process_image.h"
#include "ui/form.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

namespace subsystems {

namespace {
// Subsystem n has its name at index n - 1, so the 20th entry is the "ALL" cell.
const char *const kNames[20] = {"Main Power",      "Traction Bogie 1", "Traction Bogie 2", "Harmonic Filter",
                                "Hotel Load",      "Aux. Converter 1", "Aux. Converter 2", "Aux. Converter 3",
                                "Battery Charger", "Brake System",     "Auxiliaries HB1",  "Auxiliaries HB2",
                                "Cab 1",           "Cab 2",            "Fire Detection",   "Speedometer",
                                "Processor ICP1",  "Processor ICP2",   "Trainbus",         "ALL"};
// The number of the last cell: row 3, column 4 gives 5 * 3 + 4 + 1 = 20.
constexpr int kAll = 20;
} // namespace

QString code(int row, int column)
{
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns)
        return {};
    // Cells are numbered row by row from 1, so row 1, column 2 gives 5 * 1 + 2 + 1 = 8, which is
    // "SS08".
    const int n = kColumns * row + column + 1;
    return n == kAll ? QStringLiteral("ALL") : QString::asprintf("SS%02d", n);
}

// A number outside 1 to 20 gives an empty name.
QString name(int n) { return n >= 1 && n <= kAll ? QString::fromLatin1(kNames[n - 1]) : QString(); }

// A value not listed returns the default look with known false, and refreshGrid then leaves that
// cell as it was. Only the isolated status draws grey text on black; every other known status uses
// black text.
StatusLook statusLook(int status)
{
    switch (status) {
    case 0: return {true, "", "#005006", "#000000"};
    case 1: return {true, "[Pri 1 Fault]", "#540404", "#000000"};
    case 2: return {true, "[Pri 2 Fault]", "#3e2214", "#000000"};
    case kSubsystemNoData: return {true, "", "#3f3f3f", "#000000"};
    case 90: return {true, "[Isolated]", "#000000", "#7a7a7a"};
    default: return {};
    }
}

// Gives three lines for a subsystem: code, name and status line. For example, cell 1 with status 1
// reads "SS01\nMain Power\n[Pri 1 Fault]". The "ALL" cell shows its code alone, whatever its
// status.
QString cellText(int n, const StatusLook &look)
{
    if (n == kAll)
        return QStringLiteral("ALL");
    return QString::asprintf("SS%02d", n) + QLatin1Char('\n') + name(n) + QLatin1Char('\n')
           + QLatin1String(look.line);
}

} // namespace subsystems

using namespace subsystems;

namespace {

const QRect kPageRect(2, 52, 1020, 527);
const QColor kHighlight(29, 65, 74, 135);
const QColor kRowBackground(QStringLiteral("#000000"));
constexpr int kListColumns = 4;
constexpr int kListRowHeight = 99;

const QString kGridStyle = QStringLiteral("border: 2px solid rgb(50,50,50);gridline-color: rgb(86,86,86);");
const QString kListStyle = QStringLiteral(
    "QTableWidget {border: 2px solid rgb(50,50,50);border-right: rgba(0,0,0,0);gridline-color: rgb(75, 75, "
    "75);}QHeaderView::section {height: 52px;width:670px;background-color:#1d414a;color: black;text-align: "
    "center;font-family: Tahoma;font-size:22px;border-style: none;border-bottom: 1px solid #4b4b4b;border-right: "
    "2px solid #4b4b4b;border-top: 1px solid #4b4b4b;}");
const QString kListScrollStyle = QStringLiteral(
    "QScrollBar:vertical {    border: 2px solid rgb(41, 36, 36);    background:transparent;    width:90px;    "
    "height:100px;    margin: 128px 0px 128px 0px;}QScrollBar::handle:vertical {    background: #30b2d1;    "
    "min-height: 30px;}QScrollBar::add-line:vertical {    background: #30b2d1;    height: 0px;    "
    "subcontrol-position: bottom;    subcontrol-origin: margin;}QScrollBar::sub-line:vertical {    background: "
    "#30b2d1 ;    height: 0px;    subcontrol-position: top;    subcontrol-origin: margin;}");

// Any loco_subsys other than 1 or 2 yields null, and refreshGrid then changes neither the cells
// nor the title.
const std::array<int, 20> *statusArray(const ProcessImage &img)
{
    if (loco_subsys == 1)
        return &img.MVB_LOCO1_SUB_System;
    if (loco_subsys == 2)
        return &img.MVB_LOCO2_SUB_System;
    return nullptr;
}

// The common look of a list cell: Tahoma 18, grey on black; the message
// column left-aligned, the others centred.
QTableWidgetItem *listCell(const QString &text, int column)
{
    auto *item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("Tahoma"), 18));
    item->setForeground(QColor(QStringLiteral("#666666")));
    item->setBackground(kRowBackground);
    // Column 3 holds the fault message, which reads better left-aligned.
    item->setTextAlignment(column == 3 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::Alignment(Qt::AlignCenter));
    return item;
}

// Changes a cell's item only where it differs, so a tick without news costs
// a few comparisons. A cell the table does not have gets no item: the table
// would not take it, and it would never be freed.
void setGridCell(QTableWidget *table, int row, int column, const QString &text, const StatusLook &look)
{
    if (row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount())
        return;
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFont(QFont(QStringLiteral("Tahoma"), 18));
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
    const QColor background(QLatin1String(look.background));
    const QColor foreground(QLatin1String(look.text));
    // A new item has no brush, and a default brush's colour compares equal to black. Without the
    // style test, the black background of status 90 would never be set.
    if (item->background().color() != background || item->background().style() == Qt::NoBrush)
        item->setBackground(background);
    if (item->foreground().color() != foreground)
        item->setForeground(foreground);
}

} // namespace

SubsystemPage::SubsystemPage(Ui_MainWindow &ui, ShellServices &shell, Navigation &navigation)
    : ui_(ui)
    , shell_(shell)
    , navigation_(navigation)
{
}

// Resets the home menu and hides every page before showing this one, then lays out the grid and
// fills it. screen_id is set only after the first fill.
void SubsystemPage::openGrid(const ProcessImage &img)
{
    shell_.homemenu_default();
    shell_.grpbox_setvisible();
    ui_.t_browseloco->hide();
    ui_.Gsub_system->show();
    ui_.Gsub_system->raise();
    ui_.t_subsystem->show();
    ui_.sub_locono->show();
    ui_.Gsub_system->setGeometry(kPageRect);

    QTableWidget *t = ui_.t_subsystem;
    t->setGeometry(90, 60, 830, 448);
    t->setRowCount(kRows);
    t->setColumnCount(kColumns);
    // 4 x 166 + 162 = 826 px of columns fit the 830 px table.
    for (int c = 0; c < kColumns; ++c)
        t->setColumnWidth(c, c < 4 ? 166 : 162);
    // 3 x 112 + 108 = 444 px of rows fit the 448 px table.
    for (int r = 0; r < kRows; ++r)
        t->setRowHeight(r, r < 3 ? 112 : 108);
    FixedGridOptions grid;
    grid.expanding = false;
    makeFixedGrid(t, grid);
    show::style(t, kGridStyle);

    refreshGrid(img);
    ui_.sub_locono->setGeometry(445, 10, 150, 40);
    screen_id = kGridScreen;
}

// Runs on every tick, so each step compares before it writes; an unchanged status costs no
// repaint.
void SubsystemPage::refreshGrid(const ProcessImage &img)
{
    const std::array<int, 20> *status = statusArray(img);
    if (status) {
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                // Cell n reads entry n - 1, so the "ALL" cell reads the array's 20th entry.
                const int n = kColumns * r + c + 1;
                const StatusLook look = statusLook((*status)[size_t(n - 1)]);
                if (look.known)
                    setGridCell(ui_.t_subsystem, r, c, cellText(n, look), look);
            }
        }
        const QString title = loco_subsys == 1 ? QStringLiteral("LOCO 1") : QStringLiteral("LOCO 2");
        if (ui_.sub_locono->text() != title)
            ui_.sub_locono->setText(title);
    }
    // Cleared on every call, even when no status array could be chosen.
    navigation_.we_are_in_home = 0;
}

// Subsystem_No and the emptied table are kept even when there are no records, so a failed open
// leaves an empty list behind the grid.
bool SubsystemPage::openFaultList(int row, int column)
{
    Subsystem_No = code(row, column);
    QTableWidget *t = ui_.t_browseloco;
    t->clear();
    t->setRowCount(0);
    t->setColumnCount(kListColumns);
    Total_Table_Row_Fault = 0;
    Table_updown_Fault = 0;

    // The locomotive goes as its number text, so loco_subsys 1 asks for "1".
    const QVector<faulthistory::Record> records =
        faulthistory::recordsFor(QString::number(loco_subsys), Subsystem_No);
    // With no record, the grid stays shown and only the message box appears; none of the list's
    // widgets are shown.
    if (records.isEmpty()) {
        screen_id = kGridScreen;
        shell_.error_show(QStringLiteral("No Details Found"), 1);
        return false;
    }
    t->setRowCount(int(records.size()));
    for (int j = 0; j < records.size(); ++j) {
        const auto &r = records[j];
        t->setItem(j, 0, listCell(r.time, 0));
        t->setItem(j, 1, listCell(r.subsystem, 1));
        t->setItem(j, 2, listCell(r.faultCode, 2));
        t->setItem(j, 3, listCell(r.faultMessage, 3));
        t->setRowHeight(j, kListRowHeight);
    }
    // Set only after every row has its items, because the navigation methods and highlight take it
    // as the row count.
    Total_Table_Row_Fault = int(records.size());
    screen_id = kListScreen;

    // Every page is hidden first, so only the list and its buttons show afterwards.
    shell_.grpbox_setvisible();
    ui_.t_subsystem->hide();
    ui_.sub_locono->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{ui_.Gsub_system, ui_.t_browseloco, ui_.sub_message,
                                                       ui_.subsys_back, ui_.subsys_up, ui_.subsys_bottom,
                                                       ui_.subsys_top, ui_.subsys_down, ui_.subsys_vertline})
        w->show();
    ui_.Gsub_system->raise();
    ui_.Gsub_system->setGeometry(kPageRect);

    t->setGeometry(20, 60, 980, 448);
    // Column 0 wraps the time onto two lines: date, then time of day.
    const int widths[kListColumns] = {121, 181, 101, 478};
    for (int c = 0; c < kListColumns; ++c)
        t->setColumnWidth(c, widths[c]);
    t->setFocusPolicy(Qt::NoFocus);
    t->setLayoutDirection(Qt::LeftToRight);
    t->setAutoFillBackground(false);
    t->setMidLineWidth(0);
    t->setWordWrap(true);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->verticalHeader()->hide();
    t->horizontalHeader()->show();
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("SubSystem"), QStringLiteral("Code"),
                                  QStringLiteral("Messages")});

    ui_.sub_message->setText(QStringLiteral("MESSAGES - ") + Subsystem_No);
    show::icon(ui_.subsys_top, QStringLiteral("arrowtop.png"), QSize(43, 40));
    show::icon(ui_.subsys_up, QStringLiteral("arrowup.png"), QSize(37, 37));
    show::icon(ui_.subsys_down, QStringLiteral("arrowdown.png"), QSize(37, 37));
    show::icon(ui_.subsys_bottom, QStringLiteral("arrowbottom.png"), QSize(43, 40));
    // Wider than the form's 270 px: "MESSAGES - SS19" in bold "Sans" 28 pt
    // takes about 300 px; centred on the form's place.
    ui_.sub_message->setGeometry(200, 10, 620, 40);
    ui_.sub_message->setAlignment(Qt::AlignCenter);
    ui_.subsys_back->setGeometry(910, 10, 90, 40);
    ui_.subsys_top->setGeometry(910, 60, 90, 60);
    ui_.subsys_up->setGeometry(910, 125, 90, 60);
    ui_.subsys_down->setGeometry(910, 383, 90, 60);
    ui_.subsys_bottom->setGeometry(910, 448, 90, 60);
    ui_.subsys_vertline->setGeometry(903, 60, 7, 448);
    show::style(t, kListStyle);
    t->verticalScrollBar()->setStyleSheet(kListScrollStyle);

    // The newest record (the last row) highlighted and in view.
    updown_check = true;
    // updown_check stays set through the scroll, so scrolledTo returns at once instead of moving
    // the highlight to the first shown row.
    Table_updown_Fault = Total_Table_Row_Fault - 1;
    t->scrollToBottom();
    highlight(Table_updown_Fault);
    updown_check = false;
    shell_.startKeys();
    return true;
}

// Only the rows counted in Total_Table_Row_Fault are reset; a cell without an item is skipped.
void SubsystemPage::resetRowColours()
{
    QTableWidget *t = ui_.t_browseloco;
    for (int r = 0; r < Total_Table_Row_Fault; ++r)
        for (int c = 0; c < kListColumns; ++c)
            if (QTableWidgetItem *item = t->item(r, c))
                item->setBackground(kRowBackground);
}

// A row outside the table has no items, so every row ends up unmarked.
void SubsystemPage::highlight(int row)
{
    resetRowColours();
    for (int c = 0; c < kListColumns; ++c)
        if (QTableWidgetItem *item = ui_.t_browseloco->item(row, c))
            item->setBackground(kHighlight);
}

// Stops at the first row: with the mark on row 0, it stays on row 0.
void SubsystemPage::up()
{
    if (Total_Table_Row_Fault == 0)
        return; // no row to mark
    updown_check = true;
    Table_updown_Fault = qMax(0, Table_updown_Fault - 1);
    highlight(Table_updown_Fault);
    ui_.t_browseloco->scrollToItem(ui_.t_browseloco->item(Table_updown_Fault, 0));
    updown_check = false;
}

void SubsystemPage::down()
{
    if (Total_Table_Row_Fault == 0)
        return;
    updown_check = true;
    // Stops at the last row: with 5 rows and the mark on row 4, it stays on row 4.
    Table_updown_Fault = qMin(Total_Table_Row_Fault - 1, Table_updown_Fault + 1);
    highlight(Table_updown_Fault);
    ui_.t_browseloco->scrollToItem(ui_.t_browseloco->item(Table_updown_Fault, 0));
    updown_check = false;
}

// The index is set before the scroll, so the highlight drawn afterwards is on the row being shown.
void SubsystemPage::top()
{
    if (Total_Table_Row_Fault == 0)
        return;
    Table_updown_Fault = 0;
    updown_check = true;
    ui_.t_browseloco->scrollToTop();
    highlight(Table_updown_Fault);
    updown_check = false;
}

void SubsystemPage::bottom()
{
    if (Total_Table_Row_Fault == 0)
        return;
    Table_updown_Fault = Total_Table_Row_Fault - 1;
    updown_check = true;
    ui_.t_browseloco->scrollToBottom();
    highlight(Table_updown_Fault);
    updown_check = false;
}

// Follows the scroll bar by marking the first row shown; a scroll to value 3 marks row 3. Values
// outside the list and moves made by the buttons are ignored.
void SubsystemPage::scrolledTo(int firstShownRow)
{
    if (updown_check || firstShownRow < 0 || firstShownRow >= Total_Table_Row_Fault)
        return;
    Table_updown_Fault = firstShownRow;
    highlight(Table_updown_Fault);
}

// A touch marks the touched row; a row outside the list, or a click during a button move, changes
// nothing.
void SubsystemPage::rowClicked(int row)
{
    if (updown_check || row < 0 || row >= Total_Table_Row_Fault)
        return;
    Table_updown_Fault = row;
    highlight(Table_updown_Fault);
}

void SubsystemPage::backToGrid(const ProcessImage &img)
{
    // The list may have been opened without the grid (a vehicle request for
    // every subsystem's faults): the grid is laid out and filled afresh.
    openGrid(img);
}
