#pragma once
// The one opening of a file by name: every file the program reads, appends
// to or cuts in place is opened here, without following a link and without
// waiting, and only a regular file is kept. A pipe, a device node, a
// folder, a socket or a link planted at such a name is refused at once, so
// it can neither hold the thread that opens it (a pipe's open or read waits
// for a peer that never comes) nor lead a read or a write elsewhere.
// openRegularDescriptor is the opening itself; openRegularFile hands the
// file on as a QFile (the energy counter files, the power-off stamps, the
// DDS files, the parameter log); readBoundedFile and openBoundedFile
// (small_file.h) and readPicture (picture_file.h) read through it within a
// bound. Whole files are written through replaceFile (durable_file.h),
// whose temporary file is created exclusively. Nothing outside src/platform
// opens a file by name (the ctest file_opens checks it).

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace platform {

enum class OpenedFile {
    Opened,  // `file` is open on the regular file at the path
    Missing, // nothing at the path (and none was to be made)
    Refused, // a link, a pipe, a device node, a socket or a folder stands there
    Failed,  // it could not be opened (rights, a full or failing disk)
};

// Opens `path` for `access` (O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT to
// make a missing file, 0666 less the umask, and O_APPEND as wanted) without
// following a link, without waiting (O_NONBLOCK: a pipe opened for reading
// returns at once, one opened for writing alone fails), as no controlling
// terminal and closed on exec. Opened: `fd` is open on a regular file, with
// O_NONBLOCK cleared again (it only kept the open from waiting; what reads
// or writes the file waits as on any file), and `status` (when given) holds
// its status. Refused: something else stands there, named in `what` ("a
// link", "a pipe", ...). Missing: nothing there (and none was to be made).
// Failed: errno tells why. Nothing is logged: each caller says in its own
// words, and at its own pace, what it could not do.
OpenedFile openRegularDescriptor(const QString &path, int access, int *fd, struct stat *status = nullptr,
                                 const char **what = nullptr);

// Opens the folder at `path` for reading (to sync it or set its mode),
// never through a link and never waiting; -1 with errno set when it cannot
// (ENOTDIR: something else stands there).
int openFolderDescriptor(const QString &path);

// Opens the file at `path` into `file` (a QFile without a name of its own:
// use `path` to name it) for `mode`: ReadOnly, WriteOnly or ReadWrite, with
// Truncate, Append and Text as QFile takes them. With `create` a missing
// file is made (0666 less the umask), never through a link. A refusal is
// reported to the log for each path, which paces it (platform::report),
// since a bus or recorder step may meet it at every pass;
// Missing and Failed are left to the caller, which logs them in its words.
OpenedFile openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, bool create = false);

} // namespace platform
