#pragma once
// What tells a file's contents apart between two looks at it without reading
// it: size, modification time (nanoseconds) and inode. A whole-file
// replacement by rename changes the inode even when size and time agree.

#include <QString>
#include <QtGlobal>

namespace platform {

struct FileStamp {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp &o) const { return size == o.size && mtimeNs == o.mtimeNs && inode == o.inode; }
    bool operator!=(const FileStamp &o) const { return !(*this == o); }
};

// False when the file does not exist or cannot be looked at.
bool fileStamp(const QString &path, FileStamp *out);

} // namespace platform
