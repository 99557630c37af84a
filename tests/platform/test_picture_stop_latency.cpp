// How soon a picture read ends once the program's stop signal has come,
// with the signal coming at many moments of the read (the check, the
// decoding). Each read runs in a child process of this program (a stop
// signal, once come, stays come in a process): the child takes the stop
// signals as the display does, reads the picture whole and then again on
// its main thread while a second thread raises SIGTERM at the moment asked;
// the child reports the reading thread's CPU time for the whole read and
// from the moment the stop's handler set the stop flag to the cut read's
// end (CPU time, so a loaded machine's waits count for nothing).
//
// The pictures are ones whose image data is a few KiB but whose rows are
// the most the reader decodes (zero rows, the Paeth filter on each): were
// the decoder given all its input in its first few reads, a cut at its
// input would never come, and the rest of the decoding would run on.

#include "platform/paths.h"
#include "platform/picture_file.h"
#include "platform/png_check.h"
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

// The stop is timed from the program's own handler: SIGTERM goes first to
// the program's handler, which sets the stop flag, then the reading
// thread's CPU clock is read. (Read before kill() on the signalling thread,
// a preemption between the two counted against the reader; here one
// between the flag and the clock can only leave some of its work out.)
clockid_t readerClock{};
struct sigaction programHandler {};
std::atomic<qint64> stopSetAtNs{0};
static_assert(std::atomic<qint64>::is_always_lock_free, "written by a signal handler");

void timeTheStop(int signo)
{
    programHandler.sa_handler(signo);
    stopSetAtNs.store(cpuNs(readerClock));
}

// Puts timeTheStop() in front of the program's handler of SIGTERM.
bool timeStopsFromTheHandler()
{
    struct sigaction timing {};
    timing.sa_handler = timeTheStop;
    sigemptyset(&timing.sa_mask);
    timing.sa_flags = SA_RESTART;
    return ::pthread_getcpuclockid(::pthread_self(), &readerClock) == 0
        && ::sigaction(SIGTERM, &timing, &programHandler) == 0 && programHandler.sa_handler != SIG_DFL
        && programHandler.sa_handler != SIG_IGN && !(programHandler.sa_flags & SA_SIGINFO);
}

// The child: reads img/p.png of the root whole, then (an offset from 0 on)
// again with SIGTERM raised `offsetMs` after that read began.
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int offsetMs = qEnvironmentVariableIntValue(kChildOffset);
    platform::setRootOverride(qEnvironmentVariable(kChildRoot));
    const platform::StopSignals stopSignals([](int) {});
    platform::StopSignals::orderlyFromNow();
    if (!timeStopsFromTheHandler())
        return 1;
    // A first read sets up what every read after it shares (the decoder's
    // set-up, the allocation limit), as the display's first picture does
    // at its start: the reads measured are pictures after it.
    const QImage first = platform::readPicture(QStringLiteral("small.png"));
    if (first.isNull())
        return 1;
    // The picture read whole, then (offset given) read again with the stop
    // coming into it: the whole read's CPU time, taken a moment before on
    // the same loaded machine, is what the cut read is weighed against.
    qint64 startNs = cpuNs(readerClock);
    const QImage whole = platform::readPicture(QStringLiteral("p.png"));
    const qint64 wholeUs = (cpuNs(readerClock) - startNs) / 1000;
    qint64 afterStopUs = -1;
    if (offsetMs >= 0) {
        startNs = cpuNs(readerClock);
        std::thread raiser([&] {
            // A wait for the moment, not for a state: the signal is to come
            // at any moment of the read, each run at another.
            std::this_thread::sleep_for(std::chrono::milliseconds(offsetMs));
            ::kill(::getpid(), SIGTERM);
        });
        platform::readPicture(QStringLiteral("p.png"));
        const qint64 endNs = cpuNs(readerClock);
        raiser.join();
        // A stop that came after the read had ended left nothing to cut.
        const qint64 stopNs = stopSetAtNs.load();
        afterStopUs = stopNs > 0 ? std::max<qint64>(0, (endNs - stopNs) / 1000) : -1;
    }
    printf("RESULT %lld %lld %d\n", static_cast<long long>(afterStopUs), static_cast<long long>(wholeUs),
           whole.isNull() ? 0 : 1);
    return 0;
}

struct ChildResult {
    qint64 afterStopUs = -1; // the reading thread's CPU time from the stop's handler on
    qint64 wholeUs = -1;     // its CPU time for the whole read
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
        result.afterStopUs = f.value(1).toLongLong();
        result.wholeUs = f.value(2).toLongLong();
        result.shown = f.value(3) == "1";
    }
    return result;
}

// The rows 256 bytes of the decoder's input give at most (deflate gives
// 1,032 bytes for one): a step of the decoding, where the stop cuts it.
constexpr qint64 kDecoderStepRowBytes = 256 * 1032;

// The bytes of the rows of `png` once inflated; 0 for a picture the check
// does not pass.
qint64 rowsOf(const QByteArray &png)
{
    const platform::PngCheck check = platform::checkPng(png, platform::kMaxPictureSide);
    if (check.verdict != platform::PngCheck::Verdict::Sound)
        return 0;
    const platform::PngHeader &h = check.header;
    return std::max<qint64>(0, platform::pngRows(h.size, h.bitDepth, h.colourType, h.interlaced).bytes);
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

        const qint64 rows = rowsOf(picture);
        QVERIFY(rows > 0);
        const ChildResult whole = readInChild(root.path(), -1);
        QVERIFY2(whole.wholeUs > 0, "the child gave no result");
        QStringList afterEach;
        const int steps = 12;
        for (int i = 0; i < steps; ++i) {
            const int offsetMs = int(whole.wholeUs / 1000 * i / steps);
            const ChildResult cut = readInChild(root.path(), offsetMs);
            QVERIFY2(cut.afterStopUs >= 0 && cut.wholeUs > 0, "the child gave no result");
            afterEach << QStringLiteral("%1 of %2").arg(cut.afterStopUs).arg(cut.wholeUs);
            // A read the stop comes into ends within a step: 256 bytes of
            // the decoder's input, a quarter MiB of rows at most (the
            // check's steps, a deflate block or 64 KiB of rows inflated,
            // are far smaller). A step's CPU time is taken as the whole
            // read's share of it, as if the whole read were the decoder's
            // (the check's inflation is cheaper: a step costs less). The
            // bound allows kRoomInSteps of them: the step the stop came
            // into, the cut's own end (the decoder unwound, its rows
            // freed) and the swings in the CPU time of the same work on a
            // loaded machine (shared caches, a busy sibling core). A read
            // the stop did not cut goes on for the rest of the read.
            constexpr qint64 kRoomInSteps = 8;
            const qint64 stepUs = cut.wholeUs * kDecoderStepRowBytes / rows;
            QVERIFY2(cut.afterStopUs <= kRoomInSteps * stepUs,
                     qPrintable(QStringLiteral("the read went on %1 us of CPU time after the stop's handler ran "
                                               "(signal %2 ms into the read; the whole read took %3 us, a step "
                                               "%4 us)")
                                    .arg(cut.afterStopUs)
                                    .arg(offsetMs)
                                    .arg(cut.wholeUs)
                                    .arg(stepUs)));
        }
        qInfo("%d bytes; the reading thread's CPU time after the stop, of the whole read's (us): %s",
              int(picture.size()), qPrintable(afterEach.join(QStringLiteral(", "))));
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
        QVERIFY2(whole.wholeUs >= 0 && whole.shown, "the child read no picture");
        QVERIFY2(whole.log.isEmpty(), whole.log.constData());
        const int steps = 12;
        for (int i = 1; i < steps; ++i) {
            const int offsetMs = int(whole.wholeUs / 1000 * i / steps);
            const ChildResult cut = readInChild(root.path(), offsetMs);
            QVERIFY2(cut.afterStopUs >= 0, "the child gave no result");
            QByteArray log = cut.log;
            log.replace("libpng error: Read Error\n", "");
            QVERIFY2(log.isEmpty(), qPrintable(QStringLiteral("the stop %1 ms into a %2 ms read: %3")
                                                       .arg(offsetMs)
                                                       .arg(whole.wholeUs / 1000)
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
