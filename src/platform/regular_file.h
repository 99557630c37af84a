#pragma once
// Opening the unit's own files that are read, appended to or cut in place
// (the energy counter files, the power-off stamps, the DDS files, the
// parameter log): without following a link and without waiting, and only
// a regular file. A pipe, a device node, a folder or a link planted at
// such a name is refused at once, so it can neither hold the thread that
// opens it (a pipe's open or read waits for a peer that never comes) nor
// lead a write elsewhere. Whole-file writes go through replaceFile
// (durable_file.h) instead; small settings are read with readSmallFile.

#include <QFile>
#include <QString>

namespace platform {

enum class OpenedFile {
    Opened,  // `file` is open on the regular file at the path
    Missing, // nothing at the path (and none was to be made)
    Refused, // a link, a pipe, a device node, a socket or a folder stands there
    Failed,  // it could not be opened (rights, a full or failing disk)
};

// Opens the file at `path` into `file` (a QFile without a name of its own:
// use `path` to name it) for `mode`: ReadOnly, WriteOnly or ReadWrite, with
// Truncate, Append and Text as QFile takes them. With `create` a missing
// file is made (0666 less the umask), never through a link. A refusal is
// logged, at most once a second for each path with the count since the
// last line, since a bus or recorder step may meet it at every pass;
// Missing and Failed are left to the caller, which logs them in its words.
OpenedFile openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, bool create = false);

} // namespace platform
