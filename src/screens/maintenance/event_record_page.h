#pragma once
// The event record page (GExporteventrecord), opened from the maintenance
// menu: the parameter logs ("LOCO_" files of the fault folder) are copied
// into a new folder "EventData_<loco>_ddMMyyyy_HHmmss" on the stick, or
// deleted after the second access code (the password pad's stage 12; the
// deletion runs off the GUI thread, says how it went and puts the progress
// bar back to 0).
//
// The export runs on a worker thread: the stick is mounted (nosuid, nodev,
// noexec), the folder made, every log that is a regular file copied, the
// stick unmounted; each step is checked, and the page says "Finished" only
// when all of them worked, with the count of the entries it left out (a
// link or a pipe of a log's name, a log the logger or the deletion removed
// after the listing) when there are any. A log that cannot be read fails
// the export. The program's stop ends it at its next chunk, said in the
// log ("Event record export stopped"). The progress bar follows the logs copied (the
// worker reports each one to the GUI thread). While another operation holds
// the stick the export does nothing and says that the stick is busy.

#include "screens/result_texts.h"
#include "screens/screen.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QProgressBar;

namespace eventrecord {

// The export folder's name for the bus's locomotive number text at `at`.
QString folderName(const QString &locoText, const QDateTime &at);

struct ExportResult {
    bool ok = false;
    bool busy = false;  // another operation held the stick: nothing done
    int copied = 0;     // logs copied
    int leftOut = 0;    // "LOCO_" entries not copied: no regular file, or removed
                        // by the unit (the logger, the deletion) after the listing
    QString failedStep; // for the user, when not ok
};

// The page's status once an export has worked: "Finished", or what it
// left out ("Finished, 1 entry left out").
QString finishedStatus(int leftOut);

// Every text the export and the deletion can show, where they show it
// (resulttexts::all()).
QList<resulttexts::Shown> resultTexts();

// Mounts the stick, makes `folder` on it, copies `logs` (paths; what is no
// regular file is left out) into it and unmounts. Runs off the GUI thread.
// `progress` is told the logs copied so far out of those to copy (the
// regular files), first with none, then after each copy.
ExportResult exportLogs(const QString &folder, const QStringList &logs,
                        const std::function<void(int copied, int total)> &progress = {});

} // namespace eventrecord

class EventRecordPage : public Screen {
public:
    // Builds the progress bar and registers the tick row (the bar moves
    // while an export copies).
    explicit EventRecordPage(const ScreenContext &context);

    // on_exporteventrecord_clicked: shows the page (page number 22).
    void open();
    // on_b_exporteventrecord_clicked.
    void exportRecords();
    // on_b_deleteeventrecord_clicked: the password pad, stage 12; the right
    // code deletes the records.
    void requestDeletion();
    // The folder name, destination and status texts; Export enabled only
    // with the stick present.
    void update_locodetails_table();

    bool exporting() const { return exporteventrecord_progress_flag == 1; }
    QProgressBar *progressBar() const { return p_locodetails_progressstatus; }

private:
    // Removes the parameter logs (maintenance_commands::removeParameterLogs)
    // off the GUI thread and shows the outcome.
    void deleteRecords();
    // The bar at `copied` of `total` logs (full when there are none).
    void showProgress(int copied, int total);
    void showStatus();

    QProgressBar *p_locodetails_progressstatus = nullptr;
    int exporteventrecord_progress_flag = 0;
    int locodetails_progress = 0;
};
