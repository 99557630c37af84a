#include "platform/small_file.h"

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
BoundedRead openRegularFile(const QString &path, qint64 limit, int *fd, qint64 *size)
{
    // Without following a link and without waiting: a pipe or a terminal
    // planted at the name must not hold the reader (the GUI thread) for good.
    *fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (*fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return BoundedRead::Missing;
        if (errno == ELOOP)
            qWarning().noquote() << "Not read, a link stands at" << path;
        else
            qDebug().noquote() << "Cannot open" << path << std::strerror(errno);
        return BoundedRead::Unreadable;
    }
    auto closeFd = qScopeGuard([fd] {
        ::close(*fd);
        *fd = -1;
    });
    struct stat st {};
    if (::fstat(*fd, &st) != 0) {
        qWarning().noquote() << "Cannot examine" << path << std::strerror(errno);
        return BoundedRead::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        qWarning().noquote() << "Not read, no regular file:" << path;
        return BoundedRead::Unreadable;
    }
    if (st.st_size > limit) {
        qWarning().noquote() << "Damaged file (larger than" << limit << "bytes):" << path;
        return BoundedRead::TooLarge;
    }
    *size = qint64(st.st_size);
    closeFd.dismiss();
    return BoundedRead::Read;
}

} // namespace

BoundedRead readBoundedFile(const QString &path, qint64 limit, QByteArray *content)
{
    content->clear();
    int fd = -1;
    qint64 size = 0;
    const BoundedRead opened = openRegularFile(path, limit, &fd, &size);
    if (opened != BoundedRead::Read)
        return opened;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    // One byte more than allowed tells a file at the limit from a larger one,
    // even when it grows while it is read.
    if (!readUpTo(fd, limit + 1, content) || content->size() > limit) {
        const bool tooLarge = content->size() > limit;
        if (tooLarge)
            qWarning().noquote() << "Damaged file (larger than" << limit << "bytes):" << path;
        else
            qWarning().noquote() << "Cannot read" << path << std::strerror(errno);
        content->clear();
        return tooLarge ? BoundedRead::TooLarge : BoundedRead::Unreadable;
    }
    return BoundedRead::Read;
}

BoundedRead openBoundedFile(const QString &path, qint64 limit, QFile *file, qint64 *size)
{
    int fd = -1;
    qint64 bytes = 0;
    const BoundedRead opened = openRegularFile(path, limit, &fd, &bytes);
    if (opened != BoundedRead::Read)
        return opened;
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        qWarning().noquote() << "Cannot read" << path << file->errorString();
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
