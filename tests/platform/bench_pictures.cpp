// The pictures' budget: each picture file at its worst, read as the display
// reads it (platform::readPicture, on the calling thread, as the GUI thread
// does), and every picture of the image folder at its worst read one after
// another, as a start or a page visit that shows them all would. Prints,
// for each, the median and the largest CPU time of a read (the reading
// thread's), whether it was
// shown, and the peak resident memory over the baseline during the first
// read.
//
//   bench_pictures [repetitions]   (default 5)
//
// Target: one read of the worst PNG under 0.5 s of CPU on this machine,
// a file refused before decoding under 5 ms, and the peak under 20 MB
// over the baseline.
#include "support/test_time.h"

#include "platform/paths.h"
#include "platform/picture_file.h"
#include "support/bench_timing.h"
#include "support/hostile_pictures.h"
#include "support/process_memory.h"
#include "support/relocated_tree.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using testsupport::resetPeak;
using testsupport::statusKb;

// The reading thread's CPU time: a picture is read on the thread that
// shows it.
double threadCpuMs() { return benchtiming::threadCpuUs() / 1e3; }

struct Case {
    QString name;
    std::function<QByteArray()> make;
};

// A 16-bit RGB picture whose key colour is every pixel's, the most pixels
// the reader makes whole (2,048 x 384, 6 MiB at 8 bytes), every row with
// the Paeth filter: decoded whole without its key, every pixel cleared,
// then shrunk.
QByteArray keyedAtTheWholeBound()
{
    using namespace testsupport::hostile;
    const int width = platform::kMaxPictureSide;
    const int height = 384;
    const QByteArray rows = (char(4) + QByteArray(width * 6, '\0')).repeated(height);
    return assemble(header(width, height, 16, 2), chunk("tRNS", QByteArray(6, '\0')), zlibStream(rows));
}

std::vector<Case> cases()
{
    using namespace testsupport::hostile;
    const int side = platform::kMaxPictureSide;
    const qint64 bytes = platform::kMaxPictureBytes;
    std::vector<Case> all{
        {"worst PNG, padded with sPLT", [=] { return worstPng(side, bytes); }},
        {"worst PNG, the most empty blocks of every code",
         [] { return worstPngOfMostBlocks(); }},
        {"the rows' data in chunks of one byte, 2,048 x 2,048, 4 MiB",
         [] { return partedPng(platform::kMaxPictureSide, platform::kMaxPictureSide, 6, 36, 1, 0); }},
        {"16 bits, 1,280 x 1,280, refused before decoding", [=] { return worstPng(1280, bytes, 16); }},
        {"worst PNG, padded with unknown chunks", [=] { return worstPng(side, bytes, 8, false, "ruSt"); }},
        {"worst PNG, padded with eXIf", [=] { return worstPng(side, bytes, 8, false, "eXIf"); }},
        {"worst PNG, padded with zTXt", [=] { return worstPng(side, bytes, 8, false, "zTXt"); }},
        {"16 bits, 2,048 x 2,048, refused before decoding", [=] { return worstPng(side, bytes, 16); }},
        {"16 bits, 768 x 768", [=] { return worstPng(768, bytes, 16); }},
        {"RGB, 16 bits, a key colour, 2,048 x 384", [] { return keyedAtTheWholeBound(); }},
        {"interlaced, 2,048 x 2,048, refused before decoding", [=] { return worstPng(side, bytes, 8, true); }},
        {"interlaced, 1024 x 1024", [=] { return worstPng(1024, bytes, 8, true); }},
    };
    for (const Picture &picture : hostilePictures()) {
        const QByteArray made = picture.bytes;
        all.push_back({QString::fromLatin1(picture.name), [made] { return made; }});
    }
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir root;
    platform::setRootOverride(root.path());
    if (!QDir().mkpath(platform::imgDir()))
        return 1;
    std::printf("%-46s %6s %10s %10s %9s\n", "picture", "shown", "cpu med", "cpu max", "peak MB");
    for (const Case &c : cases()) {
        const QByteArray bytes = c.make();
        const QString name = QStringLiteral("tick.png");
        if (!testsupport::RelocatedTree::write(platform::imgDir() + name, bytes))
            return 1;
        std::vector<double> cpu;
        double peakMb = 0;
        bool shown = false;
        for (int i = 0; i < repetitions; ++i) {
            const long base = statusKb("VmRSS:");
            resetPeak();
            const double from = threadCpuMs();
            shown = !platform::readPicture(name).isNull();
            cpu.push_back(threadCpuMs() - from);
            if (i == 0)
                peakMb = (statusKb("VmHWM:") - base) / 1024.0;
        }
        std::sort(cpu.begin(), cpu.end());
        std::printf("%-46s %6s %8.1f ms %7.1f ms %9.1f\n", qPrintable(c.name), shown ? "yes" : "no",
                    cpu[cpu.size() / 2], cpu.back(), peakMb);
    }
    // Every name of the image folder at the worst, read one after another.
    constexpr int kNames = 64;
    const QByteArray worst = testsupport::hostile::worstPngOfMostBlocks();
    for (int i = 0; i < kNames; ++i)
        if (!testsupport::RelocatedTree::write(platform::imgDir() + QStringLiteral("p%1.png").arg(i), worst))
            return 1;
    const double from = threadCpuMs();
    for (int i = 0; i < kNames; ++i)
        platform::readPicture(QStringLiteral("p%1.png").arg(i));
    std::printf("%d pictures at the worst, one after another: %.0f ms of CPU\n", kNames, threadCpuMs() - from);
    platform::setRootOverride(QString());
    return 0;
}
