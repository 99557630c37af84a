// How soon a picture read ends once the program's stop signal has come,
// with the signal coming at many moments of the read (the check, the
// decoding). Each read runs in a child process of this program (a stop
// signal, once come, stays come in a process): the child takes the stop
// signals as the display does, reads the picture on its main thread, and a
// second thread raises SIGTERM at the moment asked; the child reports the
// reading thread's CPU time after the signal and for the whole read (CPU
// time, so a loaded machine's waits count for nothing).
//
// The pictures are ones whose image data is a few KiB but whose rows are
// the most the reader decodes (zero rows, the Paeth filter on each): were
// the decoder given all its input in its first few reads, a cut at its
// input would never come, and the rest of the decoding would run on.

#include "platform/paths.h"
#include "platform/picture_file.h"
#include "platform/stop_signals.h"
#include "support/hostile_pictures.h"
#include "support/picture_bytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

constexpr char kChildOffset[] = "DDU_STOP_TEST_OFFSET_MS";
constexpr char kChildRoot[] = "DDU_STOP_TEST_ROOT";

// The CPU time of the thread whose clock is `clock`.
qint64 cpuNs(clockid_t clock)
{
    timespec now{};
    if (::clock_gettime(clock, &now) != 0)
        return -1;
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The child: reads img/p.png of the root once, SIGTERM raised `offsetMs`
// after the read began (a negative offset: no signal, the whole read).
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int offsetMs = qEnvironmentVariableIntValue(kChildOffset);
    platform::setRootOverride(qEnvironmentVariable(kChildRoot));
    const platform::StopSignals stopSignals([](int) {});
    platform::StopSignals::orderlyFromNow();
    // A first read sets up what every read after it shares (the decoder's
    // set-up, the allocation limit), as the display's first picture does
    // at its start: the read measured is one of the pictures after it.
    const QImage first = platform::readPicture(QStringLiteral("small.png"));
    if (first.isNull())
        return 1;
    clockid_t readerClock{};
    if (::pthread_getcpuclockid(::pthread_self(), &readerClock) != 0)
        return 1;
    std::atomic<qint64> signalledNs{0};
    const qint64 startNs = cpuNs(readerClock);
    std::thread raiser;
    if (offsetMs >= 0)
        raiser = std::thread([&] {
            // A wait for the moment, not for a state: the signal is to come
            // at any moment of the read, each run at another.
            std::this_thread::sleep_for(std::chrono::milliseconds(offsetMs));
            signalledNs = cpuNs(readerClock);
            ::kill(::getpid(), SIGTERM);
        });
    const QImage image = platform::readPicture(QStringLiteral("p.png"));
    const qint64 endNs = cpuNs(readerClock);
    if (raiser.joinable())
        raiser.join();
    const qint64 afterSignalMs = signalledNs > 0 ? std::max<qint64>(0, (endNs - signalledNs) / 1000000) : -1;
    printf("RESULT %lld %lld %d\n", static_cast<long long>(afterSignalMs),
           static_cast<long long>((endNs - startNs) / 1000000), image.isNull() ? 0 : 1);
    return 0;
}

struct ChildResult {
    qint64 afterSignalMs = -1;
    qint64 wholeMs = -1;
    bool shown = false;
    QByteArray log; // what the child wrote besides its result
};

ChildResult readInChild(const QString &root, int offsetMs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildOffset, QString::number(offsetMs));
    env.insert(kChildRoot, root);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildResult result;
    if (!child.waitForFinished(60000))
        return result;
    result.log = child.readAllStandardError();
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> f = line.split(' ');
        result.afterSignalMs = f.value(1).toLongLong();
        result.wholeMs = f.value(2).toLongLong();
        result.shown = f.value(3) == "1";
    }
    return result;
}

// The child's image folder under `root`: `picture` as p.png, the one
// measured, and a small sound picture as small.png, the one read first.
bool plant(const QString &root, const QByteArray &picture)
{
    platform::setRootOverride(root);
    const auto written = [](const QString &name, const QByteArray &bytes) {
        QSaveFile file(platform::imgDir() + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    };
    const bool planted = QDir().mkpath(platform::imgDir()) && written(QStringLiteral("p.png"), picture)
                         && written(QStringLiteral("small.png"), testsupport::png(16, 16));
    platform::setRootOverride(QString());
    return planted;
}

} // namespace

class PictureStopLatencyTest : public QObject {
    Q_OBJECT

private slots:
    void aReadEndsSoonAfterTheStop_data()
    {
        QTest::addColumn<QByteArray>("picture");
        // The most pixels, shrunk row by row as read. (A picture the reader
        // makes whole, interlaced, say, is shrunk after its last input,
        // which no stop cuts: bounded by the 6 MiB a whole picture may take,
        // see the pictures' budget.)
        // (A file of megabytes is read whole first, a step of its own that
        // the stop does not cut, bounded by the 4 MiB a picture file may
        // hold: a picture of a few KiB shows the steps of the decoding.)
        QTest::newRow("2048 x 2048 RGBA, rows in a few KiB") << testsupport::hostile::worstPng(2048, 0, 8, false);
        QTest::newRow("1024 x 1024 RGBA, rows in a few KiB") << testsupport::hostile::worstPng(1024, 0, 8, false);
    }
    void aReadEndsSoonAfterTheStop()
    {
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer runs a signal's handler only at its runtime's
        // next call on that thread, some way into the decoder's own code.
        QSKIP("the thread sanitizer delays the stop signal's handler");
#endif
        QFETCH(QByteArray, picture);
        QTemporaryDir root;
        QVERIFY(plant(root.path(), picture));

        const ChildResult whole = readInChild(root.path(), -1);
        QVERIFY2(whole.wholeMs >= 0, "the child gave no result");
        qInfo("%d bytes; the whole read, no stop: %lld ms, shown %d", int(picture.size()),
              static_cast<long long>(whole.wholeMs), int(whole.shown));
        qint64 worstAfterMs = 0;
        int worstOffset = 0;
        const int steps = 12;
        for (int i = 0; i < steps; ++i) {
            const int offsetMs = int(whole.wholeMs * i / steps);
            const ChildResult cut = readInChild(root.path(), offsetMs);
            QVERIFY2(cut.afterSignalMs >= 0, "the child gave no result");
            if (cut.afterSignalMs > worstAfterMs) {
                worstAfterMs = cut.afterSignalMs;
                worstOffset = offsetMs;
            }
        }
        qInfo("the read went on at most %lld ms after the stop signal (signal %d ms into the read)",
              static_cast<long long>(worstAfterMs), worstOffset);
        // A read the stop comes into ends within a step's work: 256 bytes of
        // the decoder's input (a quarter MiB of rows at most), a deflate
        // block or 64 KiB of the check's rows; a tenth of the whole read is
        // already many such steps.
        QVERIFY2(worstAfterMs <= std::max<qint64>(whole.wholeMs / 10, 2),
                 qPrintable(QStringLiteral("the read went on %1 ms after the stop signal; the whole read takes %2 ms")
                                .arg(worstAfterMs)
                                .arg(whole.wholeMs)));
    }

    // The program logs nothing of a read the stop cuts at the decoder's
    // input (the PNG library's own line for the input refused to it aside):
    // the picture with the most deflate blocks, the signal at many moments
    // of its read.
    void aReadCutAtTheDecoderIsNotLogged()
    {
        const QByteArray picture = testsupport::hostile::worstPngOfMostBlocks();
        QVERIFY(!picture.isEmpty());
        QTemporaryDir root;
        QVERIFY(plant(root.path(), picture));

        const ChildResult whole = readInChild(root.path(), -1);
        QVERIFY2(whole.wholeMs >= 0 && whole.shown, "the child read no picture");
        QVERIFY2(whole.log.isEmpty(), whole.log.constData());
        const int steps = 12;
        for (int i = 1; i < steps; ++i) {
            const int offsetMs = int(whole.wholeMs * i / steps);
            const ChildResult cut = readInChild(root.path(), offsetMs);
            QVERIFY2(cut.afterSignalMs >= 0, "the child gave no result");
            QByteArray log = cut.log;
            log.replace("libpng error: Read Error\n", "");
            QVERIFY2(log.isEmpty(), qPrintable(QStringLiteral("the stop %1 ms into a %2 ms read: %3")
                                                       .arg(offsetMs)
                                                       .arg(whole.wholeMs)
                                                       .arg(QString::fromLocal8Bit(cut.log.trimmed()))));
        }
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildOffset))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    PictureStopLatencyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_picture_stop_latency.moc"
