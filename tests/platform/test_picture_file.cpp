// Pictures of the image folder read through the program's own opening:
// within their bounds they are read; over a bound (bytes, or a side as the
// file's header gives it), no PNG, image data inflating past its rows,
// damaged, not plainly named, or something other than a regular file at
// the name (a pipe, a link, a folder) they give a null picture at once. The copy in memory for style sheets follows the
// file and is never a path of the tree.
#include "platform/paths.h"
#include "platform/picture_file.h"
#include "platform/png_check.h"
#include "platform/stop_signals.h"
#include "support/hostile_pictures.h"
#include "support/log_capture.h"
#include "support/picture_bytes.h"
#include "support/planted_files.h"
#include "support/stderr_capture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

#include <array>
#include <cmath>
#include <csignal>

using namespace platform;
using testsupport::planted::Kind;

namespace {

using testsupport::png;
using testsupport::hostile::chunk;
using testsupport::hostile::crc32;
using testsupport::hostile::zlibStream;

// A small PNG whose header claims `side` x `side` pixels (its checksum
// mended, so the header reads as sound): what a decompression bomb shows
// before its pixels.
QByteArray claimedSide(int side)
{
    QByteArray bytes = png(4, 4);
    // Signature (8), the IHDR chunk's length (4) and type (4), then width
    // and height, then its CRC over type and data (17 bytes).
    for (int field : {16, 20})
        for (int i = 0; i < 4; ++i)
            bytes[field + i] = char((quint32(side) >> (8 * (3 - i))) & 0xff);
    const quint32 crc = crc32(bytes.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char((crc >> (8 * (3 - i))) & 0xff);
    return bytes;
}

QByteArray paddedTo(qint64 size) { return testsupport::paddedPng(size); }

// A stop asked of the check after `stepsBeforeStop` of its steps, counting
// how often it is asked.
int stepsBeforeStop = 0;
int stopAskedCount = 0;
bool stopAfterSomeSteps() { return stopAskedCount++ >= stepsBeforeStop; }

// `picture` (a PNG) with `count` text chunks of `type` right after its
// header, each holding `textBytes` bytes of text: compressed (zTXt, iTXt),
// a few kB of file inflate to megabytes in the decoder.
QByteArray withTexts(const QByteArray &picture, const QByteArray &type, int count, int textBytes)
{
    const QByteArray text(textBytes, 'a');
    const QByteArray deflated = zlibStream(text);
    QByteArray chunks;
    for (int i = 0; i < count; ++i) {
        const QByteArray key = "Comment" + QByteArray::number(i);
        if (type == "tEXt")
            chunks += chunk(type, key + '\0' + text);
        else if (type == "zTXt")
            chunks += chunk(type, key + '\0' + '\0' + deflated);
        else // iTXt, compressed, no language
            chunks += chunk(type, key + '\0' + '\1' + '\0' + '\0' + '\0' + deflated);
    }
    constexpr int kAfterHeader = 8 + 25; // the signature, the IHDR chunk
    return picture.left(kAfterHeader) + chunks + picture.mid(kAfterHeader);
}

const int kHangGuardMs = testsupport::scaledMs(10000);

// How a writer deflates a picture's rows, with zlib as writers use it.
struct Writer {
    const char *name;
    int level;
    int memLevel;
    bool flushEachRow;  // a sync flush after each row: a block ends there, an empty one follows
    bool oneByteChunks; // the image data in chunks of one byte each
};

constexpr Writer kWriters[] = {
    {"zlib's defaults", 6, 8, false, false},
    {"the best compression and the most memory, in chunks of a byte", 9, 9, false, true},
    {"stored", 0, 8, false, false},
    {"fast, a quarter of the default memory, flushed each row", 1, 6, true, false},
    {"flushed each row, in chunks of a byte", 6, 8, true, true},
};

int channelsOf(int colourType) { return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1; }

// The rows of a picture as a writer gives them to zlib, pass by pass when
// interlaced: a filter byte (any of the five) and packed pixels, at random.
QList<QByteArray> randomRows(QSize size, int bitDepth, int colourType, bool interlaced, QRandomGenerator &random)
{
    const QList<QSize> passes = interlaced ? testsupport::hostile::adam7Passes(size.width(), size.height())
                                           : QList<QSize>{size};
    QList<QByteArray> rows;
    for (const QSize pass : passes) {
        if (pass.isEmpty())
            continue;
        const qsizetype rowBytes = (qsizetype(pass.width()) * bitDepth * channelsOf(colourType) + 7) / 8;
        for (int y = 0; y < pass.height(); ++y) {
            QByteArray row(1 + rowBytes, '\0');
            row[0] = char(random.bounded(5));
            for (qsizetype i = 1; i < row.size(); ++i)
                row[i] = char(random.bounded(256));
            rows.append(row);
        }
    }
    return rows;
}

QByteArray deflatedRows(const QList<QByteArray> &rows, const Writer &writer)
{
    z_stream z{};
    if (deflateInit2(&z, writer.level, Z_DEFLATED, 15, writer.memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    std::array<char, 64 * 1024> buffer{};
    const auto run = [&](const QByteArray &in, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        int result = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer.data());
            z.avail_out = uInt(buffer.size());
            result = deflate(&z, flush);
            out.append(buffer.data(), qsizetype(buffer.size() - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && result == Z_OK));
    };
    for (const QByteArray &row : rows)
        run(row, writer.flushEachRow ? Z_SYNC_FLUSH : Z_NO_FLUSH);
    run({}, Z_FINISH);
    deflateEnd(&z);
    return out;
}

// A PNG as `writer` makes it, of random pixels.
QByteArray writtenPng(QSize size, int bitDepth, int colourType, bool interlaced, const Writer &writer,
                      QRandomGenerator &random)
{
    using namespace testsupport::hostile;
    QByteArray before;
    if (colourType == 3) {
        QByteArray palette;
        for (int i = 0; i < (1 << bitDepth); ++i)
            palette += QByteArray(1, char(i)) + char(255 - i) + char(i * 7);
        before = chunk("PLTE", palette);
    }
    const QByteArray stream = deflatedRows(randomRows(size, bitDepth, colourType, interlaced, random), writer);
    const QByteArray head = header(size.width(), size.height(), bitDepth, colourType, interlaced);
    if (!writer.oneByteChunks)
        return assemble(head, before, stream);
    QByteArray bytes = signature() + head + before;
    for (const char byte : stream)
        bytes += chunk("IDAT", QByteArray(1, byte));
    return bytes + chunk("IEND", {});
}

struct ColourAndDepth {
    int colourType;
    int bitDepth;
};

constexpr ColourAndDepth kEveryColourAndDepth[] = {
    {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
    {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16},
};

// The chunk types of `png` in their order, the end's marked "IEND+" when
// it holds data; a type is "bad" when its checksum is wrong or the chunk
// runs past the file's end.
QStringList chunkTypes(const QByteArray &png)
{
    QStringList types;
    for (qsizetype at = 8; png.size() - at >= 12;) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (qint64(length) + 12 > png.size() - at)
            return types << QStringLiteral("bad");
        const QByteArray typeAndData = png.mid(at + 4, 4 + length);
        const bool holds = crc32(typeAndData) == qFromBigEndian<quint32>(png.constData() + at + 8 + length);
        const QString type = QString::fromLatin1(typeAndData.left(4));
        types << (!holds ? QStringLiteral("bad") : type == QLatin1String("IEND") && length > 0 ? type + '+' : type);
        at += 12 + length;
    }
    return types;
}

// Whether what the decoder gets is a picture of checked parts alone: the
// header, at most one palette and one transparency, the image data in
// one run, the end with nothing in it; every checksum right.
bool isOfCheckedPartsAlone(const QByteArray &decoded)
{
    static const QRegularExpression grammar(QStringLiteral("^IHDR (PLTE )?(tRNS )?(IDAT )+IEND$"));
    return grammar.match(chunkTypes(decoded).join(' ')).hasMatch();
}

// The log of a read in a failure's message: its count and first lines.
QString logOf(const QStringList &lines)
{
    return QStringLiteral("%1 lines:\n%2").arg(lines.size()).arg(lines.mid(0, 5).join('\n'));
}

// A decoder's warnings for one read, whatever the file holds: the reader's
// own line and a few of the decoder's, never one a chunk.
constexpr int kMostLinesARead = 3;

// A 4 x 3 picture of `colourType` at `bitDepth` of varied pixels (a
// palette's four entries in turn): the chunks `before` its image data,
// those `after` it, the end.
QByteArray pictureOf(int colourType, int bitDepth, const QByteArray &before, const QByteArray &after = {},
                     const QByteArray &end = chunk("IEND", {}))
{
    using namespace testsupport::hostile;
    const int rowBytes = (4 * bitDepth * channelsOf(colourType) + 7) / 8;
    QByteArray rows;
    for (int y = 0; y < 3; ++y) {
        rows += '\0';
        for (int x = 0; x < rowBytes; ++x)
            rows += colourType == 3 ? char(bitDepth == 8 ? x % 4 : 0x1b) : char(40 * x + 70 * y + 10);
    }
    return signature() + header(4, 3, bitDepth, colourType) + before + chunk("IDAT", zlibStream(rows)) + after
           + end;
}

QByteArray withWrongChecksum(QByteArray chunk)
{
    chunk[chunk.size() - 1] = char(chunk.back() ^ 0x5a);
    return chunk;
}

} // namespace

class PictureFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir root;

private slots:
    void init() { setRootOverride(root.path()); QVERIFY(QDir().mkpath(imgDir())); }
    void cleanupTestCase() { setRootOverride(QString()); }

    void picturesAreReadWithinTheirBounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // what the file holds; null: no file
        QTest::addColumn<QSize>("read");       // the picture's size; empty: a null picture
        QTest::addColumn<QString>("logged");   // the start of its log line; empty: nothing logged
        QTest::newRow("a picture") << "tick.png" << png(32, 24) << QSize(32, 24) << "";
        QTest::newRow("missing") << "tick.png" << QByteArray() << QSize() << "";
        QTest::newRow("the most bytes") << "tick.png" << paddedTo(kMaxPictureBytes) << QSize(8, 8) << "";
        QTest::newRow("a byte more") << "tick.png" << paddedTo(kMaxPictureBytes + 1) << QSize()
                                     << "Damaged file (larger than";
        QTest::newRow("the screen's size") << "tick.png" << png(1024, 768) << QSize(1024, 768) << "";
        // Larger than the screen: read shrunk to fit it, aspect ratio kept.
        QTest::newRow("the widest") << "tick.png" << png(kMaxPictureSide, 4) << QSize(1024, 2) << "";
        QTest::newRow("the highest") << "tick.png" << png(8, kMaxPictureSide) << QSize(3, 768) << "";
        QTest::newRow("the largest") << "tick.png" << png(kMaxPictureSide, kMaxPictureSide) << QSize(768, 768) << "";
        QTest::newRow("a pixel wider than the screen") << "tick.png" << png(1025, 10) << QSize(1024, 9) << "";
        QTest::newRow("a pixel wider") << "tick.png" << png(kMaxPictureSide + 1, 2) << QSize()
                                       << "Picture not shown, larger than";
        QTest::newRow("a pixel higher") << "tick.png" << png(2, kMaxPictureSide + 1) << QSize()
                                        << "Picture not shown, larger than";
        QTest::newRow("a bomb's header") << "tick.png" << claimedSide(100000) << QSize()
                                         << "Picture not shown, larger than";
        QTest::newRow("damaged") << "tick.png" << QByteArray("\x89PNG\r\n\x1a\nnot a picture") << QSize()
                                 << "Picture not shown, damaged";
        QTest::newRow("empty") << "tick.png" << QByteArray("") << QSize() << "Picture not shown, not a PNG";
        QTest::newRow("a folder part") << "sub/tick.png" << png(8, 8) << QSize() << "";
        QTest::newRow("the parent") << "../tick.png" << png(8, 8) << QSize() << "";
        QTest::newRow("no name") << "" << QByteArray() << QSize() << "";
    }
    void picturesAreReadWithinTheirBounds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, read);
        QFETCH(QString, logged);
        const QString path = imgDir() + name;
        QFile::remove(path);
        if (!bytes.isNull())
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()) && testsupport::RelocatedTree::write(path, bytes));
        LogCapture log;
        const QImage image = readPicture(name);
        QCOMPARE(image.isNull() ? QSize() : image.size(), read);
        if (logged.isEmpty()) {
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
        } else {
            const QStringList lines = log.lines().filter(logged);
            QVERIFY2(lines.size() == 1 && lines.first().startsWith(logged), qPrintable(log.lines().join('\n')));
        }
        // The import's check of a file anywhere follows the same rule.
        if (!bytes.isNull() && !name.contains(QLatin1Char('/')))
            QCOMPARE(isReadablePicture(path), read.isValid());
        // What the style sheets get holds the same picture, or none.
        const QString inMemory = pictureInMemory(name);
        QVERIFY(inMemory.startsWith(QLatin1String(":/")));
        const QImage kept(inMemory);
        QCOMPARE(kept.isNull() ? QSize() : kept.size(), read);
    }

    // A PNG's text chunks are no part of its picture: the decoder never
    // inflates them. A 300 kB file of zTXt chunks took 1.5 GB and 5 s to
    // read, a 4 MiB one more than a board has.
    void textChunksAreNeverInflated_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("textBytes");
        QTest::newRow("compressed") << QByteArray("zTXt") << 4 << 1024 * 1024;
        QTest::newRow("international, compressed") << QByteArray("iTXt") << 4 << 1024 * 1024;
        QTest::newRow("plain") << QByteArray("tEXt") << 2 << 1000;
    }
    void textChunksAreNeverInflated()
    {
        QFETCH(QByteArray, type);
        QFETCH(int, count);
        QFETCH(int, textBytes);
        const QString path = imgDir() + QStringLiteral("texts.png");
        const QByteArray bytes = withTexts(png(40, 30, Qt::blue), type, count, textBytes);
        QVERIFY(testsupport::RelocatedTree::write(path, bytes));
        QVERIFY2(!QImage::fromData(bytes).textKeys().isEmpty(), "the fixture holds no text Qt reads");

        const QImage image = readPicture(QStringLiteral("texts.png"));
        QCOMPARE(image.size(), QSize(40, 30));
        QCOMPARE(image.pixelColor(39, 29), QColor(Qt::blue));
        QCOMPARE(image.textKeys(), QStringList());
        QVERIFY(isReadablePicture(path));
        const QImage kept(pictureInMemory(QStringLiteral("texts.png")));
        QCOMPARE(kept.size(), QSize(40, 30));
        QCOMPARE(kept.textKeys(), QStringList());
    }

    // Files of other formats under a picture's name, and PNGs whose
    // compressed data costs more than their rows: each one Qt alone reads
    // (so the old reader showed it, at the cost the file chose). A picture
    // is a PNG read by the PNG reader alone: the others are refused before
    // any decoder runs, image data past its rows is refused, and one whose
    // ICC profile is its only excess is shown without it. What reaches
    // the decoder (the copy in memory holds it) has no ancillary chunk but
    // the transparency: no compressed one, no table to parse; its
    // transparency once at most, so the decoder logs a few lines a read
    // at most, not one a chunk (4 MiB of transparency chunks logged
    // 349,508 lines and took a second a read).
    void hostilePicturesAreRefusedOrReadWithoutExcess_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shown");
        for (const testsupport::hostile::Picture &picture : testsupport::hostile::hostilePictures())
            QTest::newRow(picture.name) << picture.bytes << picture.shown;
        QTest::newRow("the worst PNG at every bound")
            << testsupport::hostile::worstPng(kMaxPictureSide, kMaxPictureBytes) << true;
        QTest::newRow("the worst PNG with the most deflate blocks")
            << testsupport::hostile::worstPngOfMostBlocks() << true;
    }
    void hostilePicturesAreRefusedOrReadWithoutExcess()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shown);
        QVERIFY2(!bytes.isEmpty() && bytes.size() <= kMaxPictureBytes, "the fixture was not made");
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader qtAlone(&buffer);
        QVERIFY2(qtAlone.canRead() && qtAlone.size().isValid(), "the fixture is no picture Qt reads");
        const QString path = imgDir() + QStringLiteral("tick.png");
        QVERIFY(testsupport::RelocatedTree::write(path, bytes));

        LogCapture log;
        const QImage image = readPicture(QStringLiteral("tick.png"));
        QVERIFY2(image.isNull() != shown, qPrintable(logOf(log.lines())));
        QVERIFY2(log.lines().size() <= kMostLinesARead, qPrintable(logOf(log.lines())));
        if (shown)
            QVERIFY2(isOfCheckedPartsAlone(checkPng(bytes, kMaxPictureSide).bytes),
                     qPrintable(chunkTypes(checkPng(bytes, kMaxPictureSide).bytes).mid(0, 20).join(' ')));
        if (!shown) {
            const QStringList lines = log.lines().filter(QStringLiteral("Picture not shown"));
            QVERIFY2(lines.size() == 1 && lines.first().contains(path), qPrintable(log.lines().join('\n')));
        }
        QCOMPARE(isReadablePicture(path), shown);
        QFile inMemory(pictureInMemory(QStringLiteral("tick.png")));
        QCOMPARE(inMemory.open(QIODevice::ReadOnly), shown);
        if (shown) {
            const QByteArray decoded = inMemory.readAll();
            for (const char *type : {"iCCP", "zTXt", "iTXt", "tEXt", "sPLT", "gAMA", "eXIf"})
                QVERIFY2(!decoded.contains(type), type);
            QVERIFY(decoded.count("tRNS") <= 1);
            // The style decodes the copy each time it draws: nothing to warn of.
            log.clear();
            QCOMPARE(QImage::fromData(decoded, "png").size(), image.size());
            QVERIFY2(log.lines().isEmpty(), qPrintable(logOf(log.lines())));
        }
    }

    // The transparency is the one ancillary chunk that changes the pixels:
    // a palette picture's transparent entries stay transparent.
    void transparencyStays()
    {
        QImage indexed(2, 1, QImage::Format_Indexed8);
        indexed.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 255)});
        indexed.setPixel(0, 0, 0);
        indexed.setPixel(1, 0, 1);
        const QByteArray bytes = testsupport::hostile::written(indexed, "PNG");
        QVERIFY(bytes.contains("tRNS"));
        QVERIFY(testsupport::RelocatedTree::write(imgDir() + QStringLiteral("clear.png"), bytes));
        const QImage image = readPicture(QStringLiteral("clear.png"));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(1, 0), QColor(Qt::red));
    }

    // The decoder gets a picture of checked parts alone: the header, at
    // most one palette and one transparency where the format puts them,
    // with the sizes it allows, the image data in one run, the end; every
    // checksum right. A file Qt's reader refuses for a part is refused by
    // the check, before the decoder runs (a second palette, a critical
    // chunk with a wrong checksum, one the format does not have, no end);
    // a part Qt's reader warns of and goes on without (a transparency
    // out of place, of the wrong size, a second one, one with a wrong
    // checksum; a palette a grey picture may not have) is left out, the
    // picture read as Qt reads it, without the warning.
    void onlyCheckedPartsReachTheDecoder_data()
    {
        using namespace testsupport::hostile;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("sameAs"); // the picture Qt reads as the one shown; null: refused
        QTest::addColumn<QString>("reason");    // in the refusal's log line
        const QByteArray palette = chunk("PLTE", QByteArray("\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff", 12));
        const QByteArray clear = chunk("tRNS", QByteArray("\0\x80", 2));
        const QByteArray otherClear = chunk("tRNS", QByteArray("\x80\0", 2));
        const QByteArray rgbClear = chunk("tRNS", bigEndian16(10) + bigEndian16(50) + bigEndian16(90));
        const QByteArray greyClear = chunk("tRNS", bigEndian16(10));
        const auto shown = [](const char *name, const QByteArray &bytes, const QByteArray &sameAs) {
            QTest::newRow(name) << bytes << sameAs << QString();
        };
        const auto refused = [](const char *name, const QByteArray &bytes, const char *reason) {
            QTest::newRow(name) << bytes << QByteArray() << QString::fromLatin1(reason);
        };

        // Palette pictures.
        const QByteArray withPalette = pictureOf(3, 8, palette);
        const QByteArray withClear = pictureOf(3, 8, palette + clear);
        shown("a palette and its transparency", withClear, withClear);
        shown("a second transparency", pictureOf(3, 8, palette + clear + otherClear), withClear);
        shown("the transparency before the palette", pictureOf(3, 8, clear + palette), withPalette);
        shown("the transparency after the image data", pictureOf(3, 8, palette, clear), withPalette);
        shown("a transparency longer than the palette", pictureOf(3, 8, palette + chunk("tRNS", QByteArray(5, '\0'))),
              withPalette);
        const QByteArray eightEntries = chunk("PLTE", QByteArray(24, '\x40'));
        shown("a transparency longer than the depth's entries (2 bits, a palette of 8)",
              pictureOf(3, 2, eightEntries + chunk("tRNS", QByteArray(6, '\0'))), pictureOf(3, 2, eightEntries));
        shown("an empty transparency", pictureOf(3, 8, palette + chunk("tRNS", {})), withPalette);
        shown("a transparency whose checksum is wrong", pictureOf(3, 8, palette + withWrongChecksum(clear)),
              withPalette);
        shown("a transparency whose checksum is wrong, then a sound one",
              pictureOf(3, 8, palette + withWrongChecksum(otherClear) + clear), withClear);
        refused("a second palette", pictureOf(3, 8, palette + palette), "a second palette");
        refused("no palette", pictureOf(3, 8, {}), "no palette before the image data");
        refused("the palette after the image data", pictureOf(3, 8, {}, palette), "no palette before the image data");
        refused("a palette whose checksum is wrong", pictureOf(3, 8, withWrongChecksum(palette)),
                "a critical chunk (PLTE) whose checksum is wrong");
        refused("a palette of 11 bytes", pictureOf(3, 8, chunk("PLTE", QByteArray(11, '\x40'))),
                "a palette the format does not have");
        refused("a palette of 257 entries", pictureOf(3, 8, chunk("PLTE", QByteArray(3 * 257, '\x40'))),
                "a palette the format does not have");

        // RGB: a suggested palette may come, the transparency after it.
        const QByteArray rgb = pictureOf(2, 8, {});
        shown("RGB and its transparency", pictureOf(2, 8, rgbClear), pictureOf(2, 8, rgbClear));
        shown("RGB and a transparency of 2 bytes", pictureOf(2, 8, greyClear), rgb);
        shown("RGB, a suggested palette and the transparency", pictureOf(2, 8, palette + rgbClear),
              pictureOf(2, 8, palette + rgbClear));
        // Qt's reader drops the transparency's count here but not its
        // colour, and gives pixels of neither picture.
        shown("RGB, the transparency before a suggested palette", pictureOf(2, 8, rgbClear + palette),
              pictureOf(2, 8, palette));
        shown("RGB and a palette of 11 bytes", pictureOf(2, 8, chunk("PLTE", QByteArray(11, '\x40'))), rgb);
        shown("RGB and a suggested palette after the image data", pictureOf(2, 8, {}, palette), rgb);
        refused("RGB and two palettes", pictureOf(2, 8, palette + palette), "a second palette");
        refused("RGB and a palette whose checksum is wrong", pictureOf(2, 8, withWrongChecksum(palette)),
                "a critical chunk (PLTE) whose checksum is wrong");

        // Grey: no palette; RGBA: no transparency.
        shown("grey and a palette", pictureOf(0, 8, palette), pictureOf(0, 8, {}));
        shown("grey and its transparency", pictureOf(0, 8, greyClear), pictureOf(0, 8, greyClear));
        shown("grey of 16 bits and its transparency", pictureOf(0, 16, greyClear), pictureOf(0, 16, greyClear));
        refused("grey and two palettes", pictureOf(0, 8, palette + palette), "a second palette");
        shown("RGBA and a transparency", pictureOf(6, 8, rgbClear), pictureOf(6, 8, {}));
        shown("grey and alpha and a transparency", pictureOf(4, 8, greyClear), pictureOf(4, 8, {}));

        // The header, the image data, the end, the chunks no decoder knows.
        refused("a critical chunk the format does not have", pictureOf(2, 8, chunk("CRIT", "abc")),
                "a critical chunk the format does not have (CRIT)");
        refused("a critical chunk the format does not have, after the image data",
                pictureOf(2, 8, {}, chunk("CRIT", "abc")), "a critical chunk the format does not have (CRIT)");
        refused("a second header", pictureOf(2, 8, header(4, 3, 8, 2)), "a second header");
        QByteArray wrongHeader = rgb;
        wrongHeader[8 + 25 - 1] = char(wrongHeader[8 + 25 - 1] ^ 0x5a);
        refused("a header whose checksum is wrong", wrongHeader, "a critical chunk (IHDR) whose checksum is wrong");
        const QByteArray rows = (QByteArray(1, '\0') + QByteArray(12, '\x33')).repeated(3);
        const QByteArray stream = zlibStream(rows);
        const QByteArray text = chunk("tEXt", QByteArray("a\0b", 3));
        const QByteArray head = signature() + header(4, 3, 8, 2);
        const QByteArray end = chunk("IEND", {});
        refused("image data parted by another chunk",
                head + chunk("IDAT", stream.left(5)) + text + chunk("IDAT", stream.mid(5)) + end,
                "image data that does not end");
        shown("image data after another chunk, the stream ended before",
              head + chunk("IDAT", stream) + text + chunk("IDAT", "xx") + end, head + chunk("IDAT", stream) + end);
        refused("an end whose checksum is wrong", pictureOf(2, 8, {}, {}, withWrongChecksum(end)),
                "a critical chunk (IEND) whose checksum is wrong");
        shown("an end holding data", pictureOf(2, 8, {}, {}, chunk("IEND", "abc")), rgb);
        refused("no end", pictureOf(2, 8, {}, {}, {}), "no end after the image data");
        refused("an end cut short", pictureOf(2, 8, {}, {}, end.left(6)), "no end after the image data");
        shown("a text whose checksum is wrong", pictureOf(2, 8, withWrongChecksum(text)), rgb);
    }
    void onlyCheckedPartsReachTheDecoder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, sameAs);
        QFETCH(QString, reason);
        const QString path = imgDir() + QStringLiteral("parts.png");
        QVERIFY(testsupport::RelocatedTree::write(path, bytes));
        LogCapture log;
        const QImage image = readPicture(QStringLiteral("parts.png"));
        if (sameAs.isNull()) {
            QVERIFY(image.isNull());
            const QStringList lines = log.lines().filter(QStringLiteral("Picture not shown, damaged"));
            QVERIFY2(lines.size() == 1 && lines.first().contains(reason), qPrintable(logOf(log.lines())));
            // Qt's reader alone refuses it too: the check refuses no more.
            QVERIFY(QImage::fromData(bytes, "png").isNull());
            QCOMPARE(isReadablePicture(path), false);
            return;
        }
        QVERIFY2(!image.isNull(), qPrintable(logOf(log.lines())));
        QVERIFY2(log.lines().isEmpty(), qPrintable(logOf(log.lines())));
        const QImage byQt = QImage::fromData(sameAs, "png");
        QVERIFY(!byQt.isNull());
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32), byQt.convertToFormat(QImage::Format_ARGB32));
        const PngCheck check = checkPng(bytes, kMaxPictureSide);
        QVERIFY2(isOfCheckedPartsAlone(check.bytes), qPrintable(chunkTypes(check.bytes).join(' ')));
        QCOMPARE(check.transparency, chunkTypes(check.bytes).contains(QStringLiteral("tRNS")));
    }

    // The image data inflates to the rows the header gives, no further: at
    // exactly its rows a PNG is read; a byte past them, or a stream that
    // does not end, is refused. The rows of an interlaced picture are
    // those of its seven passes.
    void imageDataInflatesToItsRowsAlone_data()
    {
        using namespace testsupport::hostile;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("read");
        const QByteArray rows(4 * 3 * (1 + 4 * 3), '\0'); // 12 rows of 4 RGB pixels
        QTest::newRow("exactly its rows") << assemble(header(4, 12, 8, 2), {}, zlibStream(rows)) << QSize(4, 12);
        QTest::newRow("a byte past its rows")
            << assemble(header(4, 12, 8, 2), {}, zlibStream(rows + '\0')) << QSize();
        QByteArray cut = zlibStream(rows);
        cut.chop(4 + 2); // its checksum and the final block's last bytes
        QTest::newRow("a stream that does not end") << assemble(header(4, 12, 8, 2), {}, cut) << QSize();
        // 8 x 8, 8-bit grey, interlaced: passes of 1x1, 1x1, 2x1, 2x2, 4x2,
        // 4x4, 8x4 pixels, a filter byte a row.
        const qint64 passes = 2 + 2 + 3 + 2 * 3 + 2 * 5 + 4 * 5 + 4 * 9;
        QCOMPARE(pngRows(QSize(8, 8), 8, 0, true).bytes, passes);
        QCOMPARE(pngRows(QSize(8, 8), 8, 0, true).count, 1 + 1 + 1 + 2 + 2 + 4 + 4);
        QTest::newRow("interlaced, exactly its passes")
            << assemble(header(8, 8, 8, 0, true), {}, zlibStream(QByteArray(passes, '\0'))) << QSize(8, 8);
        QTest::newRow("interlaced, a byte past its passes")
            << assemble(header(8, 8, 8, 0, true), {}, zlibStream(QByteArray(passes + 1, '\0'))) << QSize();
        QTest::newRow("a header the format does not have (RGB of 4 bits)")
            << assemble(header(4, 12, 4, 2), {}, zlibStream(rows)) << QSize();
        // The decoder gets the image data in pieces, each with its own
        // checksum: image data whose checksum is wrong stays refused (by
        // the check now, before the decoder decodes it).
        QByteArray noisy(64 * (1 + 64 * 3), '\0');
        QRandomGenerator noise(7);
        for (qsizetype i = 0; i < noisy.size(); ++i)
            noisy[i] = (i % (1 + 64 * 3)) == 0 ? '\0' : char(noise.bounded(256));
        const QByteArray sound = assemble(header(64, 64, 8, 2), {}, zlibStream(noisy));
        QTest::newRow("64 x 64 noise, image data in pieces") << sound << QSize(64, 64);
        QByteArray wrongChecksum = sound;
        const qsizetype dataChunk = sound.indexOf("IDAT") - 4;
        const quint32 length = qFromBigEndian<quint32>(sound.constData() + dataChunk);
        QVERIFY(length > 4096);
        wrongChecksum[dataChunk + 8 + length] = char(wrongChecksum[dataChunk + 8 + length] ^ 0x55);
        QTest::newRow("an image data chunk with a wrong checksum") << wrongChecksum << QSize();
    }
    void imageDataInflatesToItsRowsAlone()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, read);
        const QString path = imgDir() + QStringLiteral("rows.png");
        QVERIFY(testsupport::RelocatedTree::write(path, bytes));
        LogCapture log;
        const QImage image = readPicture(QStringLiteral("rows.png"));
        QCOMPARE(image.isNull() ? QSize() : image.size(), read);
        if (!read.isValid())
            QVERIFY2(log.lines().filter(QStringLiteral("Picture not shown, damaged")).size() == 1,
                     qPrintable(log.lines().join('\n')));
    }

    // Rows the decoder would fail on are refused by the check, before it:
    // a stream that ends before its rows, a row whose filter byte the
    // format does not have. The PNG library writes its own line to standard
    // error for each (past the log's bound), so none may reach it; Qt's
    // reader alone refuses each of them too. The five filters are read.
    void rowsTheDecoderWouldFailOnAreRefusedBeforeIt_data()
    {
        using namespace testsupport::hostile;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty: read
        const int rowBytes = 1 + 4 * 3;      // 4 RGB pixels and the filter byte
        QByteArray rows;
        for (int y = 0; y < 3; ++y)
            rows += char(y % 5) + QByteArray(rowBytes - 1, char(0x31 * (y + 1)));
        const QByteArray head = header(4, 3, 8, 2);
        const QString shortRows = QStringLiteral("image data ending before its rows");
        const QString badFilter = QStringLiteral("a row whose filter the format does not have");
        QTest::newRow("its rows") << assemble(head, {}, zlibStream(rows)) << QString();
        QByteArray everyFilter;
        for (int filter = 0; filter <= 4; ++filter)
            everyFilter += char(filter) + QByteArray(rowBytes - 1, char(0x17 * (filter + 1)));
        QTest::newRow("every filter") << assemble(header(4, 5, 8, 2), {}, zlibStream(everyFilter)) << QString();
        const QByteArray emptyStream("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
        QTest::newRow("no rows") << assemble(head, {}, emptyStream) << shortRows;
        QTest::newRow("two rows of three") << assemble(head, {}, zlibStream(rows.left(2 * rowBytes))) << shortRows;
        QTest::newRow("a row cut short") << assemble(head, {}, zlibStream(rows.left(3 * rowBytes - 1))) << shortRows;
        for (int row : {0, 2}) {
            for (int filter : {5, 255}) {
                QByteArray wrong = rows;
                wrong[row * rowBytes] = char(filter);
                QTest::addRow("row %d's filter %d", row, filter) << assemble(head, {}, zlibStream(wrong)) << badFilter;
            }
        }
        // 8 x 8 grey, interlaced: the last pass's last row (8 pixels).
        const qint64 passes = pngRows(QSize(8, 8), 8, 0, true).bytes;
        QByteArray interlaced(passes, '\0');
        QTest::newRow("interlaced, its passes") << assemble(header(8, 8, 8, 0, true), {}, zlibStream(interlaced))
                                                << QString();
        interlaced[passes - 9] = char(6);
        QTest::newRow("interlaced, the last pass's last row's filter 6")
            << assemble(header(8, 8, 8, 0, true), {}, zlibStream(interlaced)) << badFilter;
        QTest::newRow("interlaced, a pass short")
            << assemble(header(8, 8, 8, 0, true), {}, zlibStream(QByteArray(passes - 4 * 9, '\0'))) << shortRows;
    }
    void rowsTheDecoderWouldFailOnAreRefusedBeforeIt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const PngCheck check = checkPng(bytes, kMaxPictureSide);
        const QString path = imgDir() + QStringLiteral("filters.png");
        QVERIFY(testsupport::RelocatedTree::write(path, bytes));
        LogCapture log;
        StderrCapture direct;
        QVERIFY(direct.capturing());
        const QImage image = readPicture(QStringLiteral("filters.png"));
        const QString refusal = pictureRefusal(path);
        const QByteArray written = direct.written();
        QVERIFY2(written.isEmpty(), written.constData());
        if (reason.isEmpty()) {
            QCOMPARE(check.verdict, PngCheck::Verdict::Sound);
            QVERIFY2(!image.isNull() && refusal.isEmpty(), qPrintable(log.lines().join('\n')));
            QCOMPARE(image.convertToFormat(QImage::Format_ARGB32),
                     QImage::fromData(bytes, "png").convertToFormat(QImage::Format_ARGB32));
            return;
        }
        QCOMPARE(check.verdict, PngCheck::Verdict::Damaged);
        QVERIFY2(check.reason.startsWith(reason), qPrintable(check.reason));
        QVERIFY(image.isNull());
        QCOMPARE(refusal, QStringLiteral("damaged"));
        // Qt's reader alone refuses it too: the check refuses no more.
        StderrCapture byQtAlone;
        QVERIFY(QImage::fromData(bytes, "png").isNull());
    }

    // What writers make passes the check and reads as Qt alone reads it:
    // every colour type and depth, interlaced or not, deflated as zlib's
    // users do (its defaults, the best, stored, a quarter of its memory, a
    // flush after every row), the image data in one chunk or in chunks of
    // a byte.
    void writtenPicturesPassTheCheckAndReadTheSame()
    {
        QRandomGenerator random(20261215);
        const QString name = QStringLiteral("written.png");
        for (const ColourAndDepth &kind : kEveryColourAndDepth)
            for (const bool interlaced : {false, true})
                for (const QSize size : {QSize(1, 1), QSize(17, 13), QSize(33, 2), QSize(700, 3)})
                    for (const Writer &writer : kWriters) {
                        const QByteArray bytes =
                            writtenPng(size, kind.bitDepth, kind.colourType, interlaced, writer, random);
                        const QString what = QStringLiteral("colour type %1, %2 bits, %3, %4 x %5, %6")
                                                 .arg(kind.colourType)
                                                 .arg(kind.bitDepth)
                                                 .arg(interlaced ? "interlaced" : "not interlaced")
                                                 .arg(size.width())
                                                 .arg(size.height())
                                                 .arg(QLatin1String(writer.name));
                        const PngCheck check = checkPng(bytes, kMaxPictureSide);
                        QVERIFY2(check.verdict == PngCheck::Verdict::Sound, qPrintable(what + ": " + check.reason));
                        QVERIFY(testsupport::RelocatedTree::write(imgDir() + name, bytes));
                        const QImage read = readPicture(name);
                        const QImage byQtAlone = QImage::fromData(bytes, "png");
                        QVERIFY2(!byQtAlone.isNull() && !read.isNull(), qPrintable(what));
                        QVERIFY2(read.convertToFormat(QImage::Format_ARGB32)
                                     == byQtAlone.convertToFormat(QImage::Format_ARGB32),
                                 qPrintable(what));
                    }
    }

    // Each deflate block costs the inflater its code tables, whether it
    // gives bytes or none: image data in more blocks than its rows need is
    // refused, up to that bound it is read.
    void deflateBlocksAreBoundedByTheRows_data()
    {
        using namespace testsupport::hostile;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        const QSize size(17, 13);
        const QByteArray rows = (char(0) + QByteArray(size.width() * 4, '\0')).repeated(size.height());
        // The stream's blocks: the empty ones, an empty stored one, the
        // rows' one.
        const qint64 most = pngMaxDeflateBlocks(pngRows(size, 8, 6, false)) - 2;
        for (const EmptyBlock kind : {EmptyBlock::Smallest, EmptyBlock::EveryCode}) {
            const QByteArray what = kind == EmptyBlock::Smallest ? "the smallest" : "every code";
            QTest::newRow("empty blocks of " + what + ", the most the rows allow")
                << assemble(header(size.width(), size.height(), 8, 6), {}, afterEmptyBlocks(rows, most, kind)) << true;
            QTest::newRow("empty blocks of " + what + ", one more")
                << assemble(header(size.width(), size.height(), 8, 6), {}, afterEmptyBlocks(rows, most + 1, kind))
                << false;
        }
        QTest::newRow("4 MiB of empty blocks before rows of 1,024 x 768")
            << emptyBlocksPng(1024, 768, kMaxPictureBytes) << false;
    }
    void deflateBlocksAreBoundedByTheRows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        const QString path = imgDir() + QStringLiteral("blocks.png");
        QVERIFY(!QImage::fromData(bytes, "png").isNull()); // Qt alone reads it
        QVERIFY(testsupport::RelocatedTree::write(path, bytes));
        LogCapture log;
        QVERIFY2(!readPicture(QStringLiteral("blocks.png")).isNull() == read, qPrintable(log.lines().join('\n')));
        if (!read) {
            const QStringList lines = log.lines().filter(QStringLiteral("Picture not shown, damaged"));
            QVERIFY2(lines.size() == 1 && lines.first().contains(QStringLiteral("deflate blocks its rows need")),
                     qPrintable(log.lines().join('\n')));
        }
        QCOMPARE(isReadablePicture(path), read);
    }

    // A picture larger than the screen is read shrunk; Qt's reader shrinks
    // the rows of an RGB, grey and alpha or RGBA picture of 8 bits as it
    // reads them, and makes every other one whole first, within its
    // allocation limit of 6 MiB: as 64-bit RGBA (8 bytes a pixel) at 16
    // bits with colour, alpha or a transparency, at 4 bytes else. Every
    // colour type, depth, transparency and interlacing: at the most rows
    // made whole within the limit it is read, and Qt's reader alone reads
    // it; a row more, it is refused before any decoding, the log naming
    // its depth and size, and Qt's reader alone refuses it too.
    void picturesMadeWholeAreReadWithinTheLimit_data()
    {
        using namespace testsupport::hostile;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("named"); // in the refusal's log line
        QTest::addColumn<QString>("refusal"); // the import's
        const auto made = [](QSize size, int bitDepth, int colourType, bool transparency, bool interlaced) {
            qint64 rowBytes = pngRows(size, bitDepth, colourType, interlaced).bytes;
            QByteArray before;
            if (colourType == 3)
                before = chunk("PLTE", QByteArray(3 << bitDepth, '\x40'));
            if (transparency)
                before += chunk("tRNS", QByteArray(colourType == 0 ? 2 : colourType == 2 ? 6 : 1, '\0'));
            return assemble(header(size.width(), size.height(), bitDepth, colourType, interlaced), before,
                            zlibStream(QByteArray(rowBytes, '\0')));
        };
        // What Qt's reader makes of each, a picture wider than the screen.
        const auto bytesAPixelMadeWhole = [](int colourType, int bitDepth, bool transparency, bool interlaced) {
            if (bitDepth == 8 && !interlaced && (colourType == 2 || colourType == 4 || colourType == 6))
                return 0; // shrunk as read
            return bitDepth == 16 && (colourType != 0 || transparency) ? 8 : 4;
        };
        constexpr qint64 kLimit = 6 * 1024 * 1024;
        constexpr int kWidth = kMaxPictureSide;
        for (const ColourAndDepth &kind : kEveryColourAndDepth)
            for (const bool transparency : {false, true})
                for (const bool interlaced : {false, true}) {
                    if (transparency && (kind.colourType == 4 || kind.colourType == 6))
                        continue;
                    const QByteArray name = QStringLiteral("colour type %1, %2 bits%3%4")
                                                .arg(kind.colourType)
                                                .arg(kind.bitDepth)
                                                .arg(transparency ? ", a transparency" : "")
                                                .arg(interlaced ? ", interlaced" : "")
                                                .toLatin1();
                    const int bytes = bytesAPixelMadeWhole(kind.colourType, kind.bitDepth, transparency, interlaced);
                    if (bytes == 0) {
                        QTest::newRow(name + ", the largest, shrunk as read")
                            << made(QSize(kWidth, kMaxPictureSide), kind.bitDepth, kind.colourType, transparency,
                                    interlaced)
                            << true << QString() << QString();
                        continue;
                    }
                    const int height = int(kLimit / (qint64(kWidth) * bytes));
                    QTest::newRow(name + ", the most rows made whole within the limit")
                        << made(QSize(kWidth, height), kind.bitDepth, kind.colourType, transparency, interlaced)
                        << true << QString() << QString();
                    QTest::newRow(name + ", a row more")
                        << made(QSize(kWidth, height + 1), kind.bitDepth, kind.colourType, transparency, interlaced)
                        << false << QStringLiteral("%1 x %2 pixels").arg(kWidth).arg(height + 1)
                        << QStringLiteral("%1x%2 %3-bit%4 > 6 MiB")
                               .arg(kWidth)
                               .arg(height + 1)
                               .arg(kind.bitDepth)
                               .arg(interlaced ? " interlaced" : "");
                }
        QTest::newRow("RGBA, 16 bits, a pixel wider than the screen")
            << made(QSize(1025, 768), 16, 6, false, false) << false
            << QStringLiteral("1025 x 768 pixels, RGB and alpha at 16 bits") << QStringLiteral("1025x768 16-bit > 6 MiB");
        QTest::newRow("RGB, 16 bits, 1,920 x 1,080")
            << made(QSize(1920, 1080), 16, 2, false, false) << false
            << QStringLiteral("1920 x 1080 pixels, RGB at 16 bits") << QStringLiteral("1920x1080 16-bit > 6 MiB");
        // Counted at 4 bytes a pixel, it passed to Qt's reader, which
        // refused it over its limit: "damaged".
        QTest::newRow("grey, 16 bits, a transparency, 1,100 x 900")
            << made(QSize(1100, 900), 16, 0, true, false) << false
            << QStringLiteral("1100 x 900 pixels, grey with a transparency at 16 bits, larger than the screen: made "
                              "whole before it is shrunk, 7.6 MiB")
            << QStringLiteral("1100x900 16-bit > 6 MiB");
        QTest::newRow("grey and alpha, 16 bits, 1,100 x 900")
            << made(QSize(1100, 900), 16, 4, false, false) << false
            << QStringLiteral("1100 x 900 pixels, grey and alpha at 16 bits") << QStringLiteral("1100x900 16-bit > 6 MiB");
        QTest::newRow("grey, 16 bits, 1,100 x 900") << made(QSize(1100, 900), 16, 0, false, false) << true << QString()
                                                   << QString();
    }
    void picturesMadeWholeAreReadWithinTheLimit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        QFETCH(QString, named);
        QFETCH(QString, refusal);
        const QString path = imgDir() + QStringLiteral("whole.png");
        QVERIFY(testsupport::RelocatedTree::write(path, bytes));
        LogCapture log;
        const QImage image = readPicture(QStringLiteral("whole.png"));
        QVERIFY2(!image.isNull() == read, qPrintable(logOf(log.lines())));
        QCOMPARE(pictureRefusal(path), refusal);
        // Qt's reader alone, under the same limit (set by the first read),
        // reads it or refuses it as the reader does.
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader qtAlone(&buffer, "png");
        qtAlone.setScaledSize(qtAlone.size().scaled(kShownSize, Qt::KeepAspectRatio));
        QCOMPARE(!qtAlone.read().isNull(), read);
        if (read) {
            QVERIFY(image.width() <= kShownSize.width() && image.height() <= kShownSize.height());
            return;
        }
        const QStringList lines = log.lines().filter(QStringLiteral("Picture not shown, too large to shrink"));
        QVERIFY2(lines.size() == 2 && lines.first().contains(path) && lines.first().contains(named)
                     && lines.first().contains(QStringLiteral("over the 6 MiB")),
                 qPrintable(logOf(log.lines())));
    }

    void whatIsNoRegularFileGivesNoPicture_data() { testsupport::planted::addKindRows(); }
    void whatIsNoRegularFileGivesNoPicture()
    {
        QFETCH(int, kind);
        const QString path = imgDir() + QStringLiteral("lock.png");
        const QString good = root.filePath(QStringLiteral("elsewhere.png"));
        QVERIFY(testsupport::planted::plant(Kind(kind), path, good));
        QVERIFY(testsupport::RelocatedTree::write(good, png(8, 8)));
        QImage image;
        QString inMemory;
        QVERIFY2(testsupport::planted::endsWithin(
                     kHangGuardMs,
                     [&] {
                         image = readPicture(QStringLiteral("lock.png"));
                         inMemory = pictureInMemory(QStringLiteral("lock.png"));
                     },
                     [&] { testsupport::planted::unblockPipe(path); }),
                 "the picture's open waited on what stands at its name");
        QVERIFY(image.isNull());
        QVERIFY(QImage(inMemory).isNull());
    }

    // The check looks for the stop at every step of its inflation (a
    // deflate block, 64 KiB of rows) and ends at the first one after it
    // came, whatever the file: the worst one of the most blocks among them.
    void theCheckEndsAtTheStepTheStopComesIn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("steps");
        const QByteArray mostBlocks = testsupport::hostile::worstPngOfMostBlocks();
        const QByteArray worst = testsupport::hostile::worstPng(kMaxPictureSide, kMaxPictureBytes);
        for (const int steps : {0, 1, 100})
            QTest::addRow("the worst PNG, stop after %d steps", steps) << worst << steps;
        for (const int steps : {0, 1, 100, 5000})
            QTest::addRow("the worst PNG of the most blocks, stop after %d steps", steps) << mostBlocks << steps;
    }
    void theCheckEndsAtTheStepTheStopComesIn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, steps);
        QCOMPARE(checkPng(bytes, kMaxPictureSide).verdict, PngCheck::Verdict::Sound);
        stepsBeforeStop = steps;
        stopAskedCount = 0;
        const PngCheck check = checkPng(bytes, kMaxPictureSide, stopAfterSomeSteps);
        QCOMPARE(check.verdict, PngCheck::Verdict::Cut);
        QCOMPARE(stopAskedCount, steps + 1);
        QVERIFY(check.bytes.isEmpty());
    }

    // The copy in memory follows the file: a new picture replaces it, a
    // picture gone takes it away.
    void theCopyInMemoryFollowsTheFile()
    {
        const QString path = imgDir() + QStringLiteral("green.png");
        QVERIFY(testsupport::RelocatedTree::write(path, png(8, 8, Qt::green)));
        const QString inMemory = pictureInMemory(QStringLiteral("green.png"));
        QCOMPARE(QImage(inMemory).pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(pictureInMemory(QStringLiteral("green.png")), inMemory);

        QVERIFY(testsupport::RelocatedTree::write(path, png(6, 6, Qt::red)));
        QCOMPARE(pictureInMemory(QStringLiteral("green.png")), inMemory);
        QCOMPARE(QImage(inMemory).pixelColor(0, 0), QColor(Qt::red));

        QVERIFY(QFile::remove(path));
        pictureInMemory(QStringLiteral("green.png"));
        QVERIFY(QImage(inMemory).isNull());
    }

    // The copy at a drawn size is read (or refused) once for the run, as
    // every picture shown: the MVB lists set their sheet each time they
    // open, and each time a screen-size tick was read, checked and decoded
    // again on the GUI thread, and a refused one logged again. A picture
    // replaced on disk shows from the next start.
    void theCopyAtItsDrawnSizeIsReadOnceForTheRun()
    {
        constexpr QSize kBox(27, 27);
        const QString damaged = imgDir() + QStringLiteral("damaged-tick.png");
        QVERIFY(testsupport::RelocatedTree::write(damaged, QByteArray("not a picture")));
        LogCapture log;
        QString refused;
        for (int opened = 0; opened < 3; ++opened)
            refused = pictureInMemory(QStringLiteral("damaged-tick.png"), kBox);
        QCOMPARE(log.lines().filter(QStringLiteral("Picture not shown")).size(), 1);
        QVERIFY(QImage(refused).isNull());

        const QString path = imgDir() + QStringLiteral("drawn-tick.png");
        QVERIFY(testsupport::RelocatedTree::write(path, png(8, 8, Qt::green)));
        const QString kept = pictureInMemory(QStringLiteral("drawn-tick.png"), kBox);
        QCOMPARE(QImage(kept).pixelColor(0, 0), QColor(Qt::green));
        QVERIFY(testsupport::RelocatedTree::write(path, png(8, 8, Qt::red)));
        QCOMPARE(pictureInMemory(QStringLiteral("drawn-tick.png"), kBox), kept);
        QCOMPARE(QImage(kept).pixelColor(0, 0), QColor(Qt::green));
    }

    // Once the program's stop signal has come, a read gives no picture and
    // no verdict on the file: nothing is logged as refused, the import's
    // check names the stop, and the copy in memory stays what it was. The
    // last case here: a stop signal, once come, stays come.
    void aReadTheStopCutsGivesNoVerdict()
    {
        const QString path = imgDir() + QStringLiteral("kept.png");
        const QString damaged = imgDir() + QStringLiteral("damaged.png");
        QVERIFY(testsupport::RelocatedTree::write(path, png(8, 8, Qt::green)));
        QVERIFY(testsupport::RelocatedTree::write(damaged, QByteArray("\x89PNG\r\n\x1a\nnot a picture")));
        const QString inMemory = pictureInMemory(QStringLiteral("kept.png"));
        QCOMPARE(QImage(inMemory).pixelColor(0, 0), QColor(Qt::green));

        int served = 0;
        const StopSignals stopSignals([&](int) { ++served; });
        QVERIFY(stopSignals.isInstalled());
        StopSignals::orderlyFromNow();
        QVERIFY(::raise(SIGTERM) == 0);
        QVERIFY(StopSignals::arrived());
        QTRY_COMPARE(served, 1);

        LogCapture log;
        QVERIFY(readPicture(QStringLiteral("kept.png")).isNull());
        QVERIFY(readPicture(QStringLiteral("damaged.png")).isNull());
        QCOMPARE(pictureRefusal(damaged), QStringLiteral("read cut short by the stop"));
        QVERIFY(pictureVerdict(damaged).cut);
        QCOMPARE(pictureInMemory(QStringLiteral("kept.png")), inMemory);
        QCOMPARE(QImage(inMemory).pixelColor(0, 0), QColor(Qt::green));
        QVERIFY2(log.lines().filter(QStringLiteral("Picture not shown")).isEmpty(), qPrintable(log.lines().join('\n')));
    }
};

QTEST_MAIN(PictureFileTest)
#include "test_picture_file.moc"
