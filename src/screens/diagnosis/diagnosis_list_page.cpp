// The diagnosis list page (see diagnosis_list_page.h).

#include "screens/diagnosis/diagnosis_list_page.h"

#include "screens/table_cell_writer.h"

#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/pictures.h"
#include "shell/shell_services.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "shell/thread_objects.h"

#include "bus/shared_tables.h"
#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "recorder/load_thread.h"
#include "ui/form.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <utility>

namespace {

constexpr int kColumns = diagcolumn::Count;
// The row height given to the newest loaded rows, to each live row and to each row renumbered
// around the cursor.
constexpr int kRowHeight = 99;
// Only this many of the newest loaded rows get kRowHeight after a load; an older row gets it when
// the cursor window reaches it.
constexpr int kNewestRowsSized = 21;
constexpr int kWindow = 3;          // rows renumbered on each side of the cursor
constexpr int kOffSearchRows = 101; // rows searched for a fault that went
constexpr int kLabelWrap = 100;     // +1 .. +101, then +1 again
// The feed timer's period: the ring yields at most one row per tick, ten a second.
constexpr int kFeedIntervalMs = 100;

const QColor kHighlight(29, 65, 74, 135);
const QColor kBlack(QStringLiteral("#000000"));

const QString kTableStyle = QStringLiteral(
    "QTableWidget {border: 2px solid rgb(50,50,50);border-right: rgba(0,0,0,0);gridline-color: rgb(75, 75, 75);}"
    "QHeaderView::section {height: 52px;width:670px;background-color:#1d414a;color: black;text-align: center;"
    "font-family: Tahoma;font-size:22px;border-style: none;border-bottom: 1px solid #4b4b4b;border-right: 2px solid "
    "#4b4b4b;border-top: 1px solid #4b4b4b;}");
const QString kScrollStyle = QStringLiteral(
    "QScrollBar:vertical {    border: 2px solid rgb(41, 36, 36);    background:transparent;    width:90   px;    "
    "height:100px;    margin: 128px 0px 128px 0px;}QScrollBar::handle:vertical {    background: #30b2d1;    "
    "min-height: 30px;}QScrollBar::add-line:vertical {    background: #30b2d1;    height: 0px;    "
    "subcontrol-position: bottom;    subcontrol-origin: margin;}QScrollBar::sub-line:vertical {    background: "
    "#30b2d1 ;    height: 0px;    subcontrol-position: top;    subcontrol-origin: margin;}");
const QString kLoadingStyle = QStringLiteral("font: 35pt Ubuntu;color: rgb(0, 120, 8);");

// Raises updown_check for the program's own moves of the table, so that the
// scroll-bar and cell handlers ignore the signals those raise.
class OwnMove {
public:
    // The flag is set for exactly the guard's lifetime, so every return path of the moving
    // function clears it again.
    OwnMove() { updown_check = true; }
    ~OwnMove() { updown_check = false; }
};

// The list's scroll track in the touch hit map: its kind, and the rows a
// page of the track stands for.
constexpr int kTouchScrollKind = 4;
constexpr int kTouchRowsPerPage = 4;

// Only the six shown columns are painted; a cell not yet created is skipped.
void paintRow(QTableWidget *t, int row, const QColor &colour)
{
    for (int c = 0; c <= 5; ++c)
        if (QTableWidgetItem *item = t->item(row, c))
            item->setBackground(QBrush(colour, Qt::SolidPattern));
}

} // namespace

// Position and any column outside TimeOn..Disturbance give an empty string; writeRow writes the
// Position text itself.
QString diagnosisCell(const DiagnosisRow &row, int column)
{
    switch (column) {
    case diagcolumn::TimeOn: return row.timeOn;
    case diagcolumn::TimeOff: return row.timeOff;
    case diagcolumn::Proc: return row.proc;
    case diagcolumn::Sub: return row.sub;
    case diagcolumn::FaultText: return row.faultText;
    case diagcolumn::SignalName: return row.signalName;
    case diagcolumn::Symptom: return row.symptom;
    case diagcolumn::Cause: return row.cause;
    case diagcolumn::Advice: return row.advice;
    case diagcolumn::ProcessorName: return row.processorName;
    case diagcolumn::Disturbance: return row.disturbance;
    default: return QString();
    }
}

DiagnosisListPage::DiagnosisListPage(const ScreenContext &context)
    : Screen(context)
{
    loadingLabel_ = new QLabel(ui.centralWidget);
    loadingLabel_->setObjectName(QStringLiteral("diag_loading"));
    loadingLabel_->hide();

    Load_Thread *loader = loadThread.get();
    // The queue calls back into this page for each block and for the completion, so it is built
    // before the loader's signals are connected.
    blocks_ = std::make_unique<RowBlockQueue<DiagnosisRowBlock>>(
        [this](const DiagnosisRowBlock &block) { DDS_Rows_Display(block); },
        [this](int rows) { DDS_Setup_Finished_Setup(rows); });
    // Only the reports of the load the page asked for count.
    QObject::connect(loader, &Load_Thread::DDS_Rows_Ready, &shell.lifetime(), [this](const DiagnosisRowBlock &block) {
        // An awaitedLoad_ of zero means no load is awaited, so blocks of a load the page stopped
        // waiting for, or of another caller's load, are dropped.
        if (block.load == awaitedLoad_ && awaitedLoad_ != 0)
            blocks_->arrived(block);
    });
    QObject::connect(loader, &Load_Thread::DDS_Setup_Finished, &shell.lifetime(), [this](int rows, int load) {
        if (load != awaitedLoad_ || awaitedLoad_ == 0)
            return;
        // Set before the queue hears of the completion, so a Load_Ended arriving while queued
        // blocks are still being written does not wipe the list.
        completionArrived_ = true;
        blocks_->finished(rows);
    });
    QObject::connect(loader, &Load_Thread::Load_Ended, &shell.lifetime(), [this](int load, int) { loadEnded(load); });
    QObject::connect(table()->verticalScrollBar(), &QScrollBar::valueChanged, &shell.lifetime(),
                     [this](int value) { scrolled(value); });

    feed_ = new QTimer(&shell.lifetime());
    QObject::connect(feed_, &QTimer::timeout, &shell.lifetime(), [this] {
        // Nothing of the ring is taken before the first load has been shown, so rows queued during
        // a load wait for DDS_Setup_Finished_Setup to skip them.
        if (isDDS_Loaded)
            Insert_DDS_Table(true);
    });
    feed_->start(kFeedIntervalMs);

    registerKeyRing();
    // The touch scroll track moves the scroll bar a page; the bar's handler
    // moves the cursor.
    registry.touchMap().addScrollList(kTouchScrollKind, TouchScrollList{"t_diagnosis", [this] { return cursor(); },
                                                                        [this] { return rowCount(); }, [](int) {},
                                                                        kTouchRowsPerPage});
}

QTableWidget *DiagnosisListPage::table() const { return ui.t_diagnosis; }

const DiagnosisRow *DiagnosisListPage::cursorRow() const
{
    // Checked against both rows_ and the table, so a row the table no longer has, or one not yet
    // in rows_, gives nullptr.
    return Table_updown_DDS >= 0 && Table_updown_DDS < rows_.size() && Table_updown_DDS < table()->rowCount()
               ? &rows_[Table_updown_DDS]
               : nullptr;
}

void DiagnosisListPage::writeRow(int r, const DiagnosisRow &row, const QString &position)
{
    // rows_ grows to reach r, so writing past its end is allowed; the hidden columns get the
    // record's texts too.
    if (rows_.size() <= r)
        rows_.resize(r + 1);
    rows_[r] = row;
    XML_Insert_Data(ui, r, diagcolumn::Position, diagcolumn::Position, celltable::Diagnosis, position);
    for (int c = diagcolumn::TimeOn; c < diagcolumn::Count; ++c)
        XML_Insert_Data(ui, r, c, c, celltable::Diagnosis, diagnosisCell(row, c));
}

void DiagnosisListPage::clearRows()
{
    // Table and rows_ both go to zero rows, so they stay row for row.
    table()->setRowCount(0);
    rows_.clear();
}

void DiagnosisListPage::registerKeyRing()
{
    // The buttons' resting looks are the form's.
    struct Rest {
        QWidget *widget;
        QString style;
    };
    // The resting styles are taken once, here; the shared pointer lets every copy of the restore
    // lambda use the same snapshot.
    auto rest = std::make_shared<std::vector<Rest>>();
    for (QWidget *w : {static_cast<QWidget *>(ui.diag_db), static_cast<QWidget *>(ui.diag_details),
                       static_cast<QWidget *>(ui.diag_top), static_cast<QWidget *>(ui.diag_up),
                       static_cast<QWidget *>(ui.diag_down), static_cast<QWidget *>(ui.diag_bottom)})
        rest->push_back({w, w->styleSheet()});

    KeyLevelPage page;
    // Two levels: the page's six buttons, each with the submenu border when selected, then the
    // menu row's spots.
    page.levels = {
        {{ui.diag_db, &Key_submenu_select_border_Style},
         {ui.diag_details, &Key_submenu_select_border_Style},
         {ui.diag_top, &Key_submenu_select_border_Style},
         {ui.diag_up, &Key_submenu_select_border_Style},
         {ui.diag_down, &Key_submenu_select_border_Style},
         {ui.diag_bottom, &Key_submenu_select_border_Style}},
        keynav::menuRowSpots(ui, ui.diagnosis),
    };
    page.restoreLooks = [this, rest] {
        for (const Rest &r : *rest)
            r.widget->setStyleSheet(r.style);
        shell.homemenu_default();
        // homemenu_default resets the menu row, so the diagnosis button is marked selected again
        // after it.
        ui.diagnosis->setStyleSheet(key_menu_select_Style);
    };
    KeyScreen screen = keynav::levelPageScreen(navigation, keyrow::DiagnosisPages,
                                               QStringLiteral("diagnosis list page"), ui.Gdiagnostics, std::move(page));
    // After a deletion the database page stands in front of the list: its
    // keys are the database page's.
    screen.shown = [this] { return ui.Gdiagnostics->isVisible() && !ui.Gdiag_db->isVisible(); };
    registry.addKeyScreen(std::move(screen));
}

void DiagnosisListPage::Diagnosis_Setup()
{
    // Geometry is laid out again on each opening and after each load, along with the column widths
    // and hidden columns.
    ui.Gdiagnostics->setGeometry(2, 52, 1020, 527);
    ui.diag_header->setGeometry(12, 10, 200, 40);
    ui.diag_db->setGeometry(630, 10, 180, 40);
    ui.diag_details->setGeometry(820, 10, 180, 40);
    ui.diag_vertline->setGeometry(903, 60, 7, 448);
    const struct {
        QPushButton *button;
        QRect rect;
        const char *icon;
        QSize iconSize;
    } arrows[] = {
        {ui.diag_top, {910, 60, 90, 60}, "arrowtop.png", {43, 40}},
        {ui.diag_up, {910, 125, 90, 60}, "arrowup.png", {37, 37}},
        {ui.diag_down, {910, 383, 90, 60}, "arrowdown.png", {37, 37}},
        {ui.diag_bottom, {910, 448, 90, 60}, "arrowbottom.png", {43, 40}},
    };
    for (const auto &a : arrows) {
        a.button->setGeometry(a.rect);
        show::icon(a.button, QLatin1String(a.icon), a.iconSize);
    }

    QTableWidget *t = table();
    t->setGeometry(20, 60, 980, 448);
    t->setColumnCount(kColumns);
    t->setFocusPolicy(Qt::NoFocus);
    t->setWordWrap(true);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->verticalHeader()->hide();
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    t->setStyleSheet(kTableStyle);
    t->verticalScrollBar()->setStyleSheet(kScrollStyle);
    t->setHorizontalHeaderLabels({QStringLiteral("Position"), QStringLiteral("Time ON"), QStringLiteral("Time OFF"),
                                  QStringLiteral("Proc"), QStringLiteral("Sub"), QStringLiteral("Fault Message")});
    // Sub holds a subsystem's name whole ("Auxiliaries", "Converter" in
    // the table's Tahoma); the fault message wraps in what is left.
    const int widths[] = {90, 125, 125, 75, 92, 374};
    for (int c = 0; c < 6; ++c) {
        t->setColumnWidth(c, widths[c]);
        t->setColumnHidden(c, false);
    }
    // Columns 6 to 11 hold signal name, symptom, cause, advice, processor name and disturbance:
    // kept in the table but never shown.
    for (int c = 6; c < kColumns; ++c)
        t->setColumnHidden(c, true);
    ui.Gdiag_blur->raise();
}

void DiagnosisListPage::open()
{
    platform::guarded([&] {
        // Every opening restarts the live numbering, so the next live row reads +1.
        screen_id = screen_no::DiagnosisList;
        diagnosis_screen_faultcount = 0;
        navigation.we_are_in_home = 0;
        shell.grpbox_setvisible();
        shell.homemenu_default();
        ui.diagnosis->setStyleSheet(key_menu_select_Style);
        Diagnosis_Setup();
        ui.Gdiagnostics->show();

        // Already loaded: only the table as it stands is checked and the cursor placed; no load is
        // requested.
        if (isDDS_Loaded) {
            DDS_Check_Table();
            return;
        }
        // First load. A load under way (the page was left during it) is
        // left to finish; one asked for while the loader serves the
        // variable list starts when that ends.
        ui.Gpassword_blur->setGeometry(0, 0, 1024, 768);
        ui.Gpassword_blur->show();
        ui.Gpassword_blur->raise();
        blurr_screen_present = true;
        table()->hide();
        ui.Gdiag_blur->hide();
        blurrdia_screen_present = false;
        loadingLabel_->setStyleSheet(kLoadingStyle);
        loadingLabel_->setGeometry(300, 300, 200, 40);
        loadingLabel_->setText(QStringLiteral("Loading..."));
        loadingLabel_->show();
        loadingLabel_->raise();
        // Until the page's own load completes, nothing reaches a record.
        setControlsEnabled(false);
        // An opening during a load only puts the dimming and label back; no second load is
        // requested.
        if (loading_)
            return;
        loading_ = true;
        // Counters, highlight and rows are reset before the request, so no row of an earlier list
        // survives into the new one.
        Total_Table_Row_DDS = Table_updown_DDS = 0;
        highlightedRow_ = -1;
        clearRows();
        table()->setColumnCount(kColumns);
        completionArrived_ = false;
        // The load number returned here is what every report of the loader is checked against.
        awaitedLoad_ = loadThread->request(loadstep::DiagnosisRecords);
    });
}

void DiagnosisListPage::loadEnded(int load)
{
    platform::guarded([&] {
        // Reports of other loads are ignored, as is an end after this load's completion, whose
        // blocks may still be waiting in the queue.
        if (load != awaitedLoad_ || awaitedLoad_ == 0 || completionArrived_)
            return;
        // The load ended without its completion: what arrived of it is not
        // the list. The page shows an empty list, and the next opening
        // loads again.
        qCDebug(logarea::screen) << "Diagnosis list: the load ended without completing";
        awaitedLoad_ = 0;
        // Blocks not yet written are thrown away along with the rows already written.
        blocks_->clear();
        clearRows();
        Total_Table_Row_DDS = Table_updown_DDS = 0;
        highlightedRow_ = -1;
        // With false, isDDS_Loaded stays false, so the feed timer keeps off the ring and the next
        // opening loads again.
        showLoadedList(false);
    });
}

void DiagnosisListPage::DDS_Rows_Display(const DiagnosisRowBlock &block)
{
    platform::guarded([&] {
        if (block.rows.isEmpty())
            return;
        QTableWidget *t = table();
        // The table is not repainted per cell while the block goes in.
        const UpdatesOff off(t);
        // Blocks come in order, so the table grows block by block: a block of 50 rows at firstRow
        // 200 makes 250 rows and fills rows 200 to 249.
        t->setRowCount(block.firstRow + block.rows.size());
        rows_.resize(t->rowCount());
        // A loaded row's position reads "1" until the cursor comes near.
        for (int i = 0; i < block.rows.size(); ++i)
            writeRow(block.firstRow + i, block.rows[i], QStringLiteral("1"));
    });
}

void DiagnosisListPage::DDS_Setup_Finished_Setup(int rows)
{
    platform::guarded([&] {
        // Ring rows queued before the loader read the files are already in
        // the table: the feed starts where the loader's read left the ring.
        const int head = loadThread->loadedRingHead();
        DDS_Table_Update skipped;
        // Entries are popped and dropped until the tail reaches the loader's head, or the ring
        // runs empty first.
        while (dds_table_update.tail() != head && dds_table_update.pop(skipped)) {
        }
        // From here every further report of this load is ignored.
        awaitedLoad_ = 0;
        // With no rows the count is left alone; DDS_Check_Table, reached through showLoadedList
        // when the page is on show, then reports an empty list.
        if (rows > 0) {
            Total_Table_Row_DDS = table()->rowCount();
            diagnosis_screen_faultcount = 0;
            Put_DDS_SLNo();
        }
        showLoadedList(true);
    });
}

void DiagnosisListPage::showLoadedList(bool loaded)
{
    loading_ = false;
    loadingLabel_->hide();
    table()->show();
    setControlsEnabled(true);
    // The dimming is this page's only while the page is on show: the page
    // left during its load (Home, a VCU pop-up) lost it then, and the
    // overlay may now be another page's, still waiting for its own load.
    // A page not on show gets its list painted when it opens again.
    if (ui.Gdiagnostics->isVisible()) {
        ui.Gpassword_blur->hide();
        blurr_screen_present = false;
        Diagnosis_Setup();
        // After the dimming went: "No DDS Found" keeps its own.
        DDS_Check_Table();
    }
    // Set last: the feed timer takes ring rows only from here on.
    isDDS_Loaded = loaded;
}

void DiagnosisListPage::setControlsEnabled(bool enabled)
{
    for (QWidget *control : {static_cast<QWidget *>(ui.diag_db), static_cast<QWidget *>(ui.diag_details),
                             static_cast<QWidget *>(ui.diag_top), static_cast<QWidget *>(ui.diag_up),
                             static_cast<QWidget *>(ui.diag_down), static_cast<QWidget *>(ui.diag_bottom)})
        control->setEnabled(enabled);
}

void DiagnosisListPage::Put_DDS_SLNo()
{
    // Walks from the newest row upwards: with 100 rows, rows 99 down to 79 are sized, 21 in all.
    for (int r = Total_Table_Row_DDS - 1; r >= 0 && r >= Total_Table_Row_DDS - kNewestRowsSized; --r)
        table()->setRowHeight(r, kRowHeight);
}

void DiagnosisListPage::DDS_Check_Table()
{
    Total_Table_Row_DDS = table()->rowCount();
    if (Total_Table_Row_DDS == 0) {
        // An empty list: the list is dimmed, the error shown, a pending Enter dropped and the key
        // function run again with the counters set here; isDDS_Loaded is cleared, so the next
        // opening loads again.
        ui.Gdiag_blur->setGeometry(0, 0, 1020, 527);
        ui.Gdiag_blur->show();
        ui.Gdiag_blur->raise();
        blurrdia_screen_present = true;
        shell.error_show(QStringLiteral("No DDS Found"), message_kind::Error);
        navigation.drop(KeypadKey::Enter);
        navigation.key_press_count = 8;
        navigation.key_menu_no = 2;
        shell.Key_Pressed_Function();
        isDDS_Loaded = false;
        return;
    }
    ui.Gdiag_blur->hide();
    blurrdia_screen_present = false;
    // The whole ring is drained before the cursor is placed, so the cursor lands on the newest
    // row, live rows included.
    Insert_DDS_Table(false);
    {
        OwnMove own;
        Table_updown_DDS = Total_Table_Row_DDS - 1;
        // Both scrolls happen under OwnMove, so the scroll signals they raise leave the cursor
        // where it is set here.
        table()->scrollToTop();
        table()->scrollToBottom();
        place(Table_updown_DDS);
    }
    navigation.drop(KeypadKey::Enter);
    navigation.key_press_count = 0;
    shell.Key_Pressed_Function();
}

void DiagnosisListPage::diag_Table_SlNo_Number(int row)
{
    const auto number = [this](int j) {
        // Numbers count back from the newest row: with 50 rows, row 49 reads 0, row 48 reads -1
        // and row 44 reads -5.
        XML_Insert_Data(ui, j, 0, 0, celltable::Diagnosis, QString::number(j - Total_Table_Row_DDS + 1));
        table()->setRowHeight(j, kRowHeight);
    };
    // Rows up to kWindow below and above `row` are renumbered; with row 47 of 50 that is rows 44
    // to 49, and row 47 is written twice.
    for (int j = row; j < Total_Table_Row_DDS && j <= row + kWindow; ++j)
        number(j);
    for (int j = row; j >= 0 && j >= row - kWindow; --j)
        number(j);
    diagnosis_screen_faultcount = 0;
}

void DiagnosisListPage::diag_Table_Reset_Colour(int row)
{
    // The same window as the renumbering: the cursor's row and up to three rows on each side go
    // back to black.
    for (int j = row; j < Total_Table_Row_DDS && j <= row + kWindow; ++j)
        paintRow(table(), j, kBlack);
    for (int j = row; j >= 0 && j >= row - kWindow; --j)
        paintRow(table(), j, kBlack);
}

void DiagnosisListPage::highlightRow(int row)
{
    paintRow(table(), row, kHighlight);
    highlightedRow_ = row;
}

void DiagnosisListPage::place(int row)
{
    // An empty table or a row outside it changes nothing, highlight included.
    if (row < 0 || row >= Total_Table_Row_DDS)
        return;
    // The row the cursor leaves loses its look, however far away it lies.
    if (highlightedRow_ >= 0 && highlightedRow_ < Total_Table_Row_DDS)
        paintRow(table(), highlightedRow_, kBlack);
    // Order: old highlight off, window black, window renumbered, then the new row highlighted, so
    // the highlight is the last paint.
    diag_Table_Reset_Colour(row);
    diag_Table_SlNo_Number(row);
    highlightRow(row);
}

void DiagnosisListPage::up()
{
    platform::guarded([&] {
        OwnMove own;
        Table_updown_DDS = qMax(0, Table_updown_DDS - 1);
        place(Table_updown_DDS);
        if (QTableWidgetItem *item = table()->item(Table_updown_DDS, 0))
            table()->scrollToItem(item);
    });
}

void DiagnosisListPage::down()
{
    platform::guarded([&] {
        OwnMove own;
        ++Table_updown_DDS;
        // Clamped to the last row; on an empty table this gives -1, which the next step raises to
        // 0, and place() then does nothing.
        if (Table_updown_DDS >= Total_Table_Row_DDS)
            Table_updown_DDS = Total_Table_Row_DDS - 1;
        if (Table_updown_DDS < 0)
            Table_updown_DDS = 0;
        place(Table_updown_DDS);
        if (QTableWidgetItem *item = table()->item(Table_updown_DDS, 0))
            table()->scrollToItem(item);
    });
}

void DiagnosisListPage::top()
{
    platform::guarded([&] {
        OwnMove own;
        Table_updown_DDS = 0;
        table()->scrollToTop();
        place(Table_updown_DDS);
    });
}

void DiagnosisListPage::bottom()
{
    platform::guarded([&] {
        OwnMove own;
        Table_updown_DDS = qMax(0, Total_Table_Row_DDS - 1);
        table()->scrollToBottom();
        place(Table_updown_DDS);
    });
}

void DiagnosisListPage::scrolled(int value)
{
    platform::guarded([&] {
        // Scrolls made by the page itself are ignored, as are values past the last row.
        if (updown_check || value < 0 || value >= Total_Table_Row_DDS)
            return;
        Table_updown_DDS = value;
        place(value);
    });
}

void DiagnosisListPage::cellClicked(int row)
{
    platform::guarded([&] {
        if (updown_check || row < 0 || row >= Total_Table_Row_DDS)
            return;
        Table_updown_DDS = row;
        place(row);
    });
}

void DiagnosisListPage::Insert_DDS_Table(bool one)
{
    platform::guarded([&] {
        DDS_Table_Update row;
        while (dds_table_update.pop(row)) {
            // State 1 appends a new record, state 2 sets a time off; entries of any other state
            // are popped and dropped.
            if (row.state == 1)
                appendLiveRow(row.row);
            else if (row.state == 2)
                patchTimeOff(row.row);
            // With `one`, the loop stops after the first entry popped, whatever its state.
            if (one)
                break;
        }
    });
}

void DiagnosisListPage::appendLiveRow(const DiagnosisRow &row)
{
    OwnMove own;
    // Both counters go up before the row is written: the first live row after a reset is labelled
    // +1.
    ++Total_Table_Row_DDS;
    ++diagnosis_screen_faultcount;
    QTableWidget *t = table();
    t->setRowCount(Total_Table_Row_DDS);
    rows_.resize(Total_Table_Row_DDS);
    const int r = Total_Table_Row_DDS - 1;
    writeRow(r, row, QLatin1Char('+') + QString::number(diagnosis_screen_faultcount));
    t->setRowHeight(r, kRowHeight);
    if (QTableWidgetItem *item = t->item(r, 0))
        t->scrollToItem(item);
    // The old cursor row and the old highlight lose their look; then the cursor follows the new
    // row.
    if (Table_updown_DDS >= 0 && Table_updown_DDS < r)
        paintRow(t, Table_updown_DDS, kBlack);
    if (highlightedRow_ >= 0 && highlightedRow_ < r)
        paintRow(t, highlightedRow_, kBlack);
    highlightRow(r);
    Table_updown_DDS = r;
    if (diagnosis_screen_faultcount > kLabelWrap)
        diagnosis_screen_faultcount = 0;
}

void DiagnosisListPage::patchTimeOff(const DiagnosisRow &gone)
{
    QTableWidget *t = table();
    // The newest of the last rows with the going fault's number, processor
    // and disturbance count.
    const int last = qMin(Total_Table_Row_DDS, int(rows_.size())) - 1;
    // With 500 rows the search covers rows 499 down to 399, 101 rows; a match further up is left
    // unchanged, as is a record with no match, and only the newest match gets the off time.
    for (int r = last; r >= 0 && r > last - kOffSearchRows; --r) {
        DiagnosisRow &shown = rows_[r];
        if (shown.processorName != gone.processorName || shown.disturbance != gone.disturbance
            || shown.fault != gone.fault)
            continue;
        shown.timeOff = gone.timeOff;
        XML_Insert_Data(ui, r, diagcolumn::TimeOff, diagcolumn::TimeOff, celltable::Diagnosis, gone.timeOff);
        // The rewritten cell takes the highlight again when it sits on the cursor row.
        if (r == Table_updown_DDS)
            if (QTableWidgetItem *item = t->item(r, diagcolumn::TimeOff))
                item->setBackground(QBrush(kHighlight, Qt::SolidPattern));
        return;
    }
}

void DiagnosisListPage::storeDeleted()
{
    platform::guarded([&] {
        // Cleared first, so the feed timer stops taking ring rows for an emptied list.
        isDDS_Loaded = false;
        OwnMove own;
        table()->scrollToTop();
        clearRows();
        table()->setColumnCount(kColumns);
        // All counters and the highlight go back to their starting values; the next opening starts
        // a new load.
        Total_Table_Row_DDS = Table_updown_DDS = 0;
        highlightedRow_ = -1;
        diagnosis_screen_faultcount = 0;
    });
}
