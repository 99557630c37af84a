// The diagnosis database page (see diagnosis_database_page.h).

#include "screens/diagnosis/diagnosis_database_page.h"

#include "screens/diagnosis/diagnosis_db_export.h"
#include "screens/diagnosis/diagnosis_key_ring.h"
#include "screens/diagnosis/diagnosis_list_page.h"

#include "shell/fixed_grid.h"
#include "shell/globals.h"
#include "screens/dds_store_deletion.h"
#include "shell/key_navigation.h"
#include "shell/maintenance_commands.h"
#include "shell/pictures.h"
#include "shell/shell_services.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/process_image.h"
#include "platform/clock.h"
#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/pendrive.h"
#include "ui/form.h"

#include <QProgressBar>
#include <QTableWidget>

namespace {

// Frame and grid colour of the page's five-row status table.
const QString kTableStyle = QStringLiteral("border: 2px solid rgb(50,50,50);gridline-color: rgb(50, 50, 50);");
// Look of the export progress bar, applied only when an export starts.
const QString kProgressStyle =
    QStringLiteral("QProgressBar {font: 22pt Ubuntu;color:#a6a6a6;border-radius:20px;}QProgressBar::chunk "
                   "{background-color: #337382;width:25px;margin:0.5px;}");

// Status texts for row 3 (Status) of the table; kReady is put back on each open and after each
// delete request while no export runs.
const QString kReady = QStringLiteral(" Ready to Start");
const QString kReading = QStringLiteral(" Reading Database");
const QString kCopying = QStringLiteral("Copying Database");
const QString kFinished = QStringLiteral(" Finished");
const QString kFailed = QStringLiteral(" Failed");
// The message box's texts.
const QString kExportInProgress = QStringLiteral("Export In Progress");
const QString kNothingToDelete = QStringLiteral("No DDS Messages To Delete!!!");
const QString kDeleted = QStringLiteral("File Deleted");
const QString kInsertPendrive = QStringLiteral("Insert Pendrive!!!");
const QString kNoDds = QStringLiteral("No DDS Found!!");
const QString kNoNewDds = QStringLiteral("No New DDS Found!!");
const QString kNoCab = QStringLiteral("No Cab Selected: Export Not Possible");
const QString kBusy = QStringLiteral("Pendrive Busy!!!");
const QString kExportFailed = QStringLiteral("Export Failed: ");

// Every write makes a new item; QTableWidget::setItem takes ownership and deletes the item it
// replaces, so redrawing a cell does not pile up items.
QTableWidgetItem *statusCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("Tahoma"), 18));
    item->setForeground(QBrush(QColor(QStringLiteral("#666666")), Qt::SolidPattern));
    item->setBackground(QBrush(QColor(QStringLiteral("#000000")), Qt::SolidPattern));
    item->setTextAlignment(Qt::AlignVCenter);
    return item;
}

// Asked anew on every draw, so the Destination row follows the stick being plugged in or pulled
// out at the next refresh.
QString destinationText()
{
    return platform::pendrive::Check_pendrive() ? QStringLiteral(" Ready") : QStringLiteral(" Insert USB Memory Stick");
}

// Reads both counters at the moment of the draw; for example, 40 total and 3 new give " 40 (Total
// DDS) / 3 (New DDS)".
QString countsText()
{
    return QStringLiteral(" %1 (Total DDS) / %2 (New DDS)")
        .arg(dds_info[DdsInfo::TotalDDS].load())
        .arg(dds_info[DdsInfo::NewDDS].load());
}

} // namespace

// The export file's name: role, locomotive number ("00000" while the
// number is stale) and the time; empty (kept) without a cab.
QString diagnosisExportName(int dduSelect, const QString &locoNumber, const QDateTime &now, const QString &previous)
{
    const QString loco = locoNumber.contains(QStringLiteral("????")) ? QStringLiteral("00000") : locoNumber;
    const QString stamp = now.toString(QStringLiteral("_ddMMyyyy_HHmmss")) + QStringLiteral(".xml");
    // Selections 1 and 3 name DDU1, and 2 and 4 name DDU2. Any other value returns `previous`, so
    // the last name stays, or stays empty if there was none; save() refuses an empty name with the
    // no-cab message.
    if (dduSelect == 1 || dduSelect == 3)
        return QStringLiteral("DIAG_DDU1_") + loco + stamp;
    if (dduSelect == 2 || dduSelect == 4)
        return QStringLiteral("DIAG_DDU2_") + loco + stamp;
    return previous;
}

// The list page is held by reference; back() reopens it and deleteStore() tells it of a deletion.
// refreshCounts is registered as Gdiag_db's page refresh under the diagnosis pages' rule.
DiagnosisDatabasePage::DiagnosisDatabasePage(const ScreenContext &context, DiagnosisListPage &list)
    : Screen(context)
    , list_(list)
{
    registerKeyRing();
    registry.addPageRefresh(PageRule::DiagnosisPages, {ui.Gdiag_db, [this] { refreshCounts(); }, -1, false});
}

void DiagnosisDatabasePage::registerKeyRing()
{
    std::vector<KeySpot> ring = {{ui.diag_dbsaveall, &Key_submenu_select_border_Style},
                                 {ui.diag_dbsavenew, &Key_submenu_select_border_Style},
                                 {ui.diag_dbdelete, &Key_submenu_select_border_Style},
                                 {ui.diag_dbback, &Key_submenu_select_border_Style}};
    // The ring is active only while the database group shows and the details group does not; its
    // reset lambda keeps its own copy of the ring and puts every button back to the plain submenu
    // style.
    registry.addKeyScreen(diagnosisRingScreen(
        navigation, keyrow::DiagnosisPages + 1, QStringLiteral("diagnosis database page"),
        [this] { return ui.Gdiag_db->isVisible() && !ui.Gdiag_details->isVisible(); }, ring, ui.diag_dbback,
        [ring] {
            for (const KeySpot &spot : ring)
                spot.button->setStyleSheet(Key_submenu_Style);
        }));
}

void DiagnosisDatabasePage::open()
{
    platform::guarded([&] {
        screen_id = screen_no::DiagnosisDatabase;
        shell.grpbox_setvisible();
        ui.Gdiag_db->show();
        ui.Gdiag_db->raise();
        ui.diag_progressbar->hide();
        ui.Gdiag_db->setGeometry(2, 52, 1020, 527);
        ui.diagdb_header->setGeometry(355, 10, 330, 40);

        QTableWidget *t = ui.t_diagdb;
        t->setGeometry(90, 70, 830, 340);
        t->setRowCount(5);
        t->setColumnCount(2);
        t->setColumnWidth(0, 310);
        t->setColumnWidth(1, 516);
        for (int r = 0; r < 4; ++r)
            t->setRowHeight(r, 68);
        t->setRowHeight(4, 64);
        makeFixedGrid(t);
        t->setStyleSheet(kTableStyle);

        // The status and the bar are reset only when no export runs; during an export the page
        // reopens with the running status and the bar still shown.
        if (!exporting_)
            status_diagdb = kReady;
        update_diagdb_table();

        // The bar sits over the value cell of the last row (Progress), which is why that cell is
        // left blank. With the table at x 90 and y 70, column 1 starts at 90 + 310 = 400 and row 4
        // starts at 70 + 4 × 68 = 342, matching the bar's 402, 344 and its 516 × 64 size.
        ui.diag_progressbar->setGeometry(402, 344, 516, 64);
        if (!exporting_) {
            ui.diag_progressbar->setRange(0, 100);
            ui.diag_progressbar->setValue(0);
        } else {
            ui.diag_progressbar->show();
        }
        const struct {
            QPushButton *button;
            int x;
        } buttons[] = {{ui.diag_dbsaveall, 170}, {ui.diag_dbsavenew, 350}, {ui.diag_dbdelete, 530}, {ui.diag_dbback, 710}};
        for (const auto &b : buttons)
            b.button->setGeometry(b.x, 440, 140, 60);
        show::icon(ui.diag_dbdelete, QStringLiteral("lock.png"), QSize(16, 20));

        // Clears a pending Enter and the key count, then lets the shell re-run its key handling
        // with that state.
        navigation.drop(KeypadKey::Enter);
        navigation.key_press_count = 0;
        shell.Key_Pressed_Function();
    });
}

void DiagnosisDatabasePage::update_diagdb_table()
{
    platform::guarded([&] {
        // The file name is recomputed on each full draw from the current selection, locomotive
        // number and time; save() copies it as it stood when the export began.
        filename_diag =
            diagnosisExportName(DDU_Select.load(), guiImage().MVB_Loco1_NO_String, platform::now(), filename_diag);
        QTableWidget *t = ui.t_diagdb;
        // Restores the 5 × 2 shape if the table was shrunk, since every cell below is written by
        // index.
        if (t->rowCount() < 5 || t->columnCount() < 2) {
            t->setRowCount(5);
            t->setColumnCount(2);
        }
        const QString cells[5][2] = {
            {QStringLiteral(" Filename : "), QStringLiteral(" ") + filename_diag},
            {QStringLiteral(" Destination : "), destinationText()},
            {QStringLiteral(" Number Of Records : "), countsText()},
            {QStringLiteral(" Status : "), status_diagdb},
            {QStringLiteral(" Progress : "), QStringLiteral(" ")},
        };
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 2; ++c)
                t->setItem(r, c, statusCell(cells[r][c]));
    });
}

void DiagnosisDatabasePage::refreshCounts()
{
    platform::guarded([&] {
        QTableWidget *t = ui.t_diagdb;
        // Only rows 1 and 2 are rewritten, so the status row and the progress cell under a running
        // export are left alone; a table that open() has not yet built is skipped.
        if (t->rowCount() < 3 || t->columnCount() < 2)
            return;
        t->setItem(1, 1, statusCell(destinationText()));
        t->setItem(2, 1, statusCell(countsText()));
    });
}

void DiagnosisDatabasePage::setStatus(const QString &status)
{
    status_diagdb = status;
    // The text is stored even when the table has fewer than four rows or two columns, so the next
    // full draw still shows it.
    if (ui.t_diagdb->rowCount() > 3 && ui.t_diagdb->columnCount() > 1)
        ui.t_diagdb->setItem(3, 1, statusCell(status));
}

void DiagnosisDatabasePage::back()
{
    platform::guarded([&] {
        ui.Gdiag_db->hide();
        // The list page is reopened first; while Gdiag_blur is visible, the key state is left as
        // it is.
        list_.open();
        if (ui.Gdiag_blur->isVisible())
            return;
        navigation.drop(KeypadKey::Enter);
        navigation.key_press_count = 0;
        navigation.drop(KeypadKey::Return);
        shell.Key_Pressed_Function();
    });
}

void DiagnosisDatabasePage::deleteAll()
{
    platform::guarded([&] {
        ui.diag_progressbar->hide();
        // A running export refuses the deletion, and the progress bar stays hidden.
        if (exporting_) {
            shell.error_show(kExportInProgress, message_kind::Information);
            return;
        }
        // Nothing is deleted only when both counters are below 1; a single positive counter is
        // enough to ask.
        if (dds_info[DdsInfo::TotalDDS].load() < 1 && dds_info[DdsInfo::NewDDS].load() < 1) {
            shell.error_show(kNothingToDelete, message_kind::Information);
        } else {
            // YES asks for the code; the question stays beneath the pad
            // until the deletion replaces it with its result.
            shell.ask(confirm_question::DeleteDiagnosticRecords, QStringLiteral("Do you really want to delete the \n file?"),
                      [this] {
                          shell.askCode(pad_stage::DeleteDiagnosticRecords, QStringLiteral("Delete"),
                                        [this] { deleteStore(); }, PadFocus::BeforeAction);
                      });
        }
        // The status goes back to Ready however the request went; only status_diagdb changes here,
        // and the cell shows it at the next full draw.
        status_diagdb = kReady;
    });
}

void DiagnosisDatabasePage::deleteStore()
{
    // Gdiagnostics is shown before the deletion starts. Once the store is empty, the list page is
    // told first, then this page redraws with the new counts.
    ui.Gdiagnostics->show();
    ddsdeletion::deleteStore(shell, [this] {
        list_.storeDeleted();
        // The page comes back in front of the list, and the box above it.
        update_diagdb_table();
        ui.Gdiag_db->show();
        ui.Gdiag_db->raise();
        shell.error_show(kDeleted, message_kind::Information);
    });
}

QList<resulttexts::Shown> DiagnosisDatabasePage::resultTexts()
{
    using resulttexts::Place;
    // Every message this page can show, with its kind, plus one failed-export text for each step
    // that ddsexport can name.
    QList<resulttexts::Shown> shown{
        {Place::MessageBox, kExportInProgress, message_kind::Information},
        {Place::MessageBox, kNothingToDelete, message_kind::Information},
        {Place::MessageBox, kDeleted, message_kind::Information},
        {Place::MessageBox, ddsdeletion::notDeletedText(), message_kind::Error},
        {Place::MessageBox, kInsertPendrive, message_kind::Information},
        {Place::MessageBox, kNoDds, message_kind::Information},
        {Place::MessageBox, kNoNewDds, message_kind::Information},
        {Place::MessageBox, kNoCab, message_kind::Error},
        {Place::MessageBox, kBusy, message_kind::Error},
    };
    for (const QString &step : ddsexport::failedStepTexts())
        shown.append({Place::MessageBox, kExportFailed + step, message_kind::Error});
    return shown;
}

void DiagnosisDatabasePage::saveAll() { save(true); }
void DiagnosisDatabasePage::saveNew() { save(false); }

void DiagnosisDatabasePage::save(bool all)
{
    platform::guarded([&] {
        if (exporting_)
            return; // one export at a time; the running one reports itself
        ui.diag_progressbar->hide();
        // The checks run in order (stick, records of the kind asked for, cab), and the first one
        // that fails is shown and nothing starts.
        if (!platform::pendrive::Check_pendrive()) {
            shell.error_show(kInsertPendrive, message_kind::Information);
            return;
        }
        if (all && dds_info[DdsInfo::TotalDDS].load() < 1) {
            shell.error_show(kNoDds, message_kind::Information);
            return;
        }
        if (!all && dds_info[DdsInfo::NewDDS].load() < 1) {
            shell.error_show(kNoNewDds, message_kind::Information);
            return;
        }
        if (filename_diag.isEmpty()) {
            shell.error_show(kNoCab, message_kind::Error);
            return;
        }

        // Set on the GUI thread before the background work starts and cleared only in the
        // finishing callback, so a second save or a delete in between is refused.
        exporting_ = true;
        ui.diag_progressbar->setStyleSheet(kProgressStyle);
        // qMax keeps the range at least 0..1, so a count of 0 still gives a valid bar; the worker
        // later sets the range to its own total.
        ui.diag_progressbar->setRange(0, qMax(1, all ? dds_info[DdsInfo::TotalDDS].load()
                                                   : dds_info[DdsInfo::NewDDS].load()));
        ui.diag_progressbar->setValue(0);
        ui.diag_progressbar->show();
        ui.diag_progressbar->raise();
        setStatus(kReading);

        ddsexport::Header header;
        header.locoNumber = guiImage().MVB_Loco1_NO_String;
        header.dduSelect = DDU_Select.load();
        header.now = platform::now();
        // The name, mode and header are copied now, so the worker never reads the page's fields
        // while the GUI redraws them.
        const QString fileName = filename_diag;
        const ddsexport::Mode mode = all ? ddsexport::Mode::All : ddsexport::Mode::New;
        // Written by the worker and read by the finishing callback when the outcome arrives;
        // shared ownership keeps it alive for both lambdas.
        auto busy = std::make_shared<bool>(false);
        maintenance_commands::runInBackgroundReporting(
            &shell.lifetime(),
            // The progress goes to the GUI thread at most once per percent.
            [=](const maintenance_commands::HandToGui &post) {
                // Lives in the worker's frame and is captured by reference by the progress
                // callback, which ddsexport::run calls within this call.
                int lastShown = -1;
                const ddsexport::Outcome outcome = ddsexport::run(
                    header, mode, fileName,
                    [=](ddsexport::Stage stage) {
                        post([this, stage] { setStatus(stage == ddsexport::Stage::Reading ? kReading : kCopying); });
                    },
                    [&](int done, int of) {
                        // For example, 250 of 1000 gives 25 and a repeat of 25 is dropped, but
                        // done == of always posts, so the bar reaches its end; with `of` 0 the
                        // percent is 100.
                        const int percent = of > 0 ? done * 100 / of : 100;
                        if (percent == lastShown && done != of)
                            return;
                        lastShown = percent;
                        // Each post sets the range and the value together, so a total that changes
                        // during the run still reaches the bar.
                        post([this, done, of] {
                            ui.diag_progressbar->setRange(0, qMax(1, of));
                            ui.diag_progressbar->setValue(done);
                        });
                    });
                maintenance_commands::Outcome result;
                result.ok = outcome.ok;
                result.failedStep = outcome.failedStep;
                *busy = outcome.busy;
                return result;
            },
            [this, busy](const maintenance_commands::Outcome &outcome) {
                // The flag and the bar are reset before any early return, so the page accepts a
                // new export or a delete whatever the outcome.
                exporting_ = false;
                ui.diag_progressbar->hide();
                if (*busy) {
                    // Another operation has the stick: nothing was exported.
                    status_diagdb = kReady;
                    update_diagdb_table();
                    shell.error_show(kBusy, message_kind::Error);
                    return;
                }
                // A result that was not busy sets Finished or Failed and redraws the whole table,
                // which also recomputes the file name with the current time.
                status_diagdb = outcome.ok ? kFinished : kFailed;
                update_diagdb_table();
                if (!outcome.ok) {
                    // The step that ddsexport reported is logged and shown after kExportFailed,
                    // giving one of the texts that resultTexts lists.
                    qCWarning(logarea::transfer).noquote() << "Diagnosis export failed:" << outcome.failedStep;
                    shell.error_show(kExportFailed + outcome.failedStep, message_kind::Error);
                }
            });
    });
}
