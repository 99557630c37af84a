#pragma once
// A benchmark step that runs the GUI's event loop: the wall time until a
// condition holds, the longest gap between two ticks of a 10 ms timer of the
// GUI thread meanwhile (a GUI stall), beside the targets when given, and the
// CPU time the GUI thread and the whole process spent: on a busy machine the
// wall time grows with the wait for a core, the CPU times do not.

#include "support/bench_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace benchtiming {

// CPU time of the whole process (every thread), in milliseconds.
inline double processCpuMs()
{
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0)
        return 0;
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Runs the event loop until `done` (60 s at most); returns the wall time.
inline qint64 measureGui(const char *what, const std::function<bool()> &done, qint64 targetMs = 0,
                         qint64 gapTargetMs = 50)
{
    const double guiCpuStart = threadCpuUs();
    const double processCpuStart = processCpuMs();
    QElapsedTimer wall, sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = qMax(longest, sinceTick.restart()); });
    wall.start();
    sinceTick.start();
    ticker.start();
    // The loop sleeps until an event comes (the ticker's at the latest), as
    // the display's own event loop does; a polling loop would take a core
    // from the threads under measurement.
    while (!done() && wall.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    longest = qMax(longest, sinceTick.elapsed());
    const qint64 ms = wall.elapsed();
    std::printf("%-32s %8lld ms   longest GUI gap %5lld ms", what, ms, longest);
    if (targetMs > 0)
        std::printf("   (targets %lld ms, gap %lld ms) %s", targetMs, gapTargetMs,
                    ms < targetMs && longest <= gapTargetMs ? "ok" : "OVER");
    else
        std::printf("   (gap target %lld ms) %s", gapTargetMs, longest <= gapTargetMs ? "ok" : "OVER");
    std::printf("\n%-32s CPU: GUI thread %.0f ms, process %.0f ms\n", "", (threadCpuUs() - guiCpuStart) / 1e3,
                processCpuMs() - processCpuStart);
    return ms;
}

} // namespace benchtiming
