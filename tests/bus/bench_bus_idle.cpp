// What the bus thread costs while it has nothing to exchange, as a share of
// one core of the process's processor time over a stretch of wall time:
//  - without a cab: idle passes with pauses between them;
//  - with its controller gone: the link lost, a bring-up tried after every
//    pause on a device path that leads nowhere.
// A spinning thread takes a whole core. Target: under 5 % each.
//
//   bench_bus_idle [seconds]      (default 2, for each case)

#include "bus_link_fixture.h"
#include "bus/bus_working_values.h"
#include "bus/controller_bringup.h"
#include "bus/mvb_thread.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "mvb/mvb_fixture.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "support/memory_port_source.h"
#include "support/scripted_vehicle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {

constexpr double kTargetShare = 0.05;

double processCpuSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The process's processor time over `seconds` of wall time, per second.
double shareOver(double seconds)
{
    const double before = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    return (processCpuSeconds() - before) / (wall.elapsed() / 1000.0);
}

void report(const char *what, double share)
{
    std::printf("%-44s %5.1f %% of one core   (target under %.0f %%)\n", what, share * 100, kTargetShare * 100);
}

template <typename Done>
bool waitUntil(Done done, int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QThread::msleep(10);
    return done();
}

bool withoutCab(double seconds)
{
    buslink::resetBusStateAsAtStart();
    MVB_HW_Enable.store(0);
    DDU_Select.store(0);
    MemoryPortSource ports;
    Mvb_Thread thread;
    thread.usePortSource(&ports);
    thread.useSteps({});
    thread.start();
    if (!waitUntil([] { return DDU_MVB_Thread_Life.load() >= 3; }, 10000))
        return false;
    report("bus thread without a cab", shareOver(seconds));
    thread.requestInterruption();
    return thread.wait(10000);
}

bool controllerGone(double seconds, const QString &devicePath)
{
    buslink::resetBusStateAsAtStart();
    auto emulator = std::make_unique<MvbEmulator>();
    if (!emulator->start() || !QFile::link(emulator->devicePath(), devicePath))
        return false;
    ScriptedVehicle vehicle(*emulator);
    vehicle.load(QStringLiteral("0 loco 31005 31006\n0 catenary 25.0\n"));
    vehicle.publish();
    DDU_Select.store(3);
    controller::requestBringUp(true);
    Mvb_Thread thread;
    thread.useSteps({});
    ControllerLink::Timing timing;
    timing.retryMs = 500;
    thread.useLinkTiming(timing);
    thread.start();
    bool ok = waitUntil([] { return MVB_HW_Enable.load() == 0; }, 60000);
    if (ok) {
        emulator.reset();
        ok = waitUntil([] { return MVB_HW_Enable.load() == -1; }, 60000);
    }
    if (ok)
        report("bus thread with its controller gone", shareOver(seconds));
    thread.requestInterruption();
    ok = thread.wait(10000) && ok;
    siu_Close();
    QFile::remove(devicePath);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(0.5, QByteArray(argv[1]).toDouble()) : 2.0;
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    platform::setRootOverride(root.path());
    platform::RecordingRunner runner;
    platform::setRunner(&runner);
    const QString devicePath = root.filePath(QStringLiteral("mvb-link"));
    qputenv("DDU_MVB_TTY", devicePath.toLocal8Bit());
    // The bring-up's log lines are not part of the report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    const bool ok = withoutCab(seconds) && controllerGone(seconds, devicePath);
    platform::setRunner(nullptr);
    platform::setRootOverride(QString());
    if (!ok)
        std::fprintf(stderr, "bench_bus_idle: the bus thread did not reach the state to measure\n");
    return ok ? 0 : 1;
}
