// The display program with the same hostile file at every picture of the
// image folder (img/*.png), as a stick could bring them: the worst PNG at
// every bound at once (4 MiB, 2,048 pixels a side, 16 bits a channel with
// alpha, every chunk kind), and files Qt alone would read at a cost they
// choose (a progressive JPEG of many scans, an icon holding a PNG with
// compressed texts, a GIF, a bitmap, a PNG whose image data goes on past
// its rows, one with a large ICC profile). The program keeps its promises:
// "Display up" on time, every picture of the start read once the GUI
// thread is idle, its peak resident memory under 80 MB and SIGTERM served
// within 2 s.

#include "display_program.h"
#include "support/hostile_pictures.h"
#include "support/memory_bound.h"

#include "platform/paths.h"
#include "platform/picture_file.h"
#include "sample_tree.h"

#include <QElapsedTimer>
#include <QSaveFile>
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

} // namespace

class WorstPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void programKeepsItsPromises_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::newRow("the worst PNG at every bound")
            << testsupport::hostile::worstPng(platform::kMaxPictureSide, platform::kMaxPictureBytes);
        for (const testsupport::hostile::Picture &picture : testsupport::hostile::hostilePictures())
            QTest::newRow(picture.name) << picture.bytes;
    }
    void programKeepsItsPromises()
    {
        QFETCH(QByteArray, picture);
        QVERIFY(!picture.isEmpty() && picture.size() <= platform::kMaxPictureBytes);
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        QString error;
        QVERIFY2(sampletree::makeSampleTree(tree.path(), &error, 1), qPrintable(error));
        platform::setRootOverride(tree.path());
        const auto back = qScopeGuard([] { platform::setRootOverride(QString()); });
        for (const sampletree::ImageSpec &image : sampletree::imageNames())
            QVERIFY(write(platform::imgDir() + QLatin1String(image.name), picture));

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
};

QTEST_MAIN(WorstPicturesTest)
#include "test_worst_pictures.moc"
