// A grey or RGB picture whose transparency is a key colour shows as its
// file says: a pixel is clear when every sample of it is the key's, all 16
// bits of a sample at 16 bits (a pixel that matches the key in its high
// bytes alone is not clear), and shows its colour else. The pictures are
// written here sample by sample, so that what the file says is known apart
// from any reader; the picture shown, and the copy in memory a style sheet
// reads, are compared with it pixel by pixel.
#include "platform/paths.h"
#include "platform/picture_file.h"
#include "support/hostile_pictures.h"
#include "support/log_capture.h"
#include "support/relocated_tree.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <array>

using namespace platform;
using namespace testsupport::hostile;

namespace {

using Samples = std::array<quint16, 3>; // grey uses the first

struct KeyedKind {
    int colourType = 2; // 0 grey, 2 RGB
    int bitDepth = 16;
    Samples key{};
    QSize size;
    bool interlaced = false;
    int block = 1; // pixels on a side of one colour
};

int channelsOf(const KeyedKind &kind) { return kind.colourType == 2 ? 3 : 1; }

// A picture's samples and what its file says each pixel is.
class KeyedPicture {
public:
    explicit KeyedPicture(const KeyedKind &kind) : kind_(kind)
    {
        QRandomGenerator random(quint32(kind.colourType * 100 + kind.bitDepth));
        const int top = (1 << kind.bitDepth) - 1;
        const int blocksAcross = (kind.size.width() + kind.block - 1) / kind.block;
        const int blocksDown = (kind.size.height() + kind.block - 1) / kind.block;
        // A key out of the depth's range matches no pixel: the pixels
        // are made of the bits the depth holds.
        Samples inRange = kind.key;
        for (quint16 &sample : inRange)
            sample &= quint16(top);
        QList<Samples> blocks;
        for (int b = 0; b < blocksAcross * blocksDown; ++b) {
            Samples samples = inRange;
            const int channel = b / 4 % channelsOf(kind);
            switch (b % 4) {
            case 0: break; // the key itself
            case 1: // the key's high bytes, other low bytes (one step off below 16 bits)
                for (int c = 0; c < channelsOf(kind); ++c)
                    samples[c] = kind.bitDepth == 16 ? quint16((inRange[c] & 0xff00) | ((inRange[c] + 1 + c) & 0xff))
                                                     : quint16((inRange[c] + 1) % (top + 1));
                break;
            case 2: // one sample off by one, the others the key's
                samples[channel] = quint16((inRange[channel] + 1) % (top + 1));
                break;
            default:
                for (int c = 0; c < channelsOf(kind); ++c)
                    samples[c] = quint16(random.bounded(top + 1));
            }
            blocks << samples;
        }
        for (int y = 0; y < kind.size.height(); ++y)
            for (int x = 0; x < kind.size.width(); ++x)
                pixels_ << blocks[(y / kind.block) * blocksAcross + x / kind.block];
    }

    const Samples &at(int x, int y) const { return pixels_[y * kind_.size.width() + x]; }

    // The same pixels, `key` the file's key.
    KeyedPicture withKey(const Samples &key) const
    {
        KeyedPicture rekeyed = *this;
        rekeyed.kind_.key = key;
        return rekeyed;
    }

    bool clearAt(int x, int y) const
    {
        for (int c = 0; c < channelsOf(kind_); ++c)
            if (at(x, y)[c] != kind_.key[c])
                return false;
        return true;
    }

    // The colour at 8 bits a channel.
    QColor colourAt(int x, int y) const
    {
        const int top = (1 << kind_.bitDepth) - 1;
        const auto eight = [top](quint16 sample) { return (int(sample) * 255 + top / 2) / top; };
        const Samples &s = at(x, y);
        return kind_.colourType == 2 ? QColor(eight(s[0]), eight(s[1]), eight(s[2]))
                                     : QColor(eight(s[0]), eight(s[0]), eight(s[0]));
    }

    QByteArray png() const
    {
        QByteArray rows;
        const int width = kind_.size.width();
        const int height = kind_.size.height();
        const auto addRows = [&](int x0, int dx, int y0, int dy) {
            for (int y = y0; y < height; y += dy) {
                if (x0 >= width)
                    return;
                rows += '\0';
                quint32 bits = 0;
                int held = 0;
                for (int x = x0; x < width; x += dx)
                    for (int c = 0; c < channelsOf(kind_); ++c) {
                        bits = (bits << kind_.bitDepth) | at(x, y)[c];
                        held += kind_.bitDepth;
                        for (; held >= 8; held -= 8)
                            rows += char((bits >> (held - 8)) & 0xff);
                    }
                if (held > 0)
                    rows += char((bits << (8 - held)) & 0xff);
            }
        };
        if (kind_.interlaced) {
            for (const auto &[x0, dx, y0, dy] : {std::array<int, 4>{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8},
                                                 {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}})
                addRows(x0, dx, y0, dy);
        } else {
            addRows(0, 1, 0, 1);
        }
        QByteArray key;
        for (int c = 0; c < channelsOf(kind_); ++c)
            key += bigEndian16(kind_.key[c]);
        return assemble(header(width, height, kind_.bitDepth, kind_.colourType, kind_.interlaced), chunk("tRNS", key),
                        zlibStream(rows));
    }

    // How `shown` differs from what the file says: the count of pixels
    // wrong and the first few. A picture shrunk to `shown`'s size is
    // compared where its pixel comes from a part of one colour (the
    // shrinking blends at most the pixels next to one).
    QString differencesFrom(const QImage &shown) const
    {
        if (shown.isNull())
            return QStringLiteral("no picture");
        const QSize size = kind_.size;
        const bool shrunk = shown.size() != size;
        int wrong = 0;
        QStringList first;
        for (int sy = 0; sy < shown.height(); ++sy)
            for (int sx = 0; sx < shown.width(); ++sx) {
                const int x = int((sx + 0.5) * size.width() / shown.width());
                const int y = int((sy + 0.5) * size.height() / shown.height());
                if (shrunk && !isOfOneColourAround(x, y))
                    continue;
                const QColor got = shown.pixelColor(sx, sy);
                const bool clear = clearAt(x, y);
                const QColor want = colourAt(x, y);
                const bool right = clear ? got.alpha() == 0
                                         : got.alpha() == 255 && qAbs(got.red() - want.red()) <= 1
                                               && qAbs(got.green() - want.green()) <= 1
                                               && qAbs(got.blue() - want.blue()) <= 1;
                if (right)
                    continue;
                if (++wrong <= 4)
                    first << QStringLiteral("(%1,%2) %3 shown as %4")
                                 .arg(sx)
                                 .arg(sy)
                                 .arg(clear ? QStringLiteral("clear") : want.name())
                                 .arg(got.name(QColor::HexArgb));
            }
        return wrong == 0 ? QString() : QStringLiteral("%1 pixels wrong: %2").arg(wrong).arg(first.join("; "));
    }

private:
    bool isOfOneColourAround(int x, int y) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = qBound(0, x + dx, kind_.size.width() - 1);
                const int ny = qBound(0, y + dy, kind_.size.height() - 1);
                if (at(nx, ny) != at(x, y))
                    return false;
            }
        return true;
    }

    KeyedKind kind_;
    QList<Samples> pixels_;
};

KeyedKind kindOf(int colourType, int bitDepth, Samples key, QSize size = QSize(37, 11), bool interlaced = false,
                 int block = 1)
{
    return {colourType, bitDepth, key, size, interlaced, block};
}

} // namespace

Q_DECLARE_METATYPE(KeyedKind)

class PictureColourKeyTest : public QObject {
    Q_OBJECT
    QTemporaryDir root;

private slots:
    void init()
    {
        setRootOverride(root.path());
        QVERIFY(QDir().mkpath(imgDir()));
    }
    void cleanupTestCase() { setRootOverride(QString()); }

    // The picture shown and the copy in memory, for a key at every depth
    // of grey and RGB, interlaced or not, white and another colour; one
    // larger than the screen is shrunk after its key is applied.
    void theKeyIsClearAsTheFileSays_data()
    {
        QTest::addColumn<KeyedKind>("kind");
        const Samples white16{0xffff, 0xffff, 0xffff};
        const Samples colour16{0x80ff, 0x1234, 0xfe01};
        QTest::newRow("RGB, 16 bits, white") << kindOf(2, 16, white16);
        QTest::newRow("RGB, 16 bits, a colour") << kindOf(2, 16, colour16);
        QTest::newRow("RGB, 16 bits, white, interlaced") << kindOf(2, 16, white16, QSize(37, 11), true);
        QTest::newRow("RGB, 16 bits, white, larger than the screen")
            << kindOf(2, 16, white16, QSize(1100, 700), false, 16);
        QTest::newRow("grey, 16 bits, white") << kindOf(0, 16, white16);
        QTest::newRow("grey, 16 bits, a grey") << kindOf(0, 16, colour16);
        QTest::newRow("grey, 16 bits, white, interlaced") << kindOf(0, 16, white16, QSize(37, 11), true);
        QTest::newRow("RGB, 8 bits, white") << kindOf(2, 8, {0xff, 0xff, 0xff});
        QTest::newRow("RGB, 8 bits, a colour, interlaced") << kindOf(2, 8, {0x80, 0x12, 0xfe}, QSize(37, 11), true);
        QTest::newRow("grey, 8 bits, a grey") << kindOf(0, 8, {0x7f, 0, 0});
        QTest::newRow("grey, 2 bits, white") << kindOf(0, 2, {3, 0, 0});
        // A sample the depth cannot hold: no pixel is of the key.
        QTest::newRow("RGB, 8 bits, a key out of range, white in its low bytes") << kindOf(2, 8, {0x1ff, 0xff, 0xff});
        QTest::newRow("grey, 8 bits, a key out of range") << kindOf(0, 8, {0x17f, 0, 0});
        QTest::newRow("grey, 2 bits, a key out of range") << kindOf(0, 2, {7, 0, 0});
    }
    void theKeyIsClearAsTheFileSays()
    {
        QFETCH(KeyedKind, kind);
        const KeyedPicture picture(kind);
        const QString name = QStringLiteral("keyed.png");
        QVERIFY(testsupport::RelocatedTree::write(imgDir() + name, picture.png()));
        LogCapture log;
        const QImage shown = readPicture(name);
        const QString differences = picture.differencesFrom(shown);
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
        // What a style sheet's url() shows: Qt's reader on the copy in memory.
        const QImage inMemory(pictureInMemory(name));
        const QString memoryDifferences = picture.differencesFrom(inMemory);
        QVERIFY2(memoryDifferences.isEmpty(), qPrintable(memoryDifferences));
    }

    // The copy in memory follows the key: a file whose pixels stay and
    // whose key changes is a new picture.
    void theCopyInMemoryFollowsTheKey()
    {
        const QString name = QStringLiteral("rekeyed.png");
        const KeyedPicture white(kindOf(2, 16, {0xffff, 0xffff, 0xffff}));
        QVERIFY(testsupport::RelocatedTree::write(imgDir() + name, white.png()));
        const QString inMemory = pictureInMemory(name);
        QCOMPARE(white.differencesFrom(QImage(inMemory)), QString());

        // The key now the colour of the pixels that matched white in
        // their high bytes alone.
        const KeyedPicture nearWhite = white.withKey(white.at(1, 0));
        QVERIFY(testsupport::RelocatedTree::write(imgDir() + name, nearWhite.png()));
        QCOMPARE(pictureInMemory(name), inMemory);
        QCOMPARE(nearWhite.differencesFrom(QImage(inMemory)), QString());
    }
};

QTEST_MAIN(PictureColourKeyTest)
#include "test_picture_colour_key.moc"
