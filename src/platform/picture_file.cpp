#include "platform/picture_file.h"

#include "platform/paths.h"
#include "platform/small_file.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QImageReader>
#include <QResource>

#include <map>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// Qt counts its allocation limit in MiB: the pixels of the largest picture.
constexpr int kAllocationLimitMiB = int(qint64(kMaxPictureSide) * kMaxPictureSide * 4 / (1024 * 1024));

bool isPlainName(const QString &fileName)
{
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'))
           && fileName != QLatin1String(".") && fileName != QLatin1String("..");
}

bool fitsTheBound(QSize size) { return size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide; }

// The picture in `bytes`, when it decodes within the bounds; `path` names it
// in the log.
QImage decode(const QByteArray &bytes, const QString &path)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMiB);
    // Its size from the header, before any pixel is made.
    const QSize size = reader.size();
    if (size.isValid() && !fitsTheBound(size)) {
        qWarning().noquote() << "Picture not shown, larger than" << kMaxPictureSide << "pixels on a side:" << path;
        return {};
    }
    QImage image;
    if (!reader.read(&image) || !fitsTheBound(image.size())) {
        qWarning().noquote() << "Picture not shown, damaged:" << path << reader.errorString();
        return {};
    }
    return image;
}

// The picture's bytes and its decoded picture; both empty when refused.
QImage readChecked(const QString &fileName, QByteArray *bytes)
{
    bytes->clear();
    if (!isPlainName(fileName))
        return {};
    const QString path = imgDir() + fileName;
    if (readBoundedFile(path, kMaxPictureBytes, bytes) != BoundedRead::Read)
        return {};
    QImage image = decode(*bytes, path);
    if (image.isNull())
        bytes->clear();
    return image;
}

// The copies in memory live under this root of Qt's resource system.
const QString kMemoryRoot = QStringLiteral("/ddu-pictures");

void appendBigEndian(QByteArray &out, quint64 value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

// Qt's compiled resource data (the format of rcc's binary output, version
// 2) holding one file, `name`, with `content`, at the tree's root.
QByteArray resourceData(const QString &name, const QByteArray &content)
{
    constexpr int kHeaderBytes = 20;
    constexpr int kNodeBytes = 22;
    constexpr quint16 kDirectory = 0x02;
    constexpr quint16 kLanguageC = 1; // QLocale::C, with any territory (0)

    QByteArray names;
    appendBigEndian(names, quint64(name.size()), 2);
    appendBigEndian(names, qt_hash(name), 4);
    for (const QChar c : name)
        appendBigEndian(names, c.unicode(), 2);

    QByteArray tree;
    // The root: a folder with one child, node 1.
    appendBigEndian(tree, 0, 4);
    appendBigEndian(tree, kDirectory, 2);
    appendBigEndian(tree, 1, 4);
    appendBigEndian(tree, 1, 4);
    appendBigEndian(tree, 0, 8);
    // The file: its name at 0 of the names, its data at 0 of the data.
    appendBigEndian(tree, 0, 4);
    appendBigEndian(tree, 0, 2);
    appendBigEndian(tree, 0, 2);
    appendBigEndian(tree, kLanguageC, 2);
    appendBigEndian(tree, 0, 4);
    appendBigEndian(tree, 0, 8);
    Q_ASSERT(tree.size() == 2 * kNodeBytes);

    const qint64 treeAt = kHeaderBytes;
    const qint64 namesAt = treeAt + tree.size();
    const qint64 dataAt = namesAt + names.size();
    QByteArray out("qres");
    appendBigEndian(out, 2, 4);
    appendBigEndian(out, quint64(treeAt), 4);
    appendBigEndian(out, quint64(dataAt), 4);
    appendBigEndian(out, quint64(namesAt), 4);
    out += tree;
    out += names;
    appendBigEndian(out, quint64(content.size()), 4);
    out += content;
    return out;
}

// The copies registered, by file name: the registered data must stay where
// it is for as long as it is registered.
struct MemoryCopy {
    QByteArray content;
    std::unique_ptr<QByteArray> data;
};

std::mutex memoryLock;
std::map<QString, MemoryCopy> memoryCopies;

void forget(std::map<QString, MemoryCopy>::iterator it)
{
    QResource::unregisterResource(reinterpret_cast<const uchar *>(it->second.data->constData()), kMemoryRoot);
    memoryCopies.erase(it);
}

} // namespace

QString pictureNameAt(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QString inTree = isRelocated() && isInside(path, root()) ? path : systemPath(path);
    const QFileInfo file(QDir::cleanPath(inTree));
    return QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(imgDir()) ? file.fileName() : QString();
}

QImage readPicture(const QString &fileName)
{
    QByteArray bytes;
    return readChecked(fileName, &bytes);
}

QString pictureInMemory(const QString &fileName)
{
    QByteArray bytes;
    readChecked(fileName, &bytes);
    const std::lock_guard<std::mutex> held(memoryLock);
    auto it = memoryCopies.find(fileName);
    const bool kept = it != memoryCopies.end() && !bytes.isEmpty() && it->second.content == bytes;
    if (!kept) {
        if (it != memoryCopies.end())
            forget(it);
        if (!bytes.isEmpty()) {
            MemoryCopy copy{bytes, std::make_unique<QByteArray>(resourceData(fileName, bytes))};
            if (QResource::registerResource(reinterpret_cast<const uchar *>(copy.data->constData()), kMemoryRoot))
                memoryCopies.emplace(fileName, std::move(copy));
            else
                qWarning().noquote() << "Picture not kept in memory:" << fileName;
        }
    }
    // A name that is no plain one names nothing in memory either.
    return QLatin1Char(':') + kMemoryRoot + QLatin1Char('/') + (isPlainName(fileName) ? fileName : QString());
}

} // namespace platform
