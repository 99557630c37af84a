// The free space and the size of a file system (see free_space.h).

#include "platform/free_space.h"

#include <QFile>
#include <QMutex>

#include <sys/statvfs.h>

namespace platform {
namespace {

using Source = std::function<qint64(const QString &)>;

QMutex sourceMutex;
Source freeSource;
Source sizeSource;

// What `replacement` says when a test set one, else the blocks the file
// system of `folder` reports in `blocks` (free to the unit, or all), in
// bytes; -1 when it cannot be asked.
qint64 measured(const QString &folder, const Source &replacement, fsblkcnt_t statvfs::*blocks)
{
    {
        QMutexLocker lock(&sourceMutex);
        if (replacement)
            return replacement(folder);
    }
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.*blocks) * qint64(fs.f_frsize);
}

void replace(Source &source, Source replacement)
{
    QMutexLocker lock(&sourceMutex);
    source = std::move(replacement);
}

} // namespace

qint64 freeBytes(const QString &folder) { return measured(folder, freeSource, &statvfs::f_bavail); }

void setFreeBytesSource(Source replacement) { replace(freeSource, std::move(replacement)); }

qint64 fileSystemBytes(const QString &folder) { return measured(folder, sizeSource, &statvfs::f_blocks); }

void setFileSystemBytesSource(Source replacement) { replace(sizeSource, std::move(replacement)); }

} // namespace platform
