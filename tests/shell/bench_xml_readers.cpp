// The budget of every XML reader: each file the program reads, at its size
// bound, in each hostile shape (every dimension at its bound at once, which
// the guard lets through and the reader reads to its last bytes; one element
// of as many attributes as the file holds; a DTD of default attributes;
// entities; the file filled with its costliest small tokens: elements,
// instructions, tags of the most attributes, chains at the depth bound,
// runs of character references), read by its reader as the program reads
// it, each case in a
// process of its own. Prints, for each, the median and the largest of the
// process's CPU time during the read (the reader's thread does the work;
// the process otherwise idles) and of its wall time, and the peak resident
// memory over the baseline during the first read.
//
//   bench_xml_readers [repetitions]   (default 5)
//
// Target: the CPU time of a read at every bound at once under 1 s, of a
// shape the guard refuses under 50 ms (the median), and the peak under
// 20 MB over the baseline (the display runs at about 57 MB against its
// 80 MB target).
#include "support/test_time.h"

#include "hostile_xml_files.h"
#include "support/process_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace hostilexml;

namespace {

using testsupport::resetPeak;
using testsupport::statusKb;

double processCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Read {
    double wallMs = 0;
    double cpuMs = 0;
    double peakMb = 0;
    bool refused = false;
};

Read readOnce(const EntityFile &f)
{
    Load_File_Step = 0;
    Total_Table_Row_Variables = 0;
    const long base = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer wall;
    wall.start();
    const double cpu = processCpuMs();
    Read r;
    r.refused = f.readHere().isEmpty();
    r.cpuMs = processCpuMs() - cpu;
    r.wallMs = wall.nsecsElapsed() / 1e6;
    r.peakMb = (statusKb("VmHWM:") - base) / 1024.0;
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The refusal lines of the readers (one a file and second) say nothing here.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// The targets, in CPU time: the wall time on a loaded machine is mostly
// the wait for a processor.
constexpr double kEveryBoundCpuMs = 1000;
constexpr double kRefusedCpuMs = 50;

// One file in one shape, in this process: the first read's peak memory
// (a fresh heap holds nothing the read can reuse), the times of all.
// Exit status 0 when the case meets its target.
int measureCase(const Shape &shape, const EntityFile &f, int repetitions)
{
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    if (!tree.isValid() || !plant(f.path(), shape.document(f, f.bound()))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.path()));
        return 2;
    }
    std::vector<double> wall, cpu;
    double peakMb = 0;
    bool refused = true;
    for (int i = 0; i < repetitions; ++i) {
        const Read r = readOnce(f);
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
        peakMb = std::max(peakMb, r.peakMb);
        refused = refused && r.refused;
    }
    const double worstCpuMs = *std::max_element(cpu.begin(), cpu.end());
    std::printf("%-22s %-18s %6.0f kB: %s; CPU median %.1f ms, max %.1f ms; wall median %.1f ms, max %.1f ms; "
                "peak +%.1f MB\n",
                f.name, shape.name, f.bound() / 1024.0, refused ? "refused" : "read, the damage logged",
                median(cpu), worstCpuMs, median(wall), *std::max_element(wall.begin(), wall.end()), peakMb);
    // A refusal is judged by its median: the first read of a process pays
    // its one-time costs (a thread started, pages touched first).
    const bool met = (refused || !shape.refusedWhole) && peakMb < 20
                     && (shape.refusedWhole ? median(cpu) < kRefusedCpuMs : worstCpuMs < kEveryBoundCpuMs);
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    if (argc == 5 && std::strcmp(argv[1], "--case") == 0)
        return measureCase(shapes().value(std::atoi(argv[2])), entityFiles().value(std::atoi(argv[3])),
                           std::max(1, std::atoi(argv[4])));

    const int repetitions = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    std::printf("%d repetitions a case, each case in a process of its own\n", repetitions);
    std::fflush(stdout);
    bool met = true;
    for (int s = 0; s < shapes().size(); ++s) {
        for (int f = 0; f < entityFiles().size(); ++f) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--case", QString::number(s), QString::number(f), QString::number(repetitions)});
            met = child.waitForFinished(600000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                  && met;
        }
    }
    std::printf("target (CPU time of a read at every bound at once under %.0f ms, of a refused shape under %.0f ms "
                "in the median, "
                "peak under 20 MB over the baseline): %s\n",
                kEveryBoundCpuMs, kRefusedCpuMs, met ? "met" : "NOT met");
    return 0;
}
