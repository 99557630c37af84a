// The picture cache and its setters keep what all pictures take bounded: the
// cache stays within its byte budget, letting the least recently used go and
// reading it again when asked; a widget keeps no more of a picture than it
// shows (a label the part its box shows, a button's icon the picture shrunk
// to the icon's size) and shows exactly what it showed with the whole
// picture; and a setter asked for what the widget shows already reads
// nothing, whatever the cache let go.
#include "platform/paths.h"
#include "platform/picture_file.h"
#include "shell/pictures.h"
#include "support/picture_bytes.h"
#include "support/relocated_tree.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::png;

namespace {

// A picture whose every part differs from every other: where a label or
// an icon takes its pixels from shows in what it draws.
QByteArray pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * 7 + y * 13) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool plant(const QString &name, const QByteArray &bytes)
{
    return testsupport::RelocatedTree::write(platform::imgDir() + name, bytes);
}

qint64 bytesOf(const QPixmap &pixmap) { return qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8; }

} // namespace

class PictureCacheTest : public QObject {
    Q_OBJECT
    QTemporaryDir root;

private slots:
    void init()
    {
        platform::setRootOverride(root.path());
        QVERIFY(QDir().mkpath(platform::imgDir()));
        pictures().clear();
    }
    void cleanupTestCase()
    {
        pictures().clear();
        platform::setRootOverride(QString());
    }

    void aLabelKeepsThePartItShows_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QSize>("picture");
        const int plain = int(Qt::AlignLeft | Qt::AlignVCenter); // a label's own
        QTest::newRow("fits: the picture itself") << QSize(48, 48) << plain << QSize(32, 32);
        QTest::newRow("larger, the label's own alignment") << QSize(48, 40) << plain << QSize(300, 200);
        QTest::newRow("larger, centred") << QSize(48, 40) << int(Qt::AlignCenter) << QSize(300, 200);
        QTest::newRow("larger, bottom right") << QSize(48, 40) << int(Qt::AlignRight | Qt::AlignBottom)
                                              << QSize(300, 200);
        QTest::newRow("larger, but small: kept whole") << QSize(48, 40) << int(Qt::AlignCenter) << QSize(100, 100);
        QTest::newRow("wider only, centred") << QSize(64, 64) << int(Qt::AlignCenter) << QSize(1000, 40);
        QTest::newRow("higher only") << QSize(64, 64) << plain << QSize(40, 700);
        QTest::newRow("larger than the screen, centred") << QSize(200, 100) << int(Qt::AlignCenter)
                                                         << QSize(2048, 2048);
    }
    void aLabelKeepsThePartItShows()
    {
        QFETCH(QSize, box);
        QFETCH(int, alignment);
        QFETCH(QSize, picture);
        QVERIFY(plant(QStringLiteral("p.png"), pattern(picture.width(), picture.height())));
        const QPixmap whole = pictures().picture(QStringLiteral("p.png"));
        QVERIFY(!whole.isNull());
        QLabel withWhole;
        QLabel shown;
        for (QLabel *label : {&withWhole, &shown}) {
            label->resize(box);
            label->setAlignment(Qt::Alignment(alignment));
        }
        withWhole.setPixmap(whole);
        show::picture(&shown, QStringLiteral("p.png"));

        QCOMPARE(shown.grab().toImage(), withWhole.grab().toImage());
        // No more than the box shows; the picture itself when it fits.
        const QPixmap kept = shown.pixmap();
        if (bytesOf(whole) <= kWholePictureBytes || whole.size().boundedTo(box) == whole.size())
            QCOMPARE(kept.cacheKey(), whole.cacheKey());
        else
            QCOMPARE(kept.size(), whole.size().boundedTo(box));
    }

    void anIconKeepsThePictureAtItsSize_data()
    {
        QTest::addColumn<QSize>("iconSize");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("smaller: the picture itself") << QSize(48, 48) << QSize(32, 32);
        QTest::newRow("larger") << QSize(37, 37) << QSize(300, 300);
        QTest::newRow("larger, another aspect ratio") << QSize(91, 31) << QSize(400, 300);
        QTest::newRow("larger than the screen") << QSize(145, 50) << QSize(2048, 1024);
    }
    void anIconKeepsThePictureAtItsSize()
    {
        QFETCH(QSize, iconSize);
        QFETCH(QSize, picture);
        QVERIFY(plant(QStringLiteral("i.png"), pattern(picture.width(), picture.height())));
        QPushButton withWhole;
        QPushButton shown;
        for (QPushButton *button : {&withWhole, &shown})
            button->resize(iconSize + QSize(20, 20));
        withWhole.setIcon(QIcon(pictures().picture(QStringLiteral("i.png"))));
        withWhole.setIconSize(iconSize);
        show::icon(&shown, QStringLiteral("i.png"), iconSize);

        QCOMPARE(shown.iconSize(), iconSize);
        QCOMPARE(shown.grab().toImage(), withWhole.grab().toImage());
        // The picture at the size it is drawn, no larger.
        const QSize whole = pictures().picture(QStringLiteral("i.png")).size();
        const QSize drawn = whole.boundedTo(iconSize) == whole ? whole : whole.scaled(iconSize, Qt::KeepAspectRatio);
        QCOMPARE(shown.icon().availableSizes(), QList<QSize>{drawn});
    }

    // Pictures larger than the budget allows together: the cache holds no
    // more than its budget at any time, the least recently used goes, and
    // one gone is read again (its file's new content shows that).
    void theCacheStaysWithinItsBudget()
    {
        constexpr int kPictures = 8;
        for (int i = 0; i < kPictures; ++i)
            QVERIFY(plant(QStringLiteral("big%1.png").arg(i), png(1024, 768, Qt::green)));
        PictureCache cache;
        for (int i = 0; i < kPictures; ++i) {
            QVERIFY(!cache.picture(QStringLiteral("big%1.png").arg(i)).isNull());
            QVERIFY(!cache.scaled(QStringLiteral("big%1.png").arg(i), QSize(45, 42)).isNull());
            QVERIFY(!cache.icon(QStringLiteral("big%1.png").arg(i), QSize(37, 37)).isNull());
            QVERIFY2(cache.bytes() <= kPictureCacheBytes, qPrintable(QString::number(cache.bytes())));
        }
        // The last one asked stays; the first went and is read afresh.
        const qint64 lastKey = cache.picture(QStringLiteral("big7.png")).cacheKey();
        QCOMPARE(cache.picture(QStringLiteral("big7.png")).cacheKey(), lastKey);
        QVERIFY(plant(QStringLiteral("big0.png"), png(1024, 768, Qt::red)));
        QCOMPARE(cache.picture(QStringLiteral("big0.png")).toImage().pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(cache.bytes() <= kPictureCacheBytes);
    }

    // Widgets that go from picture to picture (a lamp's states, a page
    // shown again) among more pictures than the budget holds: each goes
    // back to the copy it showed, at its size, and no file is read or
    // decoded again (the files' new content shows that), while the
    // pictures as read stay within the budget. A new generation of the
    // cache (clear) reads them afresh.
    void aPictureShownBeforeIsNotReadAgain()
    {
        constexpr int kPictures = 8; // 3 MiB each as read
        const auto name = [](int i) { return QStringLiteral("state%1.png").arg(i); };
        for (int i = 0; i < kPictures; ++i)
            QVERIFY(plant(name(i), png(1024, 768, Qt::green)));
        QLabel scaled;
        QLabel part;
        part.resize(200, 100);
        QPushButton button;
        const auto showEach = [&](QColor expected) {
            for (int i = 0; i < kPictures; ++i) {
                show::scaledPicture(&scaled, name(i), QSize(45, 42));
                show::picture(&part, name(i));
                show::icon(&button, name(i), QSize(37, 37));
                for (const QPixmap &shown : {scaled.pixmap(), part.pixmap(),
                                             button.icon().pixmap(QSize(37, 37))})
                    if (shown.toImage().pixelColor(0, 0) != expected)
                        return false;
                if (pictures().bytes() > kPictureCacheBytes)
                    return false;
            }
            return true;
        };
        QVERIFY(showEach(Qt::green));
        for (int i = 0; i < kPictures; ++i)
            QVERIFY(plant(name(i), png(1024, 768, Qt::red)));
        QVERIFY2(showEach(Qt::green), "a picture shown before was read again");
        QVERIFY2(showEach(Qt::green), "a picture shown before was read again");
        // What is kept for the widgets: their boxes' pixels a picture.
        QVERIFY(pictures().shownBytes() <= kPictures * (45 * 42 + 200 * 100 + 37 * 28) * 4);
        pictures().clear();
        QVERIFY(showEach(Qt::red));
    }

    // The refresh tick asks for the same pictures ten times a second: a
    // widget that shows what it is asked for already is left as it is, with
    // no read, even when the cache has let the picture go meanwhile. A new
    // generation of the cache (clear) reads it again.
    void aWidgetShowingItsPictureReadsNothing()
    {
        QVERIFY(plant(QStringLiteral("lamp.png"), png(32, 32, Qt::green)));
        QLabel label;
        label.resize(48, 48);
        QPushButton button;
        show::picture(&label, QStringLiteral("lamp.png"));
        show::icon(&button, QStringLiteral("lamp.png"), QSize(16, 16));
        const qint64 labelKey = label.pixmap().cacheKey();
        const qint64 iconKey = button.icon().cacheKey();

        // Another picture in the file, and the cache made to let it go.
        QVERIFY(plant(QStringLiteral("lamp.png"), png(32, 32, Qt::red)));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(plant(QStringLiteral("other%1.png").arg(i), png(1024, 768)));
            QVERIFY(!pictures().picture(QStringLiteral("other%1.png").arg(i)).isNull());
        }
        QVERIFY(pictures().bytes() <= kPictureCacheBytes);

        show::picture(&label, QStringLiteral("lamp.png"));
        show::icon(&button, QStringLiteral("lamp.png"), QSize(16, 16));
        QCOMPARE(label.pixmap().cacheKey(), labelKey);
        QCOMPARE(button.icon().cacheKey(), iconKey);

        // Something else set meanwhile is noticed, and the picture shown
        // again is the copy kept, not read again.
        label.setPixmap(QPixmap());
        show::picture(&label, QStringLiteral("lamp.png"));
        QCOMPARE(label.pixmap().cacheKey(), labelKey);
        QCOMPARE(label.pixmap().toImage().pixelColor(0, 0), QColor(Qt::green));

        pictures().clear();
        QVERIFY(plant(QStringLiteral("lamp.png"), png(32, 32, Qt::blue)));
        show::picture(&label, QStringLiteral("lamp.png"));
        show::icon(&button, QStringLiteral("lamp.png"), QSize(16, 16));
        QCOMPARE(label.pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
        QVERIFY(button.icon().cacheKey() != iconKey);
    }
};

QTEST_MAIN(PictureCacheTest)
#include "test_picture_cache.moc"
