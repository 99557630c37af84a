#include "platform/small_file.h"

#include <QDebug>
#include <QFile>

#include <atomic>

namespace platform {
namespace {

constexpr qint64 kDefaultSmallFileLimit = 64 * 1024;
std::atomic<qint64> limitBytes{kDefaultSmallFileLimit};

} // namespace

qint64 smallFileLimit() { return limitBytes.load(); }

void setSmallFileLimit(qint64 bytes) { limitBytes = bytes > 0 ? bytes : kDefaultSmallFileLimit; }

BoundedRead readBoundedFile(const QString &path, qint64 limit, QByteArray *content)
{
    content->clear();
    QFile file(path);
    if (!file.exists())
        return BoundedRead::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Cannot open" << path << file.errorString();
        return BoundedRead::Unreadable;
    }
    // One byte more than allowed tells a file at the limit from a larger one,
    // even when its size is not known beforehand (a device, a growing file).
    if (file.size() > limit || (*content = file.read(limit + 1)).size() > limit) {
        qWarning().noquote() << "Damaged file (larger than" << limit << "bytes):" << path;
        content->clear();
        return BoundedRead::TooLarge;
    }
    if (file.error() != QFileDevice::NoError) {
        qWarning().noquote() << "Cannot read" << path << file.errorString();
        content->clear();
        return BoundedRead::Unreadable;
    }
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
