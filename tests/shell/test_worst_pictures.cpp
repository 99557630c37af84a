// The display program with the same hostile file at every picture of the
// image folder (img/*.png), as a stick could bring them: the worst PNG at
// every bound at once (4 MiB, 2,048 pixels a side, 16 bits a channel with
// alpha, every chunk kind), and files Qt alone would read at a cost they
// choose (a progressive JPEG of many scans, an icon holding a PNG with
// compressed texts, a GIF, a bitmap, a PNG whose image data goes on past
// its rows or comes after megabytes of empty deflate blocks, one with a
// large ICC profile, one with megabytes of transparency chunks its decoder
// would warn of one by one). The program keeps its promises: "Display up" on
// time, every picture of the start read once the GUI thread is idle, its
// peak resident memory under 80 MB and SIGTERM served within 2 s, also
// while the GUI thread still reads the pictures of the start.

#include "display_program.h"
#include "support/hostile_pictures.h"
#include "support/memory_bound.h"
#include "support/picture_bytes.h"
#include "support/sanitizer_rows.h"

#include "platform/paths.h"
#include "platform/picture_file.h"
#include "sample_tree.h"

#include <QElapsedTimer>
#include <QSaveFile>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>

namespace {

// The program's memory target, a plain number: it is a promise.
constexpr long kMemoryTargetKb = 80 * 1024;
// "Display up" on a quiet machine about half a second after the start (up
// to 8 s under a load average of 50). A promise: not stretched.
constexpr int kUpOnTimeMs = testsupport::promiseMs(20000);
// Only against a GUI thread that never idles.
const int kIdleBoundMs = testsupport::scaledMs(60000);

bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The rows of the whole-program tests: the worst PNGs the display shows,
// and the hostile files. A sanitizer build keeps one row for each way the
// program takes a picture (shown, or refused for each reason): the rest run
// the same steps of the program on other bytes. Under the sanitizer the
// reader's own tests (test_picture_file, test_planted_pictures) still take
// every refused picture, and pictures of every depth and interlacing made
// whole, in the test's process.
void addPictureRows()
{
    QTest::addColumn<QByteArray>("picture");
    QSet<QByteArray> ways;
    const auto add = [&](const char *name, const QByteArray &picture, const QByteArray &way) {
        if (testsupport::kRunsRepeatRows || !ways.contains(way))
            QTest::newRow(name) << picture;
        ways.insert(way);
    };
    add("the worst PNG at every bound",
        testsupport::hostile::worstPng(platform::kMaxPictureSide, platform::kMaxPictureBytes), "shown");
    add("the worst PNG with the most deflate blocks", testsupport::hostile::worstPngOfMostBlocks(), "shown");
    for (const testsupport::hostile::Picture &picture : testsupport::hostile::hostilePictures())
        add(picture.name, picture.bytes, picture.shown ? QByteArray("shown") : QByteArray(picture.refusal));
    // Rows in a few KiB of image data, each the most the reader makes whole
    // before it shrinks it, and the most rows Qt makes whole at 16 bits.
    add("1254 x 1254 interlaced, rows in a few KiB", testsupport::hostile::worstPng(1254, 0, 8, true), "shown");
    add("886 x 886 16-bit interlaced, rows in a few KiB", testsupport::hostile::worstPng(886, 0, 16, true), "shown");
    add("886 x 886 16-bit, 4 MiB", testsupport::hostile::worstPng(886, platform::kMaxPictureBytes, 16), "shown");
}

} // namespace

class WorstPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void programKeepsItsPromises_data() { addPictureRows(); }
    void programKeepsItsPromises()
    {
        QFETCH(QByteArray, picture);
        QTemporaryDir tree;
        plantEverywhere(tree, picture);
        if (QTest::currentTestFailed())
            return;

        DisplayProgram program(tree.path());
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        long peakKb = 0;
        const auto watched = [&](auto done) {
            return program.readUntil(
                [&] {
                    peakKb = std::max(peakKb, program.statusKb("VmHWM:"));
                    return done() || peakKb > testsupport::runawayKb(4 * kMemoryTargetKb);
                },
                displayprogram::upBoundMs());
        };
        QVERIFY2(watched([&] { return program.log.contains(displayprogram::kUpLine); }), program.tail());
        const qint64 upMs = sinceStart.elapsed();
        QVERIFY2(program.waitUp(), program.tail());
        // The pictures of the start shown, the tick served since.
        QVERIFY2(program.waitForATickServed(kIdleBoundMs), program.tail());
        peakKb = std::max(peakKb, program.statusKb("VmHWM:"));
        qint64 tookMs = 0;
        const bool stopped = program.stoppedWithinPromise(SIGTERM, &tookMs);
        qInfo("up after %lld ms, peak %.1f MB, stopped %lld ms after SIGTERM", static_cast<long long>(upMs),
              peakKb / 1024.0, static_cast<long long>(tookMs));
        QVERIFY2(stopped, "the program did not stop within 2 s of SIGTERM");
        program.verifyOrderlyStop(SIGTERM);
        QVERIFY2(upMs < kUpOnTimeMs, qPrintable(QStringLiteral("\"Display up\" after %1 ms").arg(upMs)));
        // Under a sanitizer the program's memory is the sanitizer's too:
        // the target holds for the program as it runs on the unit.
        if (testsupport::kMemoryIsTheProgramsOwn)
            QVERIFY2(peakKb < kMemoryTargetKb, qPrintable(QStringLiteral("peak %1 kB").arg(peakKb)));
    }

    // A stop signal right as the program is up, and a moment later, while
    // the GUI thread reads the pictures of the start, is served within the
    // stop's 2 s: the GUI thread reads no further picture once a stop
    // signal has come.
    void stopIsServedWhileThePicturesAreRead_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<int>("afterUpMs");
        const QByteArray worst = testsupport::hostile::worstPngOfMostBlocks();
        const QByteArray emptyBlocks = testsupport::hostile::emptyBlocksPng(64, 64, platform::kMaxPictureBytes);
        // Rows that come in a few KiB of image data: the decoder has much
        // to do for each byte it reads.
        const QByteArray denseInterlaced = testsupport::hostile::worstPng(1254, 0, 8, true);
        const QByteArray dense = testsupport::hostile::worstPng(2048, 0, 8, false);
        for (const int afterUpMs : {0, 1000}) {
            const QByteArray when = QByteArray::number(afterUpMs) + " ms after \"Display up\"";
            QTest::newRow("the worst PNG, " + when) << worst << afterUpMs;
            QTest::newRow("64 x 64 after empty deflate blocks, " + when) << emptyBlocks << afterUpMs;
            // The control: a small sound picture at every name.
            QTest::newRow("a 16 x 16 picture, " + when) << testsupport::png(16, 16) << afterUpMs;
            // Decoded as the worst PNG is, at a higher cost a byte: left to
            // the plain build under a sanitizer.
            if (testsupport::kRunsRepeatRows) {
                QTest::newRow("1254 x 1254 interlaced, rows in a few KiB, " + when) << denseInterlaced << afterUpMs;
                QTest::newRow("2048 x 2048, rows in a few KiB, " + when) << dense << afterUpMs;
            }
        }
    }
    void stopIsServedWhileThePicturesAreRead()
    {
        QFETCH(QByteArray, picture);
        QFETCH(int, afterUpMs);
        QTemporaryDir tree;
        plantEverywhere(tree, picture);
        if (QTest::currentTestFailed())
            return;
        DisplayProgram program(tree.path());
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        // A wait for the moment, not for a state: the stop is promised at
        // any moment.
        QTest::qWait(afterUpMs);
        qint64 tookMs = 0;
        const bool stopped = program.stoppedWithinPromise(SIGTERM, &tookMs);
        qInfo("stopped %lld ms after SIGTERM", static_cast<long long>(tookMs));
        QVERIFY2(stopped, "the program did not stop within 2 s of SIGTERM");
        program.verifyOrderlyStop(SIGTERM);
    }

private:
    // A sample tree at `tree` with `picture` at every name of its image
    // folder, the tree the program and the test's paths use.
    void plantEverywhere(const QTemporaryDir &tree, const QByteArray &picture)
    {
        QVERIFY(!picture.isEmpty() && picture.size() <= platform::kMaxPictureBytes);
        QVERIFY(tree.isValid());
        QString error;
        QVERIFY2(sampletree::makeSampleTree(tree.path(), &error, 1), qPrintable(error));
        platform::setRootOverride(tree.path());
        const auto back = qScopeGuard([] { platform::setRootOverride(QString()); });
        for (const sampletree::ImageSpec &image : sampletree::imageNames())
            QVERIFY(write(platform::imgDir() + QLatin1String(image.name), picture));
    }
};

QTEST_MAIN(WorstPicturesTest)
#include "test_worst_pictures.moc"
