#pragma once
// Bounded reading of the small setting and bookkeeping files (Cab_info,
// Loco_Number, Wheel_Dia, DDS_FileNo, DDSref_temp.xml and the like). They
// hold a few bytes; one far larger is damaged, and reading it whole would
// cost memory and start-up time for nothing, so it is logged and counted as
// unreadable.

#include <QByteArray>
#include <QString>

class QFile;

namespace platform {

enum class SmallFile { Read, Missing, Unreadable };

// Most bytes a small file may hold (64 KiB unless a test sets another).
qint64 smallFileLimit();
// Tests set a lower limit; 0 or less restores the default.
void setSmallFileLimit(qint64 bytes);

// The outcome of a bounded read of a file of any kind (a catalogue, a list):
// TooLarge tells a file over its bound from one that cannot be opened.
enum class BoundedRead { Read, Missing, Unreadable, TooLarge };

// Reads the whole file at `path` into `content` when it holds at most
// `limit` bytes. The file is opened without following a link and without
// waiting, and only a regular file is read: a link, a pipe, a device node,
// a socket or a folder at `path` is Unreadable, so nothing planted at a
// unit file's name can hold the reader or lead it elsewhere. Unreadable and
// TooLarge are logged (one line each); the file is never read past
// limit + 1 bytes.
BoundedRead readBoundedFile(const QString &path, qint64 limit, QByteArray *content);

// Opens the file at `path` for a reader that takes it in parts (a large
// catalogue parsed as it is read, never held whole), with the same checks
// as readBoundedFile: Read, with `file` open, for a regular file of at most
// `limit` bytes; `size` gets its size. The file may grow while it is read:
// the reader stops once `file->pos()` is past `limit`.
BoundedRead openBoundedFile(const QString &path, qint64 limit, QFile *file, qint64 *size = nullptr);

// Reads the whole file at `path` into `content` when it holds at most
// smallFileLimit() bytes, as readBoundedFile does. Missing: no such file.
// Unreadable: it cannot be opened or read, is no regular file, or is larger
// than the limit (logged).
SmallFile readSmallFile(const QString &path, QByteArray *content);

// The first line of `content`, without its line feed (all of it when it
// holds none).
QByteArray firstLine(const QByteArray &content);

} // namespace platform
