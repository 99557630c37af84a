#include "platform/small_file.h"

#include "platform/log_areas.h"
#include "platform/regular_file.h"

#include <QDebug>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr qint64 kDefaultSmallFileLimit = 64 * 1024;
std::atomic<qint64> limitBytes{kDefaultSmallFileLimit};

// Reads at most `most` bytes from `fd` into `out`; false on a read error.
bool readUpTo(int fd, qint64 most, QByteArray *out)
{
    out->clear();
    char buffer[64 * 1024];
    while (out->size() < most) {
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qint64>(qint64(sizeof buffer), most - out->size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        out->append(buffer, qsizetype(n));
    }
    return true;
}

} // namespace

qint64 smallFileLimit() { return limitBytes.load(); }

void setSmallFileLimit(qint64 bytes) { limitBytes = bytes > 0 ? bytes : kDefaultSmallFileLimit; }

namespace {

// Opens `path` as readBoundedFile and openBoundedFile do; Read with `fd`
// open (the caller closes it) and `size` set, or the outcome, logged.
BoundedRead openWithinBound(const QString &path, qint64 limit, int *fd, qint64 *size)
{
    // The one opening (regular_file.h): a pipe or a terminal planted at the
    // name must not hold the reader (the GUI thread) for good.
    struct stat st {};
    const char *what = nullptr;
    switch (openRegularDescriptor(path, O_RDONLY, fd, &st, &what)) {
    case OpenedFile::Opened: break;
    case OpenedFile::Missing: return BoundedRead::Missing;
    case OpenedFile::Refused:
        if (qstrcmp(what, "a link") == 0)
            qCWarning(logarea::files).noquote() << "Not read, a link stands at" << path;
        else
            qCWarning(logarea::files).noquote() << "Not read, no regular file:" << path;
        return BoundedRead::Unreadable;
    case OpenedFile::Failed:
        qCDebug(logarea::files).noquote() << "Cannot open" << path << std::strerror(errno);
        return BoundedRead::Unreadable;
    }
    if (st.st_size > limit) {
        ::close(*fd);
        *fd = -1;
        qCWarning(logarea::files).noquote() << "Damaged file (larger than" << limit << "bytes):" << path;
        return BoundedRead::TooLarge;
    }
    *size = qint64(st.st_size);
    return BoundedRead::Read;
}

} // namespace

BoundedRead readBoundedFile(const QString &path, qint64 limit, QByteArray *content)
{
    content->clear();
    int fd = -1;
    qint64 size = 0;
    const BoundedRead opened = openWithinBound(path, limit, &fd, &size);
    if (opened != BoundedRead::Read)
        return opened;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    // One byte more than allowed tells a file at the limit from a larger one,
    // even when it grows while it is read.
    if (!readUpTo(fd, limit + 1, content) || content->size() > limit) {
        const bool tooLarge = content->size() > limit;
        if (tooLarge)
            qCWarning(logarea::files).noquote() << "Damaged file (larger than" << limit << "bytes):" << path;
        else
            qCWarning(logarea::files).noquote() << "Cannot read" << path << std::strerror(errno);
        content->clear();
        return tooLarge ? BoundedRead::TooLarge : BoundedRead::Unreadable;
    }
    return BoundedRead::Read;
}

BoundedRead openBoundedFile(const QString &path, qint64 limit, QFile *file, qint64 *size)
{
    int fd = -1;
    qint64 bytes = 0;
    const BoundedRead opened = openWithinBound(path, limit, &fd, &bytes);
    if (opened != BoundedRead::Read)
        return opened;
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        qCWarning(logarea::files).noquote() << "Cannot read" << path << file->errorString();
        ::close(fd);
        return BoundedRead::Unreadable;
    }
    if (size)
        *size = bytes;
    return BoundedRead::Read;
}

SmallFile readSmallFile(const QString &path, QByteArray *content)
{
    switch (readBoundedFile(path, smallFileLimit(), content)) {
    case BoundedRead::Read: return SmallFile::Read;
    case BoundedRead::Missing: return SmallFile::Missing;
    case BoundedRead::Unreadable:
    case BoundedRead::TooLarge: break;
    }
    return SmallFile::Unreadable;
}

QByteArray firstLine(const QByteArray &content)
{
    const qsizetype feed = content.indexOf('\n');
    return feed < 0 ? content : content.left(feed);
}

} // namespace platform
