// Pictures of the image folder read through the program's own opening:
// within their bounds they are read; over a bound (bytes, or a side as the
// file's header gives it), no PNG, image data inflating past its rows,
// damaged, not plainly named, or something other than a regular file at
// the name (a pipe, a link, a folder) they give a null picture at once. The copy in memory for style sheets follows the
// file and is never a path of the tree.
#include "platform/paths.h"
#include "platform/picture_file.h"
#include "platform/png_check.h"
#include "support/hostile_pictures.h"
#include "support/log_capture.h"
#include "support/picture_bytes.h"
#include "support/planted_files.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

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
    // the transparency: no compressed one, no table to parse.
    void hostilePicturesAreRefusedOrReadWithoutExcess_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shown");
        for (const testsupport::hostile::Picture &picture : testsupport::hostile::hostilePictures())
            QTest::newRow(picture.name) << picture.bytes << picture.shown;
        QTest::newRow("the worst PNG at every bound")
            << testsupport::hostile::worstPng(kMaxPictureSide, kMaxPictureBytes) << true;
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
        QVERIFY2(image.isNull() != shown, qPrintable(log.lines().join('\n')));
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
            QCOMPARE(QImage::fromData(decoded, "png").size(), image.size());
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
        QCOMPARE(pngRowBytes(QSize(8, 8), 8, 0, true), passes);
        QTest::newRow("interlaced, exactly its passes")
            << assemble(header(8, 8, 8, 0, true), {}, zlibStream(QByteArray(passes, '\0'))) << QSize(8, 8);
        QTest::newRow("interlaced, a byte past its passes")
            << assemble(header(8, 8, 8, 0, true), {}, zlibStream(QByteArray(passes + 1, '\0'))) << QSize();
        QTest::newRow("a header the format does not have (RGB of 4 bits)")
            << assemble(header(4, 12, 4, 2), {}, zlibStream(rows)) << QSize();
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
};

QTEST_MAIN(PictureFileTest)
#include "test_picture_file.moc"
