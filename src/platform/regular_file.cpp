#include "platform/regular_file.h"

#include "platform/rate_limited_log.h"

#include <QDebug>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Paths with a pace of their own; the unit's files are a handful, so the
// table stays small, and any path past the bound shares one last entry.
constexpr std::size_t kPacedPaths = 64;

struct RefusalPace {
    RateLimitedCount lines;
    qint64 refusals = 0;
};

void reportRefusal(const QString &path, const char *what)
{
    static std::mutex lock;
    static std::map<QString, RefusalPace> paces;
    qint64 count = 0;
    {
        const std::lock_guard<std::mutex> held(lock);
        const QString key = paces.size() < kPacedPaths || paces.count(path) ? path : QString();
        RefusalPace &pace = paces[key];
        count = pace.lines.due(++pace.refusals);
    }
    if (count)
        qWarning().noquote() << QStringLiteral("Not opened: %1 stands at %2, no regular file (%3 times since the "
                                               "last line)")
                                    .arg(QLatin1String(what), path)
                                    .arg(count);
}

const char *kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device node";
    return "something";
}

int accessFlags(QIODevice::OpenMode mode)
{
    const bool reads = mode.testFlag(QIODevice::ReadOnly);
    const bool writes = mode.testFlag(QIODevice::WriteOnly) || mode.testFlag(QIODevice::Append);
    return reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
}

} // namespace

OpenedFile openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, bool create)
{
    // Never waiting: a pipe opened for reading returns at once, one opened
    // for writing alone fails (ENXIO) instead of waiting for a reader.
    const int flags = accessFlags(mode) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0)
        | (mode.testFlag(QIODevice::Append) ? O_APPEND : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR: return OpenedFile::Missing;
        case ELOOP: reportRefusal(path, "a link"); return OpenedFile::Refused;
        case EISDIR: reportRefusal(path, "a folder"); return OpenedFile::Refused;
        case ENXIO: reportRefusal(path, "a pipe or a device node"); return OpenedFile::Refused;
        default: return OpenedFile::Failed;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return OpenedFile::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        reportRefusal(path, kindOf(st.st_mode));
        return OpenedFile::Refused;
    }
    // A regular file: cut only now that it is known to be one (a cut asked
    // of the open itself would have reached a device too).
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1
        || (mode.testFlag(QIODevice::Truncate) && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return OpenedFile::Failed;
    }
    // The descriptor is the file's from here on; a failed open leaves it ours.
    if (!file.open(fd, mode & ~QIODevice::OpenMode(QIODevice::Truncate), QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return OpenedFile::Failed;
    }
    return OpenedFile::Opened;
}

} // namespace platform
