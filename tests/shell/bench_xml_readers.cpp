// The budget of every XML reader: each file the program reads, at its size
// bound, in each hostile shape (every dimension at its bound at once, which
// the guard lets through and the reader reads to its last bytes; one element
// of as many attributes as the file holds; a DTD of default attributes;
// entities), read by its reader as the program reads it. Prints, for each,
// the median and the largest of the read's wall time and of the process's
// CPU time meanwhile (the reader's thread does the work; the process
// otherwise idles), and the peak resident memory over the baseline during
// the read.
//
//   bench_xml_readers [repetitions]   (default 5)
//
// Target: a read at every bound at once under 1 s, and the peak under 20 MB
// over the baseline (the display runs at about 57 MB against its 80 MB
// target); a shape the guard refuses, under 10 ms.
#include "support/test_time.h"

#include "hostile_xml_files.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace hostilexml;

namespace {

// A /proc/self/status figure in kB, -1 when unknown.
long statusKb(const char *name)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The peak (VmHWM) starts again from the present resident size.
bool resetPeak()
{
    QFile refs("/proc/self/clear_refs");
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repetitions = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    if (!tree.isValid()) {
        std::fprintf(stderr, "no relocated tree\n");
        return 1;
    }
    qInstallMessageHandler(quiet);
    std::printf("process baseline: VmRSS %.1f MB; %d repetitions\n", statusKb("VmRSS:") / 1024.0, repetitions);
    bool met = true;
    for (const Shape &shape : shapes()) {
        const bool guardRefuses = shape.refusedWhole;
        for (const EntityFile &f : entityFiles()) {
            const QByteArray document = shape.document(f, f.bound());
            if (!plant(f.path(), document)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(f.path()));
                return 1;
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
            const double worstMs = *std::max_element(wall.begin(), wall.end());
            std::printf("%-22s %-18s %8.0f kB: %s; wall median %.1f ms, max %.1f ms; CPU median %.1f ms, max %.1f "
                        "ms; peak +%.1f MB\n",
                        f.name, shape.name, document.size() / 1024.0, refused ? "refused" : "read, the damage logged", median(wall),
                        worstMs, median(cpu), *std::max_element(cpu.begin(), cpu.end()), peakMb);
            met = met && (refused || !shape.refusedWhole) && peakMb < 20 && worstMs < (guardRefuses ? 10 : 1000);
        }
    }
    std::printf("target (every bound at once under 1 s, refused shapes under 10 ms, peak under 20 MB over the "
                "baseline): %s\n",
                met ? "met" : "NOT met");
    return 0;
}
