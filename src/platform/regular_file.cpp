#include "platform/regular_file.h"

#include "platform/bounded_log.h"
#include "platform/log_areas.h"

#include <QDebug>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A step may meet the same refusal at every pass: the log paces it.
void reportRefusal(const QString &path, const char *what)
{
    report(logarea::files, QtWarningMsg,
           QStringLiteral("Not opened: %1 stands at %2, no regular file").arg(QLatin1String(what), path));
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

OpenedFile openRegularDescriptor(const QString &path, int access, int *fd, struct stat *status, const char **what)
{
    *fd = -1;
    const auto refuse = [what](const char *kind) {
        if (what)
            *what = kind;
        return OpenedFile::Refused;
    };
    // Only what the doc names: a cut asked of the open would reach a device.
    const int flags = (access & (O_ACCMODE | O_CREAT | O_APPEND)) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int opened = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (opened < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR: return OpenedFile::Missing;
        case ELOOP: return refuse("a link");
        case EISDIR: return refuse("a folder");
        case ENXIO: return refuse("a pipe or a device node");
        default: return OpenedFile::Failed;
        }
    }
    struct stat st {};
    if (::fstat(opened, &st) != 0) {
        const int error = errno;
        ::close(opened);
        errno = error;
        return OpenedFile::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(opened);
        return refuse(kindOf(st.st_mode));
    }
    const int statusFlags = ::fcntl(opened, F_GETFL);
    if (statusFlags == -1 || ::fcntl(opened, F_SETFL, statusFlags & ~O_NONBLOCK) == -1) {
        const int error = errno;
        ::close(opened);
        errno = error;
        return OpenedFile::Failed;
    }
    if (status)
        *status = st;
    *fd = opened;
    return OpenedFile::Opened;
}

int openFolderDescriptor(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

OpenedFile openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, bool create)
{
    int fd = -1;
    const char *what = nullptr;
    const int access = accessFlags(mode) | (create ? O_CREAT : 0) | (mode.testFlag(QIODevice::Append) ? O_APPEND : 0);
    const OpenedFile opened = openRegularDescriptor(path, access, &fd, nullptr, &what);
    if (opened == OpenedFile::Refused)
        reportRefusal(path, what);
    if (opened != OpenedFile::Opened)
        return opened;
    // A regular file: cut only now that it is known to be one (a cut asked
    // of the open itself would have reached a device too).
    if (mode.testFlag(QIODevice::Truncate) && ::ftruncate(fd, 0) != 0) {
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
