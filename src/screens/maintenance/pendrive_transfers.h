#pragma once
// The six pendrive transfers of the protected maintenance pages: the DDS
// copy and the wheel diameter import of the configure page (reported in
// ddsstatus_label), the configuration import and backup of the settings
// page (pendrivestatus_label), and the backup and import of the
// file-transfer pop-up (the message box).
//
// Each transfer mounts the stick for itself only (nosuid, nodev, noexec;
// read-only for an import), copies regular files and folders with the
// program's own copier (platform/tree_copy.h: no link, device node or pipe
// from the stick is carried; files 0644, folders 0755), unmounts it, and
// reports what really happened: a failed mount, folder, copy or unmount is
// shown as such, never as success. An import is staged in full before the
// unit's files change (platform/staged_import.h: files up to 64 MiB, the
// free space checked first, staged on each target's own file system, every
// rename checked, then renamed into place); a failure before the renames
// leaves the unit as it was, and what a power cut during them leaves is
// removed at the next start. A stick entry that is no regular file at a
// name the unit keeps as a file (platform/unit_files.h) refuses the import,
// and the text names the file (shortened in its middle where the label or
// the box is too small for the whole text, never what failed or why). The
// program's stop ending a transfer is said as such, once, in the log
// ("Import stopped", "Backup stopped", "DDS Transfer stopped") and in its
// text ("import stopped", "copy stopped"), never as a fault of the stick's
// files. Entries left out (links, pipes, devices, names that cannot be
// read, names no import brings, an event record or the diagnosis export's
// file the unit removed after a backup listed it) are counted, said in one
// line of the log and shown ("..., N entries left out"). The work runs
// on a worker thread, so the display keeps running while a slow stick is
// read or written; one transfer at a time, and none while another
// operation holds the stick (the page then says the stick is busy).

#include "screens/result_texts.h"
#include "screens/screen.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QLabel;

namespace pendrivetransfer {

// The end of a transfer: the text for its label or message box, and
// whether it worked (the message box's kind).
struct Report {
    QString text;
    bool ok = false;
    // The part of `text` that names a stick entry (a failed import's file),
    // as the text writes it: where the text needs more lines than its label
    // or box has, this is shortened in its middle and the rest stands
    // whole. Empty when the text names none.
    QString name{};
};

// The transfers' work, without the GUI; each asks Check_pendrive() first.
// `dduSelect` is the cab role (1 or 3: DDU1), `locoText` the bus's
// locomotive 1 number text.
Report ddsTransfer(int dduSelect, const QString &locoText);
Report wheelDiameterImport();
Report settingsImport();
Report settingsBackup();
Report popupBackup();
Report popupImport();

// Every text the six transfers can show, where they show it
// (resulttexts::all()).
QList<resulttexts::Shown> resultTexts();

// Start-up: removes the staging folders of an import cut short by a power
// cut (logged).
void removeLeftovers();

// The DDS copies' names on the stick, for the role and the number text.
QString ddsCopyName(int file, int dduSelect, const QString &locoText, const QDateTime &at);

} // namespace pendrivetransfer

class PendriveTransfers : public Screen {
public:
    explicit PendriveTransfers(const ScreenContext &context);

    // The configure page: DDS Transfer and the wheel diameter import.
    void ddsTransfer();
    void wheelDiameterImport();
    // The settings page: configuration import and backup.
    void settingsImport();
    void settingsBackup();
    // The file-transfer pop-up: backup and import.
    void popupBackup();
    void popupImport();

    // A transfer is on its way.
    bool running() const { return running_; }

private:
    // Shows "Copying..." in `status` (when given and the stick is there),
    // runs `work` off the GUI thread and shows its report in `status`, or in
    // the message box when `status` is null.
    void start(const char *name, QLabel *status, std::function<pendrivetransfer::Report()> work);

    bool running_ = false;
};
