// The sample tree that tests and the PC run start from.
#include "sample_tree.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

class SampleTreeTest : public QObject {
    Q_OBJECT

private slots:
    void treeHoldsFoldersImagesAndCab()
    {
        QTemporaryDir root;
        QString error;
        // The third argument decides whether Cab_info is written: with 2 the file holds exactly
        // the bytes compared below, and with 0 it is absent (checked in the next test).
        QVERIFY2(sampletree::makeSampleTree(root.path(), &error, 2), qPrintable(error));
        for (const char *folder : {"/home/qen/file/fault", "/home/qen/file/master", "/home/qen/file/micview",
                                   "/home/qen/file/pendrive", "/home/qen/img"})
            QVERIFY(QFileInfo(root.path() + folder).isDir());
        // Each entry of the image table must exist under home/qen/img, load as an image and have
        // the width and height the table gives it.
        for (const auto &entry : sampletree::imageNames()) {
            QImage image(root.path() + "/home/qen/img/" + entry.name);
            QVERIFY2(!image.isNull(), entry.name);
            QCOMPARE(image.size(), QSize(entry.width, entry.height));
        }
        QFile cab(root.path() + "/home/qen/file/fault/Cab_info");
        QVERIFY(cab.open(QIODevice::ReadOnly));
        QCOMPARE(cab.readAll(), QByteArray("$^2^@\n"));
    }

    void stateImagesDifferInColour()
    {
        QTemporaryDir root;
        // A null error pointer is accepted here, so only the returned flag reports a failure.
        QVERIFY(sampletree::makeSampleTree(root.path(), nullptr, 0));
        QVERIFY(!QFile::exists(root.path() + "/home/qen/file/fault/Cab_info"));
        // The centre pixel is sampled so that a border or antialiased edge of the picture does not
        // decide the colour.
        auto centre = [&](const char *name) {
            QImage image(root.path() + "/home/qen/img/" + name);
            return image.pixelColor(image.width() / 2, image.height() / 2);
        };
        const QColor green = centre("led_green.png");
        const QColor red = centre("led_red.png");
        const QColor none = centre("led_nomvb.png");
        const QColor yellow = centre("led_yellow.png");
        QVERIFY(green.green() > green.red());
        QVERIFY(red.red() > red.green());
        // Only green and red are checked for their hue; the no-bus and yellow pictures need only
        // differ from the others at their centres.
        QVERIFY(none != green && none != red && none != yellow && yellow != red);
    }
};

QTEST_MAIN(SampleTreeTest)
#include "test_sample_tree.moc"
