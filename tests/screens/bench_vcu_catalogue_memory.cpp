// Memory of the VCU message catalogue's parse, through the keeper as the
// display uses it, for the largest catalogues it accepts (a million small
// elements in messages; texts filling the file; one message of the
// shortest elements, the most a file holds) and after the sample catalogue is
// restored: the peak resident memory over the process's baseline while the
// parse runs, what the kept catalogue holds, and what stays after the
// sample catalogue has replaced it. Prints MB and the parse's time.
// Target: the peak under 20 MB over the baseline (the display runs at
// about 57 MB against its 80 MB target) and, restored, within 2 MB of the
// baseline.
//
//   bench_vcu_catalogue_memory [--write-largest FILE]
//
// --write-largest writes the largest catalogue to FILE and ends (for
// tools/bench-memory.sh, to run the whole display with it).

#include "screens/diagnosis/vcu_message_catalogue.h"
#include "support/largest_catalogue.h"
#include "support/process_memory.h"


#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

using testsupport::resetPeak;
using testsupport::statusKb;

double mb(long kb) { return kb / 1024.0; }

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// The 2000-message catalogue of the other catalogue benchmarks.
QByteArray sampleCatalogue()
{
    QByteArray d = "<?xml version=\"1.0\"?>\n<Messages>\n";
    for (int i = 0; i < 2000; ++i) {
        const QByteArray n = QByteArray::number(10000 + i);
        d += "<Message><ScreenNumber>" + n + "</ScreenNumber><Subsystem>SS01</Subsystem><Line1>Loco {0:00000}: "
             + n + "</Line1><Line2>second line</Line2><PAGE1>advice page one of message " + n + "</PAGE1></Message>\n";
    }
    return d + "</Messages>\n";
}

// Messages whose Line1 holds 4000 characters: texts filling the file.
QByteArray textCatalogue()
{
    QByteArray d = "<?xml version=\"1.0\"?>\n<Messages>\n";
    const QByteArray text(4000, 'x');
    for (int n = 10001;; ++n) {
        const QByteArray m = "<Message><ScreenNumber>" + QByteArray::number(n) + "</ScreenNumber><Line1>" + text
                             + "</Line1></Message>\n";
        if (d.size() + m.size() + 12 > vcumessages::kMaxCatalogueBytes)
            break;
        d += m;
    }
    return d + "</Messages>\n";
}

// One message of the shortest kept elements filling the file: the most
// elements a file within the bound holds, close to kMaxCatalogueElements.
QByteArray elementCatalogue()
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<Messages><Message><ScreenNumber>10001</ScreenNumber>";
    const QByteArray tail = "</Message></Messages>\n";
    const qsizetype lines = (vcumessages::kMaxCatalogueBytes - head.size() - tail.size()) / 8;
    return head + QByteArray("<Line2/>").repeated(lines) + tail;
}

void waitParsed(vcumessages::CatalogueKeeper &keeper)
{
    while (keeper.parsing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

struct Figures {
    double peakMb = 0;
    double heldMb = 0;
    double restoredMb = 0;
    qint64 parseMs = 0;
};

Figures measure(const QString &path, const QByteArray &document)
{
    const QByteArray sample = sampleCatalogue();
    writeFile(path, sample);
    vcumessages::CatalogueKeeper keeper(path);
    waitParsed(keeper);
    writeFile(path, document);
    const long base = statusKb("VmRSS:");
    resetPeak();

    QElapsedTimer timer;
    timer.start();
    keeper.refresh();
    waitParsed(keeper);
    Figures f;
    f.parseMs = timer.elapsed();
    f.peakMb = mb(statusKb("VmHWM:") - base);
    f.heldMb = mb(statusKb("VmRSS:") - base);

    writeFile(path, sample);
    keeper.refresh();
    waitParsed(keeper);
    f.restoredMb = mb(statusKb("VmRSS:") - base);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-largest") == 0)
        return writeFile(QString::fromLocal8Bit(argv[2]), testsupport::largestCatalogue().document) ? 0 : 1;

    QTemporaryDir dir;
    const QString path = dir.filePath("MessagesVCUB.xml");
    const testsupport::LargestCatalogue largest = testsupport::largestCatalogue();
    const struct {
        const char *name;
        QByteArray document;
    } shapes[] = {
        {"a million small elements", largest.document},
        {"texts filling the file", textCatalogue()},
        {"the most elements a file holds", elementCatalogue()},
    };
    bool met = true;
    std::printf("process baseline: VmRSS %.1f MB\n", mb(statusKb("VmRSS:")));
    for (const auto &shape : shapes) {
        const Figures f = measure(path, shape.document);
        std::printf("%s (%.1f MB file): parse %lld ms; peak +%.1f MB, held +%.1f MB, restored +%.1f MB\n",
                    shape.name, shape.document.size() / 1048576.0, static_cast<long long>(f.parseMs), f.peakMb,
                    f.heldMb, f.restoredMb);
        met = met && f.peakMb < 20 && f.restoredMb < 2;
    }
    std::printf("target (peak under 20 MB over the baseline, within 2 MB of it once restored): %s\n",
                met ? "met" : "NOT met");
    return 0;
}
