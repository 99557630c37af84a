#pragma once
// The external commands the pop-ups start after a right access code and the
// user's confirmations: the touch recalibration (remove the calibration
// file, then restart the board), the restart after a software update, and
// the removal of the parameter logs. Each goes through the command runner
// (program and arguments, no shell, bounded waits) on a worker thread, so
// the GUI keeps running while a command runs; the result comes back to the
// GUI thread and the pop-up reports it as it is.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace maintenance_commands {

struct Outcome {
    bool ok = false;
    // For a failure: which step failed, for the log.
    QString failedStep;
};

// Runs `work` on a worker thread and then `done` with its outcome on the
// thread of `context` (the GUI thread). When `context` is destroyed first,
// `done` is not called.
void runInBackground(QObject *context, std::function<Outcome()> work, std::function<void(const Outcome &)> done);

// Hands a call from the worker to the GUI thread (a progress report).
using HandToGui = std::function<void(std::function<void()>)>;

// As runInBackground, for work that reports as it goes: each call `work`
// hands runs on the thread of `context`, in the order handed and before
// `done`, and only while `context` exists. The calls cross through a
// hand-over under a lock of ours (platform::HandOver), never as events
// posted from the worker.
void runInBackgroundReporting(QObject *context, std::function<Outcome(const HandToGui &)> work,
                              std::function<void(const Outcome &)> done);

// True once every command started by runInBackground has ended and its
// outcome has been handled, that of a command started while outcomes were
// handled included; turns this (the GUI) thread's event loop while it
// waits, at most `timeoutMs` (tests, before they take their runner and
// window away).
bool waitUntilIdle(int timeoutMs);

// True once the work of every command started by runInBackground has
// ended, without turning the event loop (the program's stop, once its loop
// has ended: no command's work may outlive what it uses); waits at most
// `timeoutMs`. Outcomes not yet handled are left.
bool waitForWork(int timeoutMs);

// Removes the touch calibration file (an absent file counts as removed) and,
// only when it is gone, restarts the board.
Outcome recalibrateTouch();
// Restarts the board.
Outcome restartBoard();
// The event records: every file of the parameter-log folder whose name
// begins with "LOCO_" (listed by the program, case-sensitive), as paths.
QStringList parameterLogs();
// Removes every file of the parameter-log folder whose name begins with
// "LOCO_" (files only, listed by the program, no shell pattern) and checks
// that none is left.
Outcome removeParameterLogs();

// Waits of the commands.
constexpr int kRemoveTimeoutMs = 10000;
constexpr int kRebootTimeoutMs = 5000;

} // namespace maintenance_commands
