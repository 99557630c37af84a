// Cost of the MVB link over a pseudo-terminal against the controller
// emulator: exchanges and bytes of one bring-up, of one sink read and of one
// source write for each F-code, with the measured time per exchange beside
// the wire time that the same bytes take at 460800 baud (11 bits a byte).
//
// Columns, per exchange:
//   wire      the wire time of the exchange's bytes
//   software  the driver's own time: elapsed time less the time spent
//             waiting for the reply (building and decoding frames, and the
//             system calls that drain, send and read)
//   calls     of which in those system calls (on a pseudo-terminal a write
//             also hands the bytes to the kernel's pty worker)
//   code      software less calls: the driver's code alone
//   thr.cpu   processor time of the calling thread, which also holds the
//             kernel's cost of putting the waiting thread to sleep and
//             waking it
//   trip      elapsed time, with the pseudo-terminal's hand-over and the
//             emulator's answer
// Target: software time per exchange under 10 % of the exchange's wire time.
//
//   bench_mvb_link [repetitions]

#include "mvb/mvbc.h"
#include "mvb/mvblpi.h"
#include "mvb/mvbspc.h"
#include "support/mvb_emulator.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

double clockUs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

struct Result {
    double exchanges = 0; // per operation
    double bytesSent = 0;
    double bytesReceived = 0;
    // per exchange, microseconds
    double wireUs = 0;
    double softwareUs = 0;
    double callsUs = 0;
    double cpuUs = 0;
    double tripUs = 0;
    unsigned long long failures = 0;
};

Result measure(int repetitions, const std::function<void()> &operation)
{
    siu_resetLinkStats();
    const double cpu0 = clockUs(CLOCK_THREAD_CPUTIME_ID);
    const double wall0 = clockUs(CLOCK_MONOTONIC);
    for (int i = 0; i < repetitions; ++i)
        operation();
    const double cpu = clockUs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    const double wall = clockUs(CLOCK_MONOTONIC) - wall0;
    const SiuLinkStats s = siu_linkStats();
    const double exchanges = double(s.exchanges);
    Result r;
    r.exchanges = exchanges / repetitions;
    r.bytesSent = double(s.bytesSent) / repetitions;
    r.bytesReceived = double(s.bytesReceived) / repetitions;
    r.wireUs = MvbEmulator::wireTimeUs(s.bytesSent + s.bytesReceived) / exchanges;
    r.softwareUs = (wall - double(s.waitNanoseconds) / 1000) / exchanges;
    r.callsUs = double(s.systemCallNanoseconds) / 1000 / exchanges;
    r.cpuUs = cpu / exchanges;
    r.tripUs = wall / exchanges;
    r.failures = s.failures;
    return r;
}

bool targetMet = true;

void print(const char *name, const Result &r)
{
    const double share = 100.0 * r.softwareUs / r.wireUs;
    targetMet = targetMet && share < 10.0 && r.failures == 0;
    std::printf("%-16s %8.1f %6.1f %6.1f %7.1f %8.1f %7.1f%% %7.1f %7.2f %7.1f %7.1f %s\n", name,
                r.exchanges, r.bytesSent, r.bytesReceived, r.wireUs, r.softwareUs, share, r.callsUs,
                r.softwareUs - r.callsUs, r.cpuUs, r.tripUs, r.failures ? "FAILURES" : "");
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    // The emulator polls without sleeping: waking it would otherwise be
    // counted in the driver's write.
    MvbEmulator::Options options;
    options.busyPoll = true;
    MvbEmulator emulator(options);
    if (!emulator.start()) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(emulator.errorString()));
        return 1;
    }
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    qInstallMessageHandler(quiet);
    if (siu_Init() != 0) {
        std::fprintf(stderr, "cannot open the link on %s\n", qPrintable(emulator.devicePath()));
        return 1;
    }
    MVB_Enable_EMD = true;

    std::printf("MVB link over a pseudo-terminal, %d repetitions a port operation\n", repetitions);
    std::printf("%-16s %8s %6s %6s %7s %8s %8s %7s %7s %7s %7s\n", "operation", "exchgs", "sent", "recv",
                "wire", "software", "sw/wire", "calls", "code", "thr.cpu", "trip");
    std::printf("%-16s %8s %6s %6s %7s %8s %8s %7s %7s %7s %7s\n", "", "per op", "B/op", "B/op", "us/x",
                "us/x", "", "us/x", "us/x", "us/x", "us/x");

    print("bring-up", measure(1, [] {
              mvb_init();
              mvb_setDeviceAddress(0);
              mvb_activate();
          }));

    UNSIGNED16 words[16] = {};
    UNSIGNED16 freshness = 0;
    for (UNSIGNED16 fCode = 1; fCode <= 4; ++fCode) {
        const UNSIGNED16 sink = UNSIGNED16(100 + fCode);
        const UNSIGNED16 source = UNSIGNED16(200 + fCode);
        readProcessData(sink, fCode, words, &freshness, 16); // configure first
        writeProcessData(source, fCode, words);
        emulator.publish(sink, QVector<quint16>(16, 0x1234));
        char name[32];
        std::snprintf(name, sizeof name, "sink read F%u", unsigned(fCode));
        print(name, measure(repetitions, [&] { readProcessData(sink, fCode, words, &freshness, 16); }));
        std::snprintf(name, sizeof name, "source write F%u", unsigned(fCode));
        print(name, measure(repetitions, [&] { writeProcessData(source, fCode, words); }));
    }
    print("freshness only", measure(repetitions, [&] { getFreshnessCount(101, 1, &freshness); }));

    std::printf("target (software time under 10%% of wire time, no failures): %s\n",
                targetMet ? "met" : "NOT met");
    siu_Close();
    emulator.stop();
    return 0;
}
