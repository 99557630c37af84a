// Cost of the MVB link over a pseudo-terminal against the controller
// emulator: exchanges and bytes of one bring-up, of one sink read and of one
// source write for each F-code, with the measured time per exchange beside
// the wire time that the same bytes take at 460800 baud (11 bits a byte).
//
// "software" is the driver's own time per exchange: the elapsed time less
// the time spent waiting for the reply (building frames, the system calls
// that send, flush and read, decoding). "thread CPU" is the processor time
// of the calling thread, which also holds the kernel's cost of putting the
// waiting thread to sleep and waking it; "round trip" is the elapsed time,
// with the pseudo-terminal's hand-over and the emulator's answer.
// "user" is the thread's user-mode processor time alone: the driver's code
// without the kernel's work in its system calls.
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

#include <sys/resource.h>
#include <functional>

namespace {

double threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// User and system processor time of the calling thread.
void threadTimesUs(double *user, double *system)
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    *user = usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec;
    *system = usage.ru_stime.tv_sec * 1e6 + usage.ru_stime.tv_usec;
}

double wallUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

struct Result {
    double exchanges = 0; // per operation
    double bytesSent = 0;
    double bytesReceived = 0;
    double softwareUs = 0; // per exchange
    double cpuUs = 0;
    double userUs = 0;
    double wallUs = 0;
    double wireUs = 0;
    unsigned long long failures = 0;
};

Result measure(int repetitions, const std::function<void()> &operation)
{
    siu_resetLinkStats();
    const double cpu0 = threadCpuUs();
    double user0 = 0, system0 = 0, user1 = 0, system1 = 0;
    threadTimesUs(&user0, &system0);
    const double wall0 = wallUs();
    for (int i = 0; i < repetitions; ++i)
        operation();
    const double cpu = threadCpuUs() - cpu0;
    threadTimesUs(&user1, &system1);
    const double wall = wallUs() - wall0;
    const SiuLinkStats s = siu_linkStats();
    Result r;
    r.exchanges = double(s.exchanges) / repetitions;
    r.bytesSent = double(s.bytesSent) / repetitions;
    r.bytesReceived = double(s.bytesReceived) / repetitions;
    r.softwareUs = (wall - double(s.waitMicroseconds)) / double(s.exchanges);
    r.cpuUs = cpu / double(s.exchanges);
    r.userUs = (user1 - user0) / double(s.exchanges);
    r.wallUs = wall / double(s.exchanges);
    r.wireUs = MvbEmulator::wireTimeUs(s.bytesSent + s.bytesReceived) / double(s.exchanges);
    r.failures = s.failures;
    return r;
}

bool worst = true;

void print(const char *name, const Result &r)
{
    const double share = 100.0 * r.softwareUs / r.wireUs;
    worst = worst && share < 10.0 && r.failures == 0;
    std::printf("%-16s %8.1f %6.1f %6.1f %8.1f %8.1f %7.1f%% %8.2f %8.1f %8.1f %s\n", name, r.exchanges,
                r.bytesSent, r.bytesReceived, r.wireUs, r.softwareUs, share, r.userUs, r.cpuUs, r.wallUs,
                r.failures ? "FAILURES" : "");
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
    std::printf("%-16s %8s %6s %6s %8s %8s %8s %8s %8s %8s\n", "operation", "exchgs", "sent", "recv",
                "wire", "software", "sw/wire", "user", "thr.cpu", "trip");
    std::printf("%-16s %8s %6s %6s %8s %8s %8s %8s %8s %8s\n", "", "per op", "B/op", "B/op", "us/x",
                "us/x", "", "us/x", "us/x", "us/x");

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

    std::printf("target (software time under 10%% of wire time, no failures): %s\n", worst ? "met" : "NOT met");
    siu_Close();
    emulator.stop();
    return 0;
}
