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
Source freeFilesSource;
Source sizeSource;

// What `replacement` says when a test set one, else what `figure` takes
// from the file system of `folder`; -1 when it cannot be asked.
qint64 measured(const QString &folder, const Source &replacement, qint64 (*figure)(const struct statvfs &))
{
    {
        QMutexLocker lock(&sourceMutex);
        if (replacement)
            return replacement(folder);
    }
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return figure(fs);
}

void replace(Source &source, Source replacement)
{
    QMutexLocker lock(&sourceMutex);
    source = std::move(replacement);
}

} // namespace

qint64 freeBytes(const QString &folder)
{
    return measured(folder, freeSource,
                    [](const struct statvfs &fs) { return qint64(fs.f_bavail) * qint64(fs.f_frsize); });
}

void setFreeBytesSource(Source replacement) { replace(freeSource, std::move(replacement)); }

qint64 freeFiles(const QString &folder)
{
    return measured(folder, freeFilesSource,
                    [](const struct statvfs &fs) { return fs.f_files == 0 ? qint64(-1) : qint64(fs.f_favail); });
}

void setFreeFilesSource(Source replacement) { replace(freeFilesSource, std::move(replacement)); }

qint64 fileSystemBytes(const QString &folder)
{
    return measured(folder, sizeSource,
                    [](const struct statvfs &fs) { return qint64(fs.f_blocks) * qint64(fs.f_frsize); });
}

void setFileSystemBytesSource(Source replacement) { replace(sizeSource, std::move(replacement)); }

} // namespace platform
