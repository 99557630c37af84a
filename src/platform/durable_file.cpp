#include "platform/durable_file.h"

#include <QDebug>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

bool syncFile(QFile &file)
{
    if (!file.flush()) {
        qWarning().noquote() << "Cannot flush" << file.fileName() << file.errorString();
        return false;
    }
    const int fd = file.handle();
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        qWarning().noquote() << "Cannot sync" << file.fileName() << std::strerror(errno);
        return false;
    }
    return true;
}

bool appendSynced(QFile &file, const QByteArray &bytes, qint64 *sizeAfter, bool sync)
{
    const qint64 before = file.size();
    if (!file.seek(before))
        return false;
    const qint64 written = file.write(bytes);
    const bool flushed = written == bytes.size() && (sync ? syncFile(file) : file.flush());
    if (!flushed) {
        qWarning().noquote() << "Cannot append to" << file.fileName() << file.errorString();
        // Take back whatever part reached the file, so the next append starts
        // on a whole record again.
        file.flush();
        if (!file.resize(before))
            qWarning().noquote() << "Cannot cut back" << file.fileName() << file.errorString();
        return false;
    }
    if (sizeAfter)
        *sizeAfter = file.size();
    return true;
}

bool syncPath(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot sync" << path << file.errorString();
        return false;
    }
    return syncFile(file);
}

bool truncateSynced(QFile &file, qint64 size)
{
    if (!file.resize(size)) {
        qWarning().noquote() << "Cannot cut" << file.fileName() << file.errorString();
        return false;
    }
    return syncFile(file);
}

bool replaceFile(const QString &path, const QByteArray &bytes, bool *openFailed)
{
    if (openFailed)
        *openFailed = false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (openFailed)
            *openFailed = true;
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        qWarning().noquote() << "Cannot write" << path << file.errorString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    // commit() flushes, syncs and renames the temporary file over `path`.
    if (!file.commit()) {
        qWarning().noquote() << "Cannot replace" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace platform
