// The free space and the size of a file system (see free_space.h).

#include "platform/free_space.h"

#include <QFile>
#include <QMutex>

#include <sys/statvfs.h>

namespace platform {
namespace {

QMutex sourceMutex;
std::function<qint64(const QString &)> &source()
{
    static std::function<qint64(const QString &)> replacement;
    return replacement;
}
std::function<qint64(const QString &)> &sizeSource()
{
    static std::function<qint64(const QString &)> replacement;
    return replacement;
}

} // namespace

qint64 freeBytes(const QString &folder)
{
    {
        QMutexLocker lock(&sourceMutex);
        if (source())
            return source()(folder);
    }
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

void setFreeBytesSource(std::function<qint64(const QString &)> replacement)
{
    QMutexLocker lock(&sourceMutex);
    source() = std::move(replacement);
}

qint64 fileSystemBytes(const QString &folder)
{
    {
        QMutexLocker lock(&sourceMutex);
        if (sizeSource())
            return sizeSource()(folder);
    }
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_blocks) * qint64(fs.f_frsize);
}

void setFileSystemBytesSource(std::function<qint64(const QString &)> replacement)
{
    QMutexLocker lock(&sourceMutex);
    sizeSource() = std::move(replacement);
}

} // namespace platform
