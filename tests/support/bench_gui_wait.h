#pragma once
// A benchmark step that runs the GUI's event loop: the wall time until a
// condition holds, and the longest gap between two ticks of a 10 ms timer
// of the GUI thread meanwhile (a GUI stall), printed on one line.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace benchtiming {

// Runs the event loop until `done` (60 s at most); returns the wall time.
inline qint64 measureGui(const char *what, const std::function<bool()> &done)
{
    QElapsedTimer wall, sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = qMax(longest, sinceTick.restart()); });
    wall.start();
    sinceTick.start();
    ticker.start();
    while (!done() && wall.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = qMax(longest, sinceTick.elapsed());
    const qint64 ms = wall.elapsed();
    std::printf("%-32s %8lld ms   longest GUI gap %5lld ms\n", what, ms, longest);
    return ms;
}

} // namespace benchtiming
