// What one live bus cycle costs, for each cab role:
//  - on the wire: exchanges with the controller, bytes both ways and their
//    time at 460800 baud (11 bits a byte), counted by the controller
//    emulator while the real driver runs the cycle over a pseudo-terminal;
//  - in our processor time: the cycle's own work (packing, decoding, text
//    formatting, hand-over) measured against in-memory ports, and the whole
//    bus thread's processor time per cycle, user and system, with the
//    driver's system calls on the emulated link (a pseudo-terminal here, so
//    mostly the kernel's terminal work), and the link's system calls per
//    exchange.
// Target: the whole thread's processor time per cycle below 5 % of the
// cycle's wire time. The cycles on the link are measured in batches and the
// median batch is reported: on a machine shared with other work a batch
// that was descheduled or lost its caches says nothing about the cycle.
//
//   bench_bus_cycle [cycles]      (default 2000)

#include "bus/bus_cycle.h"
#include "bus/shared_state.h"
#include "mvb/mvb_fixture.h"
#include "bus/mvb_port_source.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "support/bench_timing.h"
#include "support/memory_port_source.h"
#include "support/scripted_vehicle.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sys/resource.h>

namespace {

// User and system processor time of the calling thread, in microseconds.
void threadUserSystemUs(double &user, double &system)
{
    rusage usage{};
    user = system = 0;
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return;
    user = usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec;
    system = usage.ru_stime.tv_sec * 1e6 + usage.ru_stime.tv_usec;
}

using benchtiming::threadCpuUs;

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

struct RoleResult {
    double exchanges = 0, bytes = 0, wireUs = 0;
    double ownCpuUs = 0;   // our work, in-memory ports
    double cycleCpuUs = 0; // with the driver on the emulated link
    double cycleUserUs = 0, cycleSystemUs = 0;
    double callsPerExchange = 0;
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

RoleResult measure(int role, int cycles)
{
    RoleResult result;
    resetSharedState();
    resetProcessImage();
    resetBusWorkingValues();
    MVB_HW_Enable.store(0);
    DDU_Select.store(role);
    File_Loco_No.store(30001);

    // On the emulated link.
    {
        EmulatedLink link(200);
        if (!link.open()) {
            std::fprintf(stderr, "cannot open the emulated link\n");
            return result;
        }
        link.operational();
        ScriptedVehicle vehicle(link.emulator);
        vehicle.load(ScriptedVehicle::defaultScenario());
        vehicle.step(10000);
        MvbPortSource ports;
        BusCycle cycle(ports, standardBusCycleSteps());
        cycle.start();
        for (int n = 0; n < 3; ++n) // configures every port
            cycle.runLive(role);
        link.emulator.resetCounters();
        siu_resetLinkStats();
        const int batches = std::max(5, cycles / 20 / kBatchCycles);
        // The batches by the thread's precise clock (user and system
        // together); the split between them from the whole run, whose
        // accounting is only as fine as the scheduler's tick.
        std::vector<double> perCycle;
        double user0, system0, user1, system1;
        threadUserSystemUs(user0, system0);
        for (int b = 0; b < batches; ++b) {
            const double cpu0 = threadCpuUs();
            for (int n = 0; n < kBatchCycles; ++n) {
                cycle.runLive(role);
                publishImage();
            }
            perCycle.push_back((threadCpuUs() - cpu0) / kBatchCycles);
        }
        threadUserSystemUs(user1, system1);
        std::sort(perCycle.begin(), perCycle.end());
        result.cycleCpuUs = perCycle[perCycle.size() / 2];
        const double userShare = (user1 - user0) / std::max(1.0, (user1 - user0) + (system1 - system0));
        result.cycleUserUs = result.cycleCpuUs * userShare;
        result.cycleSystemUs = result.cycleCpuUs - result.cycleUserUs;
        const int linkCycles = batches * kBatchCycles;
        const MvbEmulator::Counters c = link.emulator.counters();
        result.exchanges = double(c.exchanges) / linkCycles;
        result.bytes = double(c.bytesIn + c.bytesOut) / linkCycles;
        result.wireUs = MvbEmulator::wireTimeUs(c.bytesIn + c.bytesOut) / linkCycles;
        const SiuLinkStats stats = siu_linkStats();
        result.callsPerExchange = stats.exchanges ? double(stats.systemCalls) / stats.exchanges : 0;
    }

    // Our own work alone.
    NullVehicleSide none;
    ScriptedVehicle vehicle(none);
    vehicle.load(ScriptedVehicle::defaultScenario());
    vehicle.step(10000);
    MemoryPortSource ports;
    fillFromVehicle(ports, vehicle);
    BusCycle cycle(ports, standardBusCycleSteps());
    cycle.start();
    cycle.runLive(role);
    const double cpu0 = threadCpuUs();
    for (int n = 0; n < cycles; ++n) {
        cycle.runLive(role);
        publishImage();
    }
    result.ownCpuUs = (threadCpuUs() - cpu0) / cycles;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(20, atoi(argv[1])) : 2000;
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    platform::setRootOverride(root.path());
    platform::RecordingRunner runner(root.path());
    platform::setRunner(&runner);
    qputenv("QT_LOGGING_RULES", "*.debug=false");

    std::printf("bench_bus_cycle: one live bus cycle, %d cycles measured\n", cycles);
    std::printf("%-5s %9s %7s %8s %10s %8s %28s %10s %10s\n", "role", "exchanges", "bytes", "wire ms",
                "own cpu us", "own/wire", "thread cpu us (user+system)", "cpu/wire", "calls/exch");
    bool met = true;
    for (int role : {3, 4}) {
        const RoleResult r = measure(role, cycles);
        const double own = r.wireUs > 0 ? r.ownCpuUs / r.wireUs : 1;
        const double whole = r.wireUs > 0 ? r.cycleCpuUs / r.wireUs : 1;
        met = met && whole < 0.05;
        std::printf("%-5s %9.0f %7.0f %8.2f %10.1f %7.3f%% %14.0f (%5.0f+%5.0f) %9.2f%% %10.2f\n",
                    role == 3 ? "DDU1" : "DDU2", r.exchanges, r.bytes, r.wireUs / 1000, r.ownCpuUs, own * 100,
                    r.cycleCpuUs, r.cycleUserUs, r.cycleSystemUs, whole * 100, r.callsPerExchange);
    }
    std::printf("target: the bus thread's cpu per cycle (user+system) below 5%% of wire time: %s\n",
                met ? "met" : "NOT met");
    platform::setRunner(nullptr);
    return met ? 0 : 2;
}
