#pragma once
// Work the GUI thread does in several steps (the pictures of the start,
// each a file read and decoded) run one step at a turn of its event loop:
// what the loop serves between two steps, a stop signal above all, waits
// for one step at most, not for all of them.

#include <QObject>

#include <functional>
#include <vector>

namespace platform {

// Runs `steps` in order on `context`'s thread, one a turn of its event
// loop, the first at the next turn. Once a stop signal has come
// (StopSignals::arrived()) or `context` has gone, the steps left are
// dropped: the program stops, and nothing waits for them.
void runStepByStep(QObject *context, std::vector<std::function<void()>> steps);

} // namespace platform
