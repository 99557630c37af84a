#include "platform/append_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

AppendOpen openAppendOnly(const QString &path, int *fd, int *error, int mode)
{
    *fd = -1;
    *error = 0;
    // O_NONBLOCK: a pipe without a reader fails at once (ENXIO) instead of
    // waiting for one; on a regular file it changes nothing.
    const int opened = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode_t(mode));
    if (opened < 0) {
        *error = errno;
        // A link (O_NOFOLLOW), a folder, a pipe without a reader or a socket.
        const bool noRegularFile = *error == ELOOP || *error == EISDIR || *error == ENXIO;
        return noRegularFile ? AppendOpen::NoRegularFile : AppendOpen::Failed;
    }
    struct stat st {};
    if (::fstat(opened, &st) != 0) {
        *error = errno;
        ::close(opened);
        return AppendOpen::Failed;
    }
    // A pipe with a reader or a device node opens; neither is written.
    if (!S_ISREG(st.st_mode)) {
        ::close(opened);
        return AppendOpen::NoRegularFile;
    }
    *fd = opened;
    return AppendOpen::Opened;
}

} // namespace platform
