// The image data reaches the decoder in pieces of 256 bytes, however the
// file parts it: the decoder reads a chunk's frame, data and checksum
// through the device for each chunk it gets, so a file that parts its
// rows' data into chunks of one byte (313,000 of them in 4 MiB) costs the
// decoder that work for every byte, more than the worst picture the
// pictures' budget counts. What it gets is its data's bytes in as few
// pieces as 256 bytes a piece make (bench_pictures times the read of the
// file of the most chunks beside the budget's worst).
#include "platform/paths.h"
#include "platform/picture_file.h"
#include "platform/png_check.h"
#include "support/hostile_pictures.h"
#include "support/relocated_tree.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace platform;
using namespace testsupport::hostile;

namespace {

// The image data chunks of `png` and the bytes they hold.
struct ImageData {
    qint64 chunks = 0;
    qint64 bytes = 0;
};

ImageData imageDataOf(const QByteArray &png)
{
    ImageData data;
    for (qsizetype at = 8; png.size() - at >= 12;) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT") {
            ++data.chunks;
            data.bytes += length;
        }
        at += 12 + qsizetype(length);
    }
    return data;
}

constexpr qint64 kPieceBytes = 256;

} // namespace

class PictureDataPiecesTest : public QObject {
    Q_OBJECT
    QTemporaryDir root;

private slots:
    void init()
    {
        setRootOverride(root.path());
        QVERIFY(QDir().mkpath(imgDir()));
    }
    void cleanupTestCase() { setRootOverride(QString()); }

    void theDecoderGetsTheDataInFewPieces_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("shown");
        // 36 noisy rows: the file at its 4 MiB in chunks of a byte.
        const QByteArray mostChunks = partedPng(kMaxPictureSide, kMaxPictureSide, 6, 36, 1, 0);
        QTest::newRow("2,048 x 2,048 RGBA, the rows' data in chunks of one byte, 4 MiB")
            << mostChunks << QSize(768, 768);
        QTest::newRow("1,024 x 768 RGB, in chunks of three bytes, an empty chunk after each")
            << partedPng(1024, 768, 2, 100, 3, 1) << QSize(1024, 768);
    }
    void theDecoderGetsTheDataInFewPieces()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shown);
        QVERIFY2(bytes.size() <= kMaxPictureBytes, qPrintable(QString::number(bytes.size())));
        const PngCheck check = checkPng(bytes, kMaxPictureSide);
        QCOMPARE(check.verdict, PngCheck::Verdict::Sound);
        const ImageData file = imageDataOf(bytes);
        const ImageData decoded = imageDataOf(check.bytes);
        QCOMPARE(decoded.bytes, file.bytes);
        const qint64 fewest = (file.bytes + kPieceBytes - 1) / kPieceBytes;
        QVERIFY2(decoded.chunks <= fewest,
                 qPrintable(QStringLiteral("%1 bytes of image data reach the decoder in %2 chunks; %3 pieces of 256 "
                                           "bytes hold them")
                                .arg(decoded.bytes)
                                .arg(decoded.chunks)
                                .arg(fewest)));
        QVERIFY(testsupport::RelocatedTree::write(imgDir() + QStringLiteral("parted.png"), bytes));
        QCOMPARE(readPicture(QStringLiteral("parted.png")).size(), shown);
    }
};

QTEST_MAIN(PictureDataPiecesTest)
#include "test_picture_data_pieces.moc"
