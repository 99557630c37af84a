// The event record page (see event_record_page.h).

#include "screens/maintenance/event_record_page.h"
#include "screens/maintenance/maintenance_screen.h"

#include "shell/globals.h"
#include "shell/maintenance_commands.h"
#include "shell/shell_services.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/process_image.h"
#include "platform/bounded_log.h"
#include "platform/clock.h"
#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/pendrive.h"
#include "platform/tree_copy.h"
#include "platform/unit_files.h"
#include "ui/form.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace {

const QString kPageStyle = QStringLiteral("background-color: rgb(0, 0, 0);border:1px solid #292424;");
const QString kProgressStyle = QStringLiteral(
    "QProgressBar {background-color: #000000;color: #0a9dff;border-style: inset;border-width: 2px;border-color: "
    "#474747;border-radius: 5px;}QProgressBar::chunk {background-color: #c47f00; }");
// The resting look of the Export and Delete buttons. Pressing one gives it the pressed look below
// and puts the other back to this one.
const QString Event_Button_Style = QStringLiteral(
    "font: 23pt DejaVu Serif;font-weight:500;background: qradialgradient(cx: 0.3, cy: -0.4,fx: 0.3, fy: "
    "-0.4,radius: 1.35, stop: 0 #949494, stop: 1 #4f4f4f);color: rgb(0,0,0);border: 2px solid "
    "#808080;border-radius: 5px;outline: none;");
const QString Event_Button_Pressed_Style = QStringLiteral(
    "font: 22pt DejaVu Serif;font-weight:500;background: qradialgradient(cx: 0.3, cy: -0.4,fx: 0.3, fy: "
    "-0.4,radius: 1.35, stop: 0 #2727ff, stop: 1 #2727ff);color: rgb(0,0,0);border: 2px solid "
    "#808080;border-radius: 5px;outline: none;");

// The texts the page shows in message boxes and in its status label. resultTexts() lists each of
// them, so a new text must be added there too.
const QString kInsertPendrive = QStringLiteral("Insert Pendrive!!!");
const QString kBusy = QStringLiteral("Pendrive Busy!!!");
const QString kExportFailed = QStringLiteral("Export Failed: ");
const QString kNotDeleted = QStringLiteral("Event Record File Not Deleted!");
const QString kDeleted = QStringLiteral("File Deleted");
const QString kCopyingStatus = QStringLiteral("Copying Database");
const QString kFailedStatus = QStringLiteral("Failed");

// The steps a failed export names. Every failure text is composed from
// one of these, so resultTexts() lists them all.
enum class Step { Busy, Mount, Folder, Copy, Unmount, Stopped };
// Lists every Step so that resultTexts() can compose each failure text. A new Step must be added
// here as well as in stepText.
constexpr Step kSteps[] = {Step::Busy, Step::Mount, Step::Folder, Step::Copy, Step::Unmount, Step::Stopped};

QString stepText(Step step)
{
    switch (step) {
    case Step::Busy: return QStringLiteral("the pendrive is busy");
    case Step::Mount: return QStringLiteral("mounting the pendrive");
    case Step::Folder: return QStringLiteral("making the folder");
    case Step::Copy: return QStringLiteral("copying to the pendrive");
    case Step::Unmount: return QStringLiteral("unmounting the pendrive");
    case Step::Stopped: return QStringLiteral("stopped with the program");
    }
    // Reached only for a value outside the enum. It falls back to the copy step's text.
    return QStringLiteral("copying to the pendrive");
}

} // namespace

namespace eventrecord {

// For example, leftOut 0 gives "Finished". Leaving out 3 gives "Finished, " followed by
// entriesLeftOut(3). A negative count is treated like zero.
QString finishedStatus(int leftOut)
{
    const QString finished = QStringLiteral("Finished");
    return leftOut > 0 ? finished + QStringLiteral(", ") + resulttexts::entriesLeftOut(leftOut) : finished;
}

// Every text the page can leave on show, with its place and, for message boxes, its kind. Status
// texts carry the leading blank that showStatus adds. finishedStatus is listed with no count, with
// one, and with the widest count.
QList<resulttexts::Shown> resultTexts()
{
    using resulttexts::Place;
    QList<resulttexts::Shown> shown{
        {Place::MessageBox, kInsertPendrive, message_kind::Error},
        {Place::MessageBox, kBusy, message_kind::Error},
        {Place::MessageBox, kNotDeleted, message_kind::Error},
        {Place::MessageBox, kDeleted, message_kind::EventRecordDeleted},
    };
    for (const Step step : kSteps)
        shown.append({Place::MessageBox, kExportFailed + stepText(step), message_kind::Error});
    // The status label shows each after a blank.
    for (const QString &status : {kCopyingStatus, kFailedStatus, finishedStatus(0),
                                  finishedStatus(1), finishedStatus(resulttexts::kWidestCount)})
        shown.append({Place::EventRecordStatus, QLatin1Char(' ') + status});
    return shown;
}

// The folder name is "EventData_", then the loco number as the pendrive names need it, then the
// time as day, month, year, then hour, minute and second. Two exports within the same second get
// the same name.
QString folderName(const QString &locoText, const QDateTime &at)
{
    return QStringLiteral("EventData_") + platform::pendrive::locoNumberForNames(locoText)
           + at.toString(QStringLiteral("_ddMMyyyy_HHmmss"));
}

// Runs in the background job of exportRecords. The steps are: the stick is mounted, the folder is
// made, the logs are sorted, the regular ones are copied until the first failure, and the stick is
// unmounted. failedStep names the first step that failed. The progress callback may be empty.
ExportResult exportLogs(const QString &folder, const QStringList &logs,
                        const std::function<void(int, int)> &progress)
{
    namespace treecopy = platform::treecopy;
    ExportResult result;
    platform::pendrive::Mount mount;
    // A busy stick ends the export before any folder, copy or unmount. The caller then restores
    // the page as it was.
    if (mount.busy()) {
        result.busy = true;
        result.failedStep = stepText(Step::Busy);
        return result;
    }
    if (!mount.ok()) {
        result.failedStep = stepText(Step::Mount);
        return result;
    }
    const QString target = platform::pendriveDir() + folder;
    QString error;
    // If the folder cannot be made, the export goes on. The logs are still sorted and the others
    // counted as left out, but none is copied, and the stick is still unmounted.
    bool ok = treecopy::makeFolder(target, &error);
    if (!ok) {
        qCWarning(logarea::transfer).noquote() << "Event record export:" << error;
        result.failedStep = stepText(Step::Folder);
    }
    // A link, a pipe or a device node of a log's name is no log; a log the
    // logger or the deletion removed since the listing is gone. Either is
    // left out, and however many there are, one line says so.
    QStringList regular;
    QStringList leftOut;
    QString leftOutFolder;
    const auto leaveOut = [&](const QString &log) {
        leftOut << QFileInfo(log).fileName();
        leftOutFolder = QFileInfo(log).path();
    };
    for (const QString &log : logs) {
        if (treecopy::kindOf(log) == treecopy::Kind::RegularFile)
            regular << log;
        else
            leaveOut(log);
    }
    // total counts only the regular files. The first report, (0, total), resets the bar, but only
    // when the folder exists.
    int total = int(regular.size());
    if (ok && progress)
        progress(0, total);
    for (const QString &log : regular) {
        if (!ok)
            break;
        // The logger may append to today's file meanwhile: each goes up to a
        // whole line.
        const QString copy = target + QLatin1Char('/') + QFileInfo(log).fileName();
        // Tail::Lines copies each file up to its last whole line.
        switch (treecopy::copyRegularFile(log, copy, &error, 0, treecopy::Tail::Lines)) {
        case treecopy::FileCopy::Copied:
            ++result.copied;
            if (progress)
                progress(result.copied, total);
            break;
        case treecopy::FileCopy::Missing:
            if (platform::unitfiles::isRemovedByTheUnit(log)) {
                // Removed by the unit after the listing: no log to export.
                leaveOut(log);
                // Lowering total lets the bar still reach full. For example, with 4 regular logs,
                // if one is found removed after 2 were copied, the report is (2, 3).
                --total;
                if (progress)
                    progress(result.copied, total);
                break;
            }
            // A missing file that the unit did not remove counts as a copy failure.
            [[fallthrough]];
        case treecopy::FileCopy::Failed:
            qCWarning(logarea::transfer).noquote() << "Event record export:" << error;
            result.failedStep = stepText(Step::Copy);
            ok = false;
            break;
        case treecopy::FileCopy::Stopped:
            // The page never shows the result once the program stops: the
            // log says it, once.
            qCInfo(logarea::transfer).noquote() << "Event record export stopped:" << result.copied << "of"
                                                << regular.size() << "logs copied into" << target;
            result.failedStep = stepText(Step::Stopped);
            ok = false;
            break;
        }
    }
    // The count covers both the files that were not regular and those the unit removed during the
    // copy.
    result.leftOut = int(leftOut.size());
    if (!leftOut.isEmpty())
        qCWarning(logarea::transfer).noquote()
            << "Event record export: left out in" << leftOutFolder << treecopy::countAndFirst(leftOut)
            << "(no regular file, or removed by the unit after the listing)";
    // The stick is always unmounted. A failed unmount is named only when every earlier step
    // succeeded, so an earlier step's name is never replaced.
    if (!mount.unmount() && ok) {
        result.failedStep = stepText(Step::Unmount);
        ok = false;
    }
    result.ok = ok;
    return result;
}

} // namespace eventrecord

EventRecordPage::EventRecordPage(const ScreenContext &context) : Screen(context)
{
    // The bar's range is 0 to 100. showProgress scales to its maximum, and the results set 0 or
    // 100 directly.
    p_locodetails_progressstatus = new QProgressBar(ui.GExporteventrecord);
    p_locodetails_progressstatus->setObjectName(QStringLiteral("p_locodetails_progressstatus"));
    p_locodetails_progressstatus->setRange(0, 100);
    p_locodetails_progressstatus->setValue(0);
    p_locodetails_progressstatus->setTextVisible(false);

    // Ties the table refresh to the export page under the maintenance pages' tick rule. This keeps
    // the stick state and the Export button current.
    registry.addPageRefresh(PageRule::MaintenancePages,
                            {ui.GExporteventrecord, [this] { update_locodetails_table(); }});
}

void EventRecordPage::open()
{
    openMaintenancePage(context, screen_no::EventRecord, ui.exporteventrecord, [this] {
        for (QWidget *box : {static_cast<QWidget *>(ui.GExporteventrecord), static_cast<QWidget *>(ui.Gmaint_menu),
                             static_cast<QWidget *>(ui.Gmaint_footer)}) {
            box->show();
            box->raise();
        }
        ui.GExporteventrecord->setGeometry(2, 52, 1020, 714);
        ui.GExporteventrecord->setStyleSheet(kPageStyle);
        const struct {
            QWidget *widget;
            QRect place;
            bool value;
        } layout[] = {
            {ui.l_header_locodetails_foldername, {20, 130, 230, 60}, false},
            {ui.l_header_locodetails_foldername_value, {250, 130, 500, 60}, true},
            {ui.l_header_locodetails_destination, {20, 190, 230, 60}, false},
            {ui.l_header_locodetails_destination_value, {250, 190, 500, 60}, true},
            {ui.l_header_locodetails_status, {20, 250, 230, 60}, false},
            {ui.l_header_locodetails_status_value, {250, 250, 500, 60}, true},
            {ui.l_header_locodetails_progress, {20, 310, 230, 60}, false},
        };
        // The value labels are emptied on every open. The caption labels keep their text.
        for (const auto &row : layout) {
            row.widget->setGeometry(row.place);
            row.widget->show();
            if (row.value)
                static_cast<QLabel *>(row.widget)->clear();
        }
        // The bar starts empty on every open, whatever the last export left.
        p_locodetails_progressstatus->setGeometry(250, 310, 500, 60);
        p_locodetails_progressstatus->setValue(0);
        p_locodetails_progressstatus->setTextVisible(false);
        p_locodetails_progressstatus->setStyleSheet(kProgressStyle);
        p_locodetails_progressstatus->show();
        ui.b_exporteventrecord->setGeometry(20, 430, 190, 60);
        ui.b_deleteeventrecord->setGeometry(230, 430, 190, 60);
        for (QPushButton *button : {ui.b_exporteventrecord, ui.b_deleteeventrecord}) {
            button->setStyleSheet(Event_Button_Style);
            button->show();
        }
        // The stick's state at once, so that Export is offered exactly when
        // a stick is there (also after one was pulled during an export).
        update_locodetails_table();
    });
}

void EventRecordPage::update_locodetails_table()
{
    platform::guarded([&] {
        // Loco_Details holds the folder of the last export started. A busy stick restores the one
        // before it.
        ui.l_header_locodetails_foldername_value->setText(QLatin1Char(' ') + Loco_Details);
        const bool stick = platform::pendrive::Check_pendrive();
        ui.l_header_locodetails_destination_value->setText(stick ? QStringLiteral(" Ready")
                                                                 : QStringLiteral(" Insert USB Memory Stick"));
        // Export can be pressed only while a stick is detected. The export rechecks the stick
        // anyway.
        ui.b_exporteventrecord->setEnabled(stick);
        showStatus();
    });
}

void EventRecordPage::showStatus()
{
    ui.l_header_locodetails_status_value->setText(QLatin1Char(' ') + locodetails_status);
}

void EventRecordPage::showProgress(int copied, int total)
{
    locodetails_progress = copied;
    const int maximum = p_locodetails_progressstatus->maximum();
    // For example, with maximum 100, copied 3 and total 8, the bar shows 300/8 = 37. The qint64
    // product avoids overflow, and qBound keeps copied within 0 to total. A total of 0 shows a
    // full bar.
    p_locodetails_progressstatus->setValue(total > 0 ? int(qint64(maximum) * qBound(0, copied, total) / total)
                                                     : maximum);
}

void EventRecordPage::exportRecords()
{
    platform::guarded([&] {
        // If an export is already under way, the press starts no second one.
        if (exporting()) {
            // Paced by the log, however often it is pressed.
            platform::report(logarea::transfer, QtDebugMsg, QStringLiteral("Event record export already on its way"));
            return;
        }
        ui.b_exporteventrecord->setStyleSheet(Event_Button_Pressed_Style);
        ui.b_deleteeventrecord->setStyleSheet(Event_Button_Style);
        locodetails_progress = 0;
        // With no stick, nothing starts and the Export button gets its resting look back.
        if (!platform::pendrive::Check_pendrive()) {
            shell.error_show(kInsertPendrive, message_kind::Error);
            p_locodetails_progressstatus->setValue(0);
            ui.b_exporteventrecord->setStyleSheet(Event_Button_Style);
            return;
        }
        // Set before the background job starts and cleared only in its completion. exporting() can
        // then drop late progress reports.
        exporteventrecord_progress_flag = 1;
        // Kept so that a busy stick can put the status and folder texts back as they were.
        const QString previousStatus = locodetails_status;
        const QString previousFolder = Loco_Details;
        locodetails_status = kCopyingStatus;
        showStatus();
        p_locodetails_progressstatus->setValue(0);
        Loco_Details = eventrecord::folderName(guiImage().MVB_Loco1_NO_String, platform::now());
        const QString folder = Loco_Details;
        // The logs are listed here, before the copy begins. The background copy works from this
        // list, so it meets files removed since the listing.
        const QStringList logs = maintenance_commands::parameterLogs();
        // The result is shared by the background work, which fills it, and the completion, which
        // reads it. The outcome itself carries only ok.
        auto result = std::make_shared<eventrecord::ExportResult>();
        maintenance_commands::runInBackgroundReporting(
            &shell.lifetime(),
            [this, result, folder, logs](const maintenance_commands::HandToGui &hand) {
                // Each copied log moves the bar, on the GUI thread; nothing
                // moves once the window is gone.
                const auto progress = [this, &hand](int copied, int total) {
                    hand([this, copied, total] {
                        // A report arriving after the completion has cleared the flag is dropped,
                        // so it cannot move the bar off its final value.
                        if (exporting())
                            showProgress(copied, total);
                    });
                };
                *result = eventrecord::exportLogs(folder, logs, progress);
                maintenance_commands::Outcome outcome;
                outcome.ok = result->ok;
                return outcome;
            },
            [this, result, previousStatus, previousFolder](const maintenance_commands::Outcome &) {
                platform::guarded([&] {
                    exporteventrecord_progress_flag = 0;
                    locodetails_progress = 0;
                    p_locodetails_progressstatus->show();
                    // Busy takes precedence over ok and failure, because exportLogs returns at
                    // that point with nothing made or copied.
                    if (result->busy) {
                        // Another operation has the stick: nothing was made
                        // or copied, the page stays as it was.
                        Loco_Details = previousFolder;
                        locodetails_status = previousStatus;
                        p_locodetails_progressstatus->setValue(0);
                        shell.error_show(kBusy, message_kind::Error);
                    } else if (result->ok) {
                        qCDebug(logarea::transfer) << "Event records exported:" << result->copied << "left out:" << result->leftOut;
                        locodetails_status = eventrecord::finishedStatus(result->leftOut);
                        p_locodetails_progressstatus->setValue(100);
                    } else {
                        qCWarning(logarea::transfer).noquote() << "Event record export failed:" << result->failedStep;
                        locodetails_status = kFailedStatus;
                        p_locodetails_progressstatus->setValue(0);
                        shell.error_show(kExportFailed + result->failedStep, message_kind::Error);
                    }
                    showStatus();
                    // Refreshes the folder text and stick state, and enables or disables Export
                    // again by the stick's presence.
                    update_locodetails_table();
                });
            });
    });
}

void EventRecordPage::requestDeletion()
{
    platform::guarded([&] {
        ui.b_deleteeventrecord->setStyleSheet(Event_Button_Pressed_Style);
        ui.b_exporteventrecord->setStyleSheet(Event_Button_Style);
        // The pad runs deleteRecords only after a right code for the deletion stage.
        shell.askCode(pad_stage::DeleteEventRecord, QStringLiteral("DELETE EVENT RECORD"), [this] { deleteRecords(); },
                      PadFocus::BeforeAction);
    });
}

void EventRecordPage::deleteRecords()
{
    // The flag is 1 only across the call that starts the background removal. It is reset once the
    // job is started.
    deleteeventrecord = 1;
    maintenance_commands::runInBackground(
        &shell.lifetime(), maintenance_commands::removeParameterLogs,
        [this](const maintenance_commands::Outcome &outcome) {
            // A failed removal names its step in the log and shows an error. The bar is left as it
            // was.
            if (!outcome.ok) {
                qCDebug(logarea::dayLog) << "Event records: the" << outcome.failedStep << "failed";
                shell.error_show(kNotDeleted, message_kind::Error);
                return;
            }
            shell.error_show(kDeleted, message_kind::EventRecordDeleted);
            // Once the records are gone, the bar of an earlier export is emptied.
            p_locodetails_progressstatus->setValue(0);
        });
    // The deletion is under way: the code's grant is used up.
    deleteeventrecord = 0;
}
