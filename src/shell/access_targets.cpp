// Where the pop-ups hand over to the screens they serve: the page or step
// that follows a right code at an access stage, the file a YES saves, and
// the parts of the diagnosis and event-record pages that a deletion
// refreshes. Each belongs to its own screen; this switch is the one place
// that calls them.
//
// A target whose screen is not part of the program yet logs that and
// reports false, so the caller never reports an action that did not happen
// (the message box then says nothing was saved, for instance).

#include "shell/mainwindow.h"

#include <QDebug>

namespace {

bool notAvailable(const char *what)
{
    qDebug() << "Not available in this program yet:" << what;
    return false;
}

} // namespace

bool MainWindow::runPopupTarget(PopupTarget target)
{
    switch (target) {
    case PopupTarget::ConditionData:
        // Condition data page (condition_data).
        return notAvailable("condition data page");
    case PopupTarget::DduConfigure:
        // DDU configure page (dduconfigure).
        return notAvailable("DDU configure page");
    case PopupTarget::DduSettings:
        // DDU settings page (ddusettings).
        return notAvailable("DDU settings page");
    case PopupTarget::ResetLockedMotor:
        // Reset of the locked motor converters (Reset_Locked_Motor).
        return notAvailable("reset of locked motor converters");
    case PopupTarget::DiagnosisStoreDeleted:
        // The diagnosis list forgets the records it loaded (what
        // delete_dds_file does besides emptying the files).
        return notAvailable("diagnosis list");
    case PopupTarget::DiagnosisDatabaseReload:
        // update_diagdb_table; t_diagnosis scrolled to the top and
        // emptied; load_DDS.
        return notAvailable("diagnosis database page");
    case PopupTarget::SaveVariableSet:
        // The selected MVB variable set written to its file (file_write);
        // true only when it was written.
        return notAvailable("MVB variable set file");
    case PopupTarget::EventRecordProgressReset:
        // The event-record page's progress bar back to 0
        // (p_locodetails_progressstatus).
        return notAvailable("event record page");
    }
    return false;
}
