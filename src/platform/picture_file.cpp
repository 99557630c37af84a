#include "platform/picture_file.h"

#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/png_check.h"
#include "platform/small_file.h"
#include "platform/stop_signals.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QImageReader>
#include <QResource>

#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace platform {
namespace {

// Qt's allocation limit for any image it decodes, in MiB: the screen's
// pixels at 8 bytes, the widest pixel Qt's readers make (16 bits a
// channel). A picture is decoded no larger than the screen, so nothing a
// reader makes needs more; Qt's own readers (a style sheet's picture) are
// held to it too.
constexpr int kAllocationLimitMiB =
    int((qint64(kShownSize.width()) * kShownSize.height() * 8 + 1024 * 1024 - 1) / (1024 * 1024));

constexpr qint64 kAllocationLimitBytes = qint64(kAllocationLimitMiB) * 1024 * 1024;

bool isPlainName(const QString &fileName)
{
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'))
           && fileName != QLatin1String(".") && fileName != QLatin1String("..");
}

bool fitsTheBound(QSize size) { return size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide; }

bool fitsTheScreen(QSize size)
{
    return size.width() <= kShownSize.width() && size.height() <= kShownSize.height();
}

// What Qt's PNG reader makes of a picture: its header, and whether a
// transparency reaches the reader (the check's).
struct PictureKind {
    PngHeader header;
    bool transparency = false;
};

// The bytes a pixel of the whole picture that Qt's PNG reader makes of a
// picture larger than the screen before it shrinks it, as measured for
// every colour type, depth, transparency and interlacing: it shrinks the
// rows of an RGB, grey and alpha or RGBA picture of 8 bits a channel as it
// reads them (0: nothing made whole), and makes every other one whole
// first, as 64-bit RGBA (8 bytes a pixel) at 16 bits with colour, alpha or
// a transparency (16-bit grey with a transparency too), at 4 bytes else.
int wholeBytesAPixel(const PictureKind &kind)
{
    const PngHeader &header = kind.header;
    const bool grey = header.colourType == 0;
    const bool palette = header.colourType == 3;
    if (header.bitDepth == 8 && !header.interlaced && !grey && !palette)
        return 0;
    const bool sixtyFourBits = header.bitDepth == 16 && (!grey || kind.transparency);
    return sixtyFourBits ? 8 : 4;
}

QString colourTypeName(const PictureKind &kind)
{
    const QString transparency = kind.transparency ? QStringLiteral(" with a transparency") : QString();
    switch (kind.header.colourType) {
    case 0: return QStringLiteral("grey") + transparency;
    case 2: return QStringLiteral("RGB") + transparency;
    case 3: return QStringLiteral("palette") + transparency;
    case 4: return QStringLiteral("grey and alpha");
    default: return QStringLiteral("RGB and alpha");
    }
}

// Why the picture of `kind` cannot be read within Qt's allocation limit:
// larger than the screen, made whole before it is shrunk, and that whole
// picture over the limit (Qt's reader refuses it after the check's
// inflation and its own); empty when it can. `shortText` gives it in a few
// words for a result line, the log's text else.
QString overTheWholeBound(const PictureKind &kind, bool shortText = false)
{
    const PngHeader &header = kind.header;
    const int bytesAPixel = wholeBytesAPixel(kind);
    const qint64 wholeBytes = qint64(header.size.width()) * header.size.height() * bytesAPixel;
    if (fitsTheScreen(header.size) || wholeBytes <= kAllocationLimitBytes)
        return {};
    if (shortText)
        return QStringLiteral("%1x%2 %3-bit%4 > %5 MiB")
            .arg(header.size.width())
            .arg(header.size.height())
            .arg(header.bitDepth)
            .arg(header.interlaced ? QStringLiteral(" interlaced") : QString())
            .arg(kAllocationLimitMiB);
    const QString interlaced = header.interlaced ? QStringLiteral(", interlaced") : QString();
    return QStringLiteral("%1 x %2 pixels, %3 at %4 bit%5%6, larger than the screen: made whole before it is "
                          "shrunk, %7 MiB, over the %8 MiB a picture may take")
        .arg(header.size.width())
        .arg(header.size.height())
        .arg(colourTypeName(kind))
        .arg(header.bitDepth)
        .arg(header.bitDepth == 1 ? QString() : QStringLiteral("s"))
        .arg(interlaced)
        .arg(double(wholeBytes) / (1024 * 1024), 0, 'f', 1)
        .arg(kAllocationLimitMiB);
}

// `size` shrunk to fit the screen, its aspect ratio kept, at least a pixel
// a side.
QSize shrunkToTheScreen(QSize size)
{
    return size.scaled(kShownSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Why the file at `path` could not be read, in a few words: no regular
// file stands there (a link, a pipe, a folder), or a regular file that
// could not be opened or read (the log says how).
QString unreadableReason(const QString &path)
{
    struct stat status;
    const bool regular = ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
    return regular ? QStringLiteral("could not be read") : QStringLiteral("not a regular file");
}

// What a read of a picture gave: the picture, or why there is none.
struct PictureRead {
    QImage image;
    QByteArray bytes;  // what the decoder got (checkPng's bytes) when read
    std::optional<PngColourKey> colourKey; // the key the reader cleared, not in `bytes`
    bool shrunk = false; // larger than the screen, read shrunk
    QString refusal;   // in a few words, for a result line; empty when read
    bool cut = false;  // the program's stop cut the read short: no verdict
};

PictureRead refused(const QString &refusal)
{
    PictureRead read;
    read.refusal = refusal;
    return read;
}

PictureRead cutByTheStop()
{
    PictureRead read = refused(QStringLiteral("read cut short by the stop"));
    read.cut = true;
    return read;
}

bool stopHasCome() { return StopSignals::arrived(); }

// The bytes the decoder reads, which it reads no more of once the program's
// stop has come: Qt's PNG reader asks for its input a chunk at a time at
// most (the image data in pieces of 256 bytes, checkPng) and gives up at
// the first read that fails, so a decoding the stop comes into ends within
// a quarter MiB of rows' work, whatever the picture. The PNG library writes
// its own line for the failed read to the standard error ("libpng error:
// Read Error"); the program logs nothing of a read the stop cut short.
class StoppableBuffer : public QBuffer {
protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        return stopHasCome() ? -1 : QBuffer::readData(data, maxSize);
    }
};

// Clears the pixels of `image` (a 16-bit RGB picture as Qt's reader makes
// it, its exact samples) whose every sample is the key's.
void clearTheKey(QImage &image, const PngColourKey &key)
{
    // The same layout, every alpha set: no copy.
    if (image.format() == QImage::Format_RGBX64)
        image.reinterpretAsFormat(QImage::Format_RGBA64);
    else
        image.convertTo(QImage::Format_RGBA64);
    for (int y = 0; y < image.height(); ++y) {
        auto *pixel = reinterpret_cast<QRgba64 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, ++pixel)
            if (pixel->red() == key.red && pixel->green() == key.green && pixel->blue() == key.blue)
                pixel->setAlpha(0);
    }
}

// The picture in `bytes`, when it decodes within the bounds, no larger than
// the screen and at most 4 bytes a pixel; `path` names it in the log. The
// pixels of `colourKey` (none: no key left to the reader) are cleared
// before the picture is shrunk, so it is read whole (within Qt's
// allocation limit, as Qt's reader makes such a picture whole anyway).
PictureRead decode(const QByteArray &bytes, const QString &path, const std::optional<PngColourKey> &colourKey)
{
    PictureRead read;
    StoppableBuffer buffer;
    buffer.setData(bytes);
    // Unbuffered: each read of the decoder comes to readData(), none is
    // served from a read-ahead of the device's own.
    buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Set once, by the first reading (the GUI thread's, at start), never
    // again while other threads read.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(kAllocationLimitMiB);
        return true;
    }();
    Q_UNUSED(limited);
    // The PNG reader alone: no other decoder, whatever the bytes hold.
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    // Its size from the header (within the side bound: checkPng), before
    // any pixel is made.
    const QSize size = reader.size();
    // Larger than the screen: read shrunk, the full-size pixels never made.
    if (size.isValid() && !fitsTheScreen(size) && !colourKey) {
        reader.setScaledSize(shrunkToTheScreen(size));
        read.shrunk = true;
    }
    QImage image;
    const bool decoded = reader.read(&image);
    // A decoding the stop came into says nothing of the file.
    if (stopHasCome())
        return cutByTheStop();
    if (!decoded || !fitsTheBound(image.size())) {
        qCWarning(logarea::picture).noquote() << "Picture not shown, damaged:" << path << reader.errorString();
        return refused(QStringLiteral("damaged"));
    }
    if (colourKey)
        clearTheKey(image, *colourKey);
    if (image.depth() > 32)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Read whole (a key cleared first, or a reader that gave no size
    // beforehand; within the allocation limit).
    if (!fitsTheScreen(image.size())) {
        image = image.scaled(shrunkToTheScreen(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        read.shrunk = true;
    }
    read.image = std::move(image);
    return read;
}

// The picture at `path` and the bytes its decoder got (checkPng's, the
// file's checked parts alone); the refusal when there
// is none. Only a PNG is read, and only by the PNG reader: whatever else
// stands under a picture's name never reaches a decoder. A read the
// program's stop comes into ends there, no verdict given and nothing
// logged: a read cut short is no file.
PictureRead readCheckedAt(const QString &path)
{
    if (stopHasCome())
        return cutByTheStop();
    QByteArray file;
    switch (readBoundedFile(path, kMaxPictureBytes, &file)) {
    case BoundedRead::Read: break;
    case BoundedRead::Missing: return refused(QStringLiteral("missing"));
    case BoundedRead::Unreadable: return refused(unreadableReason(path));
    case BoundedRead::TooLarge: return refused(QStringLiteral("over %1 MiB").arg(kMaxPictureBytes / (1024 * 1024)));
    }
    PngCheck check = checkPng(file, kMaxPictureSide, stopHasCome);
    file.clear();
    switch (check.verdict) {
    case PngCheck::Verdict::NotAPng:
        qCWarning(logarea::picture).noquote() << "Picture not shown, not a PNG:" << path;
        return refused(QStringLiteral("not a PNG"));
    case PngCheck::Verdict::TooLarge:
        qCWarning(logarea::picture).noquote() << "Picture not shown, larger than" << kMaxPictureSide << "pixels on a side:" << path;
        return refused(QStringLiteral("over %1 pixels a side").arg(kMaxPictureSide));
    case PngCheck::Verdict::Damaged:
        qCWarning(logarea::picture).noquote() << "Picture not shown, damaged:" << path << check.reason;
        return refused(QStringLiteral("damaged"));
    case PngCheck::Verdict::Cut:
        return cutByTheStop();
    case PngCheck::Verdict::Sound:
        break;
    }
    const PictureKind kind{check.header, check.transparency || check.colourKey};
    if (const QString over = overTheWholeBound(kind); !over.isEmpty()) {
        qCWarning(logarea::picture).noquote() << "Picture not shown, too large to shrink:" << path << over;
        return refused(overTheWholeBound(kind, true));
    }
    PictureRead read = decode(check.bytes, path, check.colourKey);
    if (!read.image.isNull()) {
        read.bytes = std::move(check.bytes);
        read.colourKey = check.colourKey;
    }
    return read;
}

// The picture `fileName` of the image folder.
// A name that is no plain one names nothing.
PictureRead readChecked(const QString &fileName)
{
    if (!isPlainName(fileName))
        return refused(QStringLiteral("no plain name"));
    return readCheckedAt(imgDir() + fileName);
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
// it is for as long as it is registered. The picture read is known by its
// hash (hashOf), so a copy is kept once, in its registered data.
struct MemoryCopy {
    QByteArray fileHash;
    std::unique_ptr<QByteArray> data;
};

// What a picture read is known by: the bytes its decoder got and the key
// the reader cleared beside them (a file whose key alone changes is
// another picture).
QByteArray hashOf(const PictureRead &read)
{
    QByteArray known = QCryptographicHash::hash(read.bytes, QCryptographicHash::Sha256);
    if (read.colourKey)
        for (const quint16 sample : {read.colourKey->red, read.colourKey->green, read.colourKey->blue})
            appendBigEndian(known, sample, 2);
    return known;
}

// What the copy in memory holds: the bytes the decoder got, or the picture
// as read, as PNG, where they alone do not give it (a picture larger than
// the screen, read shrunk; one whose key the reader cleared); empty when
// that would be over kMaxPictureBytes.
QByteArray contentOf(const PictureRead &read)
{
    if (!read.shrunk && !read.colourKey)
        return read.bytes;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !read.image.save(&buffer, "PNG") || png.size() > kMaxPictureBytes)
        return {};
    return png;
}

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

QImage readPicture(const QString &fileName) { return readChecked(fileName).image; }

PictureVerdict pictureVerdict(const QString &path)
{
    const PictureRead read = readCheckedAt(path);
    return {read.refusal, read.cut};
}

QString pictureRefusal(const QString &path) { return pictureVerdict(path).refusal; }

bool isReadablePicture(const QString &path) { return pictureRefusal(path).isEmpty(); }

QString widestPictureRefusal()
{
    PictureKind widest;
    widest.header.size = QSize(kMaxPictureSide, kMaxPictureSide);
    widest.header.bitDepth = 16;
    widest.header.colourType = 6;
    widest.header.interlaced = true;
    return overTheWholeBound(widest, true);
}

QString pictureInMemory(const QString &fileName)
{
    const PictureRead read = readChecked(fileName);
    const QString inMemory = QLatin1Char(':') + kMemoryRoot + QLatin1Char('/') + (isPlainName(fileName) ? fileName : QString());
    // A read the stop cut short changes nothing of the copy kept.
    if (read.cut)
        return inMemory;
    const QByteArray &bytes = read.bytes;
    const QByteArray fileHash = bytes.isEmpty() ? QByteArray() : hashOf(read);
    const std::lock_guard<std::mutex> held(memoryLock);
    auto it = memoryCopies.find(fileName);
    const bool kept = it != memoryCopies.end() && !bytes.isEmpty() && it->second.fileHash == fileHash;
    if (!kept) {
        if (it != memoryCopies.end())
            forget(it);
        const QByteArray content = bytes.isEmpty() ? QByteArray() : contentOf(read);
        if (!content.isEmpty()) {
            MemoryCopy copy{fileHash, std::make_unique<QByteArray>(resourceData(fileName, content))};
            if (QResource::registerResource(reinterpret_cast<const uchar *>(copy.data->constData()), kMemoryRoot))
                memoryCopies.emplace(fileName, std::move(copy));
            else
                qCWarning(logarea::picture).noquote() << "Picture not kept in memory:" << fileName;
        }
    }
    return inMemory;
}

namespace {

// The picture as the style draws it in a box of `box`: a larger one
// shrunk to fit it, aspect ratio kept, smoothly, from the pixel format a
// pixmap of it takes (Qt's icon shrinks its pixmap so); one that fits as it
// is, as the icon draws it. As PNG; empty when it cannot be written.
QByteArray drawnCopy(const QImage &image, QSize box)
{
    QImage drawn = image;
    if (image.width() > box.width() || image.height() > box.height()) {
        const QSize size = image.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        const QImage::Format pixmapFormat =
            image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        drawn = image.convertToFormat(pixmapFormat).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !drawn.save(&buffer, "PNG"))
        return {};
    return png;
}

// The copies as drawn, by their path in memory (under memoryLock); each is
// registered under a root of its own, a folder named by its size. A
// picture refused is kept as such, without data.
struct DrawnCopy {
    QString source; // the file read
    QString root;
    std::unique_ptr<QByteArray> data;
};

std::map<QString, DrawnCopy> drawnCopies;

} // namespace

QString pictureInMemory(const QString &fileName, QSize drawnSize)
{
    const QString root = kMemoryRoot + QLatin1Char('/') + QString::number(drawnSize.width()) + QLatin1Char('x')
                         + QString::number(drawnSize.height());
    const QString inMemory = QLatin1Char(':') + root + QLatin1Char('/') + (isPlainName(fileName) ? fileName : QString());
    // A box of no size draws nothing: the path names nothing.
    if (drawnSize.isEmpty())
        return inMemory;
    // Read (or refused) once for the run, as every picture shown is: a page
    // that sets its sheet again each time it opens reads and decodes
    // nothing.
    const QString source = imgDir() + fileName;
    {
        const std::lock_guard<std::mutex> held(memoryLock);
        const auto it = drawnCopies.find(inMemory);
        if (it != drawnCopies.end() && it->second.source == source)
            return inMemory;
    }
    const PictureRead read = readChecked(fileName);
    // A read the stop cut short changes nothing of the copy kept.
    if (read.cut)
        return inMemory;
    const QByteArray content = read.image.isNull() ? QByteArray() : drawnCopy(read.image, drawnSize);
    const std::lock_guard<std::mutex> held(memoryLock);
    if (const auto it = drawnCopies.find(inMemory); it != drawnCopies.end()) {
        if (it->second.data)
            QResource::unregisterResource(reinterpret_cast<const uchar *>(it->second.data->constData()),
                                          it->second.root);
        drawnCopies.erase(it);
    }
    DrawnCopy copy{source, root, nullptr};
    if (!content.isEmpty()) {
        copy.data = std::make_unique<QByteArray>(resourceData(fileName, content));
        if (!QResource::registerResource(reinterpret_cast<const uchar *>(copy.data->constData()), root)) {
            qCWarning(logarea::picture).noquote() << "Picture not kept in memory:" << fileName << "at" << drawnSize;
            copy.data.reset();
        }
    }
    drawnCopies.emplace(inMemory, std::move(copy));
    return inMemory;
}

} // namespace platform
