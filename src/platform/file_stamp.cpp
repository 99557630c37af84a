/*
 * Fills a FileStamp from one stat() call on the path, and leaves `out` untouched when stat fails.
 */
#include "platform/file_stamp.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

bool fileStamp(const QString &path, FileStamp *out)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    out->size = st.st_size;
    // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
    out->mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out->inode = st.st_ino;
    return true;
}

} // namespace platform
