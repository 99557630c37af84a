// What the display's live bus cycle costs, for each cab role, with the
// vehicle moving as the display sees it run: the scripted vehicle advances
// by each cycle's wire time before the next cycle, so the VCU life signs
// change from one cycle to the next and the cycle reads the diagnostic
// stream (3611-3618) as the display does with live VCUs; and with the port
// list of the sample tree loaded as the display loads it at start-up, whose
// ports the cycle measures the age of for the telegram view.
//  - on the wire: exchanges with the controller, bytes both ways and their
//    time at 460800 baud (11 bits a byte), counted by the controller
//    emulator while the real driver, behind the same link supervision as the
//    bus thread's, runs the cycle over a pseudo-terminal;
//  - in our processor time: the cycle's own work (packing, decoding, text
//    formatting, hand-over) measured against in-memory ports, and the whole
//    bus thread's processor time per cycle, user and system, with the
//    driver's system calls on the emulated link (a pseudo-terminal here, so
//    mostly the kernel's terminal work and the thread's sleeps and wake-ups
//    between a request and its reply), and the link's system calls per
//    exchange.
// For comparison it also gives the wire figures of a cycle in which the VCU
// life signs stand still (the vehicle not advanced), where the stream is
// not read.
// Target: the whole thread's processor time per cycle below 5 % of the
// cycle's wire time. The cycles on the link (one in twenty of the cycles
// asked for) are measured in batches and the
// median batch is reported: on a machine shared with other work a batch
// that was descheduled or lost its caches says nothing about the cycle.
// The vehicle's advance between cycles is not counted: on the board the
// other units do that work.
//
//   bench_bus_cycle [cycles]      (default 2000)
//
// With DDU_BENCH_WIRE_TIME=1 the emulator sends each reply after its wire
// time, as the board's UART delivers it (the emulator's --wire-time): the
// replies of a batch then arrive in parts, each part a poll and a read.

#include "bus/bus_cycle.h"
#include "bus/controller_bringup.h"
#include "bus/mvb_port_source.h"
#include "bus/port_list.h"
#include "bus/shared_state.h"
#include "mvb/mvb_fixture.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "support/bench_timing.h"
#include "support/memory_port_source.h"
#include "support/scripted_vehicle.h"

#include "sample_tree.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sys/resource.h>

namespace {

// User and system processor time of the calling thread, in microseconds,
// and its context switches: voluntary (it slept, waiting for a reply) and
// involuntary (another thread was given its processor).
struct ThreadUsage {
    double userUs = 0, systemUs = 0;
    double voluntary = 0, involuntary = 0;
};

ThreadUsage threadUsage()
{
    rusage usage{};
    ThreadUsage u;
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return u;
    u.userUs = usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec;
    u.systemUs = usage.ru_stime.tv_sec * 1e6 + usage.ru_stime.tv_usec;
    u.voluntary = double(usage.ru_nvcsw);
    u.involuntary = double(usage.ru_nivcsw);
    return u;
}

using benchtiming::threadCpuUs;

// The cost of reading the thread's clock once, so that cycles timed one by
// one are not charged for their own timing.
double clockReadUs()
{
    std::vector<double> reads;
    for (int n = 0; n < 1001; ++n) {
        const double a = threadCpuUs();
        const double b = threadCpuUs();
        reads.push_back(b - a);
    }
    std::sort(reads.begin(), reads.end());
    return reads[reads.size() / 2];
}

// Every port the scenario sends, fresh, in an in-memory source.
void fillFromVehicle(MemoryPortSource &ports, const ScriptedVehicle &vehicle)
{
    for (const QString &unit : ScriptedVehicle::units())
        for (quint16 port : ScriptedVehicle::portsOf(unit)) {
            const QVector<quint16> w = vehicle.portWords(port);
            for (int k = 0; k < w.size(); ++k)
                ports.setWord(port, k, w[k]);
            ports.setFreshness(port, 0);
        }
}

struct WireFigures {
    double exchanges = 0, bytes = 0, wireUs = 0;
};

WireFigures wireSince(const MvbEmulator::Counters &before, const MvbEmulator::Counters &after, int cycles)
{
    WireFigures w;
    const quint64 bytes = (after.bytesIn + after.bytesOut) - (before.bytesIn + before.bytesOut);
    w.exchanges = double(after.exchanges - before.exchanges) / cycles;
    w.bytes = double(bytes) / cycles;
    w.wireUs = MvbEmulator::wireTimeUs(bytes) / cycles;
    return w;
}

struct RoleResult {
    WireFigures moving;   // the display's cycle: life signs moving
    WireFigures standing; // life signs standing still: no stream read
    double ownCpuUs = 0;  // our work, in-memory ports
    double cycleCpuUs = 0; // with the driver on the emulated link
    double cycleUserUs = 0, cycleSystemUs = 0;
    double callsPerExchange = 0;
    double voluntarySwitches = 0, involuntarySwitches = 0; // a cycle
    unsigned long long failures = 0; // failed exchanges on the link
    bool ok = false;
};

constexpr int kBatchCycles = 10;

// A port source that counts nothing: the emulator's vehicle side, used only
// to fill the in-memory source from the same scenario.
class NullVehicleSide : public MvbVehicleSide {
public:
    void publish(quint16, const QVector<quint16> &) override {}
    void stopPort(quint16) override {}
    QVector<quint16> sourceWords(quint16) const override { return {}; }
    void setPortErrors(quint16, quint16) override {}
    void advanceMs(quint32) override {}
    quint64 nowMs() const override { return 0; }
};

// The vehicle's advance before the next cycle: the last cycle's wire time,
// the time a cycle takes on the board, at least one millisecond.
quint32 advanceMsFor(double wireUs) { return quint32(std::max(1.0, std::round(wireUs / 1000))); }

void prepareRole(int role)
{
    resetSharedState();
    resetSharedTables();
    resetProcessImage();
    resetBusWorkingValues();
    portlist::Read_Port_Data_BUFFER();
    MVB_HW_Enable.store(0); // the controller in full operation: the link is usable
    DDU_Select.store(role);
    File_Loco_No.store(30001);
}

// The cycle on the emulated link, through the link supervision the bus
// thread puts in front of the driver.
bool measureOnLink(int role, int cycles, double clockUs, RoleResult &result)
{
    // DDU_BENCH_WIRE_TIME=1: the replies paced at the wire's speed, so
    // that they arrive in parts as on the board.
    MvbEmulator::Options options;
    options.wireTime = qEnvironmentVariableIsSet("DDU_BENCH_WIRE_TIME");
    EmulatedLink link(kPatientReplyTimeoutMs, options);
    if (!link.open()) {
        std::fprintf(stderr, "cannot open the emulated link\n");
        return false;
    }
    link.operational();
    ScriptedVehicle vehicle(link.emulator);
    vehicle.load(ScriptedVehicle::defaultScenario());
    vehicle.step(10000);
    MvbPortSource driver;
    ControllerLink ports(driver);
    BusCycle cycle(ports, standardBusCycleSteps());
    cycle.start();

    // Configures every port, the stream's included.
    quint32 advanceMs = 150;
    for (int n = 0; n < 3; ++n) {
        vehicle.step(advanceMs);
        const MvbEmulator::Counters before = link.emulator.counters();
        cycle.runLive(role);
        advanceMs = advanceMsFor(wireSince(before, link.emulator.counters(), 1).wireUs);
    }
    // Life signs standing still: the first such cycle reads no stream but,
    // as DDU1, still reads the wheel port by the life-sign states of the
    // cycle before; the second reads neither.
    cycle.runLive(role);
    {
        const MvbEmulator::Counters before = link.emulator.counters();
        cycle.runLive(role);
        result.standing = wireSince(before, link.emulator.counters(), 1);
    }
    // Back to the moving vehicle before the measured cycles.
    vehicle.step(advanceMs);
    cycle.runLive(role);

    link.emulator.resetCounters();
    siu_resetLinkStats();
    // A cycle on the link takes real time: one in twenty of the cycles asked
    // for run there.
    const int batches = std::max(5, cycles / 20 / kBatchCycles);
    // The batches by the thread's precise clock (user and system together);
    // the split between them from the whole run, whose accounting is only
    // as fine as the scheduler's tick.
    std::vector<double> perCycle;
    const ThreadUsage usage0 = threadUsage();
    MvbEmulator::Counters last = link.emulator.counters();
    for (int b = 0; b < batches; ++b) {
        double batchUs = 0;
        for (int n = 0; n < kBatchCycles; ++n) {
            vehicle.step(advanceMs);
            const double cpu0 = threadCpuUs();
            cycle.runLive(role);
            publishImage();
            batchUs += threadCpuUs() - cpu0 - clockUs;
            const MvbEmulator::Counters now = link.emulator.counters();
            advanceMs = advanceMsFor(wireSince(last, now, 1).wireUs);
            last = now;
        }
        perCycle.push_back(batchUs / kBatchCycles);
    }
    const ThreadUsage usage1 = threadUsage();
    std::sort(perCycle.begin(), perCycle.end());
    result.cycleCpuUs = perCycle[perCycle.size() / 2];
    const double user = usage1.userUs - usage0.userUs;
    const double system = usage1.systemUs - usage0.systemUs;
    const double userShare = user / std::max(1.0, user + system);
    const int linkCycles = batches * kBatchCycles;
    result.voluntarySwitches = (usage1.voluntary - usage0.voluntary) / linkCycles;
    result.involuntarySwitches = (usage1.involuntary - usage0.involuntary) / linkCycles;
    result.cycleUserUs = result.cycleCpuUs * userShare;
    result.cycleSystemUs = result.cycleCpuUs - result.cycleUserUs;
    result.moving = wireSince(MvbEmulator::Counters{}, link.emulator.counters(), linkCycles);
    const SiuLinkStats stats = siu_linkStats();
    result.callsPerExchange = stats.exchanges ? double(stats.systemCalls) / stats.exchanges : 0;
    result.failures = stats.failures;
    return true;
}

// Our own work alone, against in-memory ports that move as the vehicle does.
double measureOwnWork(int role, int cycles, double clockUs)
{
    NullVehicleSide none;
    ScriptedVehicle vehicle(none);
    vehicle.load(ScriptedVehicle::defaultScenario());
    vehicle.step(10000);
    MemoryPortSource ports;
    fillFromVehicle(ports, vehicle);
    BusCycle cycle(ports, standardBusCycleSteps());
    cycle.start();
    cycle.runLive(role);
    std::vector<double> perCycle;
    for (int n = 0; n < cycles; ++n) {
        vehicle.step(150);
        fillFromVehicle(ports, vehicle);
        const double cpu0 = threadCpuUs();
        cycle.runLive(role);
        publishImage();
        perCycle.push_back(threadCpuUs() - cpu0 - clockUs);
    }
    double sum = 0;
    for (double us : perCycle)
        sum += us;
    return sum / perCycle.size();
}

RoleResult measure(int role, int cycles, double clockUs)
{
    RoleResult result;
    prepareRole(role);
    if (!measureOnLink(role, cycles, clockUs, result))
        return result;
    prepareRole(role);
    result.ownCpuUs = measureOwnWork(role, cycles, clockUs);
    result.ok = true;
    return result;
}

const char *roleName(int role) { return role == 3 ? "DDU1" : "DDU2"; }

// The driver's and the energy file's progress lines would mix with the
// figures: only warnings and worse are shown.
void warningsOnly(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(warningsOnly);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the sample tree draws its images
    const int cycles = argc > 1 ? std::max(20, atoi(argv[1])) : 2000;
    QTemporaryDir root;
    QString error;
    if (!root.isValid() || !sampletree::makeSampleTree(root.path(), &error)) {
        std::fprintf(stderr, "cannot make the sample tree: %s\n", qPrintable(error));
        return 1;
    }
    platform::setRootOverride(root.path());
    platform::RecordingRunner runner(root.path());
    platform::setRunner(&runner);
    const double clockUs = clockReadUs();

    std::printf("bench_bus_cycle: the display's live bus cycle with the VCU life signs moving (the vehicle\n"
                "advanced by each cycle's wire time, the diagnostic stream read), %d cycles measured\n",
                cycles);
    std::printf("%-5s %9s %7s %8s %10s %8s %28s %10s %10s\n", "role", "exchanges", "bytes", "wire ms",
                "own cpu us", "own/wire", "thread cpu us (user+system)", "cpu/wire", "calls/exch");
    RoleResult results[2];
    const int roles[2] = {3, 4};
    bool met = true;
    for (int i = 0; i < 2; ++i) {
        const RoleResult &r = results[i] = measure(roles[i], cycles, clockUs);
        if (!r.ok)
            return 1;
        const double own = r.moving.wireUs > 0 ? r.ownCpuUs / r.moving.wireUs : 1;
        const double whole = r.moving.wireUs > 0 ? r.cycleCpuUs / r.moving.wireUs : 1;
        met = met && whole < 0.05;
        std::printf("%-5s %9.0f %7.0f %8.2f %10.1f %7.3f%% %14.0f (%5.0f+%5.0f) %9.2f%% %10.2f\n",
                    roleName(roles[i]), r.moving.exchanges, r.moving.bytes, r.moving.wireUs / 1000,
                    r.ownCpuUs, own * 100, r.cycleCpuUs, r.cycleUserUs, r.cycleSystemUs, whole * 100,
                    r.callsPerExchange);
    }
    for (int i = 0; i < 2; ++i)
        if (results[i].failures)
            std::printf("%s: %llu failed exchanges on the link (a cycle with them is not the display's usual "
                        "cycle)\n",
                        roleName(roles[i]), results[i].failures);
    std::printf("the thread's context switches a cycle on the link:");
    for (int i = 0; i < 2; ++i)
        std::printf(" %s %.0f voluntary (waits for a reply), %.1f involuntary (preempted);", roleName(roles[i]),
                    results[i].voluntarySwitches, results[i].involuntarySwitches);
    std::printf("\n");
    std::printf("with the VCU life signs standing still (no stream read):");
    for (int i = 0; i < 2; ++i)
        std::printf(" %s %.0f exchanges, %.0f bytes, %.2f ms;", roleName(roles[i]), results[i].standing.exchanges,
                    results[i].standing.bytes, results[i].standing.wireUs / 1000);
    std::printf("\n");
    std::printf("target: the whole bus thread's cpu per cycle (user+system) below 5%% of the wire time "
                "(%.2f ms DDU1, %.2f ms DDU2): %s\n",
                0.05 * results[0].moving.wireUs / 1000, 0.05 * results[1].moving.wireUs / 1000,
                met ? "met" : "NOT met");
    platform::setRunner(nullptr);
    return met ? 0 : 2;
}
