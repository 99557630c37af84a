// Cost of the MVB link over a pseudo-terminal against the controller
// emulator: exchanges and bytes of one bring-up, of one sink read and of one
// source write for each F-code, with the measured time per exchange beside
// the wire time that the same bytes take at 460800 baud (11 bits a byte).
//
// Columns, per exchange; "median" is the median repetition's, "mean" the
// mean over every repetition (one that was descheduled says nothing about
// the driver, but counts in the mean):
//   wire      the wire time of the exchange's bytes
//   software  elapsed time less the time spent waiting for the reply: the
//             driver's code and the system calls that send and read
//   sw/wire   software against wire
//   calls     of which in those system calls (median)
//   bare      the same calls (write the frame, poll, read the reply) made
//             on the same terminal by a loop of the benchmark's own,
//             without the driver, right after the operation (median)
//   code      software less calls: the driver's code alone (median)
//   calls n/x system calls an exchange (median)
//   thr.cpu   processor time of the calling thread, which also holds the
//             kernel's cost of putting the waiting thread to sleep and
//             waking it
//   trip      elapsed time, with the pseudo-terminal's hand-over and the
//             emulator's answer
//
// What the driver decides is its code and how many system calls an exchange
// takes; the time of each call is the kernel's. On a pseudo-terminal a
// write copies the bytes to the other end and wakes a kernel worker to pass
// them on to its reader, so the calls cost about the same whatever the
// frame's size: on the short exchanges (a read's 3 bytes and 2-byte reply,
// a write's 5 bytes and 1-byte reply: 119 to 143 us of wire) a few
// microseconds of calls are already a tenth of the wire time, and on a
// loaded machine the calls' elapsed time also holds the time the thread
// waited for a processor. That time is the emulated link's and this
// machine's, not the board's UART's: it is reported beside the bare calls'
// time, not judged.
// Target, over the port operations (the bring-up runs once, at start and
// after a lost link): the driver's code under 10 % of the wire time and no
// failures. The system calls an exchange are reported beside it: three
// (one write, one poll, one read) when the reply arrives whole, more when
// the peer sends it in parts. The whole bus thread's processor time, the
// calls, sleeps and wake-ups included, is judged per cycle by
// bench_bus_cycle.
//
//   bench_mvb_link [repetitions]

#include "mvb/mvbc.h"
#include "mvb/mvblpi.h"
#include "mvb/mvbspc.h"
#include "support/mvb_emulator.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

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
    // per exchange, microseconds: the mean over all repetitions, and the
    // median repetition's (one that was descheduled says nothing about the
    // driver)
    double wireUs = 0;
    double softwareUs = 0, softwareMedianUs = 0;
    double callsUs = 0, callsMedianUs = 0;
    double codeMedianUs = 0;
    double cpuUs = 0;
    double tripUs = 0;
    double systemCallsMedian = 0;
    double bareCallsUs = -1; // the same calls without the driver, medians; -1 not measured
    unsigned long long failures = 0;

    double share(double us) const { return wireUs > 0 ? 100.0 * us / wireUs : 100.0; }
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Result measure(int repetitions, const std::function<void()> &operation)
{
    siu_resetLinkStats();
    std::vector<double> software, calls, code, systemCalls;
    const double cpu0 = clockUs(CLOCK_THREAD_CPUTIME_ID);
    double wall = 0;
    for (int i = 0; i < repetitions; ++i) {
        const SiuLinkStats before = siu_linkStats();
        const double t0 = clockUs(CLOCK_MONOTONIC);
        operation();
        const double elapsed = clockUs(CLOCK_MONOTONIC) - t0;
        const SiuLinkStats after = siu_linkStats();
        wall += elapsed;
        const double n = std::max(1.0, double(after.exchanges - before.exchanges));
        const double sw = (elapsed - double(after.waitNanoseconds - before.waitNanoseconds) / 1000) / n;
        const double c = double(after.systemCallNanoseconds - before.systemCallNanoseconds) / 1000 / n;
        software.push_back(sw);
        calls.push_back(c);
        code.push_back(sw - c);
        systemCalls.push_back(double(after.systemCalls - before.systemCalls) / n);
    }
    const double cpu = clockUs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    const SiuLinkStats s = siu_linkStats();
    const double exchanges = std::max(1.0, double(s.exchanges));
    Result r;
    r.exchanges = double(s.exchanges) / repetitions;
    r.bytesSent = double(s.bytesSent) / repetitions;
    r.bytesReceived = double(s.bytesReceived) / repetitions;
    r.wireUs = MvbEmulator::wireTimeUs(s.bytesSent + s.bytesReceived) / exchanges;
    r.softwareUs = (wall - double(s.waitNanoseconds) / 1000) / exchanges;
    r.softwareMedianUs = median(software);
    r.callsUs = double(s.systemCallNanoseconds) / 1000 / exchanges;
    r.callsMedianUs = median(calls);
    r.codeMedianUs = median(code);
    r.cpuUs = cpu / exchanges;
    r.tripUs = wall / exchanges;
    r.systemCallsMedian = median(systemCalls);
    r.failures = s.failures;
    return r;
}

// The same system calls of an exchange (look for waiting bytes, write the
// frame, poll, read the reply) made on the emulator's pseudo-terminal by a loop of our own,
// without the driver, right after the driver's own run: what the calls
// cost at that moment whoever makes them. Medians of the write's and the
// reads' time a frame; the poll is waiting, as in the driver's figures.
struct BareExchanges {
    double writeUs = 0, readUs = 0;
    bool ok = false;
};

BareExchanges bareExchanges(const QString &device, int repetitions, bool writeFrames)
{
    BareExchanges result;
    // The driver's line settings stay as they are: the same terminal.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return result;
    // A word of traffic memory that nothing else uses once the driver is
    // done: read, or written with its own value.
    constexpr UNSIGNED16 kAddress = 0x3FF0;
    UNSIGNED8 frame[kSiuWriteFrameBytes] = {};
    siu_generateAddress(kAddress, frame);
    frame[0] |= writeFrames ? SIU_WRITE_CMD : SIU_READ_CMD;
    const size_t frameBytes = writeFrames ? kSiuWriteFrameBytes : kSiuReadFrameBytes;
    const ssize_t replyBytes = writeFrames ? 1 : kSiuReadReplyBytes;
    std::vector<double> writes, reads;
    for (int i = 0; i < repetitions; ++i) {
        UNSIGNED8 reply[16];
        double t0 = clockUs(CLOCK_MONOTONIC);
        const bool nothingWaits = ::read(fd, reply, sizeof reply) < 0 && errno == EAGAIN;
        double readUs = clockUs(CLOCK_MONOTONIC) - t0;
        if (!nothingWaits)
            break;
        t0 = clockUs(CLOCK_MONOTONIC);
        const ssize_t sent = ::write(fd, frame, frameBytes);
        writes.push_back(clockUs(CLOCK_MONOTONIC) - t0);
        if (sent != ssize_t(frameBytes))
            break;
        ssize_t got = 0;
        while (got < replyBytes) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) != 1)
                break;
            t0 = clockUs(CLOCK_MONOTONIC);
            const ssize_t r = ::read(fd, reply + got, sizeof reply - size_t(got));
            readUs += clockUs(CLOCK_MONOTONIC) - t0;
            if (r <= 0)
                break;
            got += r;
        }
        if (got != replyBytes)
            break;
        reads.push_back(readUs);
    }
    ::close(fd);
    if (int(reads.size()) != repetitions)
        return result;
    result.writeUs = median(writes);
    result.readUs = median(reads);
    result.ok = true;
    return result;
}

// The port operations' figures, gathered for the verdict.
struct Summary {
    double worstMedianShare = 0, worstMeanShare = 0, leastMeanShare = 1e9;
    double worstCodeShare = 0;
    double leastCallsUs = 1e9, worstCallsUs = 0;
    double leastBareUs = 1e9, worstBareUs = 0;
    double mostCalls = 0;
    unsigned long long failures = 0;

    void add(const Result &r)
    {
        worstMedianShare = std::max(worstMedianShare, r.share(r.softwareMedianUs));
        worstMeanShare = std::max(worstMeanShare, r.share(r.softwareUs));
        leastMeanShare = std::min(leastMeanShare, r.share(r.softwareUs));
        worstCodeShare = std::max(worstCodeShare, r.share(r.codeMedianUs));
        leastCallsUs = std::min(leastCallsUs, r.callsMedianUs);
        worstCallsUs = std::max(worstCallsUs, r.callsMedianUs);
        if (r.bareCallsUs >= 0) {
            leastBareUs = std::min(leastBareUs, r.bareCallsUs);
            worstBareUs = std::max(worstBareUs, r.bareCallsUs);
        }
        mostCalls = std::max(mostCalls, r.systemCallsMedian);
        failures += r.failures;
    }
};

Summary portOperations;

void print(const char *name, const Result &r)
{
    char bare[16] = "-";
    if (r.bareCallsUs >= 0)
        std::snprintf(bare, sizeof bare, "%.1f", r.bareCallsUs);
    std::printf("%-16s %7.1f %6.1f %5.1f %6.1f %6.1f %6.1f %6.1f%% %6.1f %5s %6.2f %5.2f %7.1f %6.1f %7.1f %s\n",
                name, r.exchanges, r.bytesSent, r.bytesReceived, r.wireUs, r.softwareMedianUs, r.softwareUs,
                r.share(r.softwareMedianUs), r.callsMedianUs, bare, r.codeMedianUs, r.systemCallsMedian, r.cpuUs,
                r.tripUs, r.share(r.softwareUs), r.failures ? "FAILURES" : "");
}

// Measures, prints and counts one port operation, with the bare calls of
// its kind of frame measured right after it.
void portOperation(const char *name, const QString &device, int repetitions, bool writes,
                   const std::function<void()> &operation)
{
    Result r = measure(repetitions, operation);
    const BareExchanges bare = bareExchanges(device, std::min(repetitions, 1000), writes);
    r.bareCallsUs = bare.ok ? bare.writeUs + bare.readUs : -1;
    print(name, r);
    portOperations.add(r);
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
    const QString device = emulator.devicePath();

    std::printf("MVB link over a pseudo-terminal, %d repetitions a port operation\n", repetitions);
    std::printf("%-16s %7s %6s %5s %6s %13s %7s %6s %5s %6s %5s %7s %6s %7s\n", "", "exchgs", "sent", "recv", "wire",
                "software", "sw/wire", "calls", "bare", "code", "calls", "thr.cpu", "trip", "sw/wire");
    std::printf("%-16s %7s %6s %5s %6s %6s %6s %7s %6s %5s %6s %5s %7s %6s %7s\n", "operation", "per op", "B/op",
                "B/op", "us/x", "median", "mean", "median", "us/x", "us/x", "us/x", "n/x", "us/x", "us/x", "mean");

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
        portOperation(name, device, repetitions, false, [&] { readProcessData(sink, fCode, words, &freshness, 16); });
        std::snprintf(name, sizeof name, "source write F%u", unsigned(fCode));
        portOperation(name, device, repetitions, true, [&] { writeProcessData(source, fCode, words); });
    }
    portOperation("freshness only", device, repetitions, false, [&] { getFreshnessCount(101, 1, &freshness); });
    siu_Close();
    emulator.stop();

    const Summary &s = portOperations;
    std::printf("port operations, medians: the driver's code at most %.2f%% of the wire time; at most %.2f "
                "system calls an exchange (a read that finds no byte waiting, one write, one poll, one read when the "
                "reply arrives whole)\n",
                s.worstCodeShare, s.mostCalls);
    std::printf("with the time of those calls on this pseudo-terminal (%.1f to %.1f us an exchange; the same "
                "calls without the driver %.1f to %.1f us): software at most %.1f%% of the wire time in the "
                "median repetition, %.1f%% to %.1f%% over every repetition, descheduled ones included "
                "(reported, not judged: the emulated link's and this machine's cost, not the driver's)\n",
                s.leastCallsUs, s.worstCallsUs, s.leastBareUs, s.worstBareUs, s.worstMedianShare,
                s.leastMeanShare, s.worstMeanShare);
    const bool met = s.worstCodeShare < 10.0 && s.failures == 0;
    std::printf("target (the driver's code under 10%% of the wire time in every port operation, no failures): "
                "%s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 2;
}
