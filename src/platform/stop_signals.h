#pragma once
// SIGTERM, SIGINT and SIGHUP as an orderly stop: the handler only writes the
// signal number into a pipe (all it may safely do), and a socket notifier on
// the thread that made the StopSignals object calls `onStop` from its event
// loop, where the program stops the way its Exit button does.
//
// The handlers are installed first of all (installHandlers(), at the top of
// main), before the application, its fonts and its window: a signal at any
// moment of the start meets them. Until the program is up
// (orderlyFromNow()), a signal ends it at once, as the default action
// would: the notifier is served only once the start-up is over, and the
// rest of a start-up (building and first drawing the window) can outlast
// the stop's 2 s on a loaded board. The handler says so in the log first,
// with the time since the start. Once the program stops (a first signal, or
// its event loop ended), a further signal is only noted, to the process's
// end: the stop runs to its own exit status and last lines. Nothing the start-up writes is left
// half-written by that: every whole file is replaced by a rename, every log
// is appended a record at a time, as they are made to survive a power cut.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

class StopSignals : public QObject {
public:
    // Installs the handlers and the pipe they write to, once; the time of
    // the start is taken here. Before any other part of the program, so a
    // signal during the start is said in the log. False when the pipe or a
    // handler could not be set up (logged). Any thread, before threads are
    // made.
    static bool installHandlers();

    // Serves the signals from this thread's event loop (installing the
    // handlers when they are not yet); one object at a time. `onStop` gets
    // the signal.
    explicit StopSignals(std::function<void(int)> onStop, QObject *parent = nullptr);
    // Puts the default handlers back, unless the program stops.
    ~StopSignals() override;

    // False when the pipe or a handler could not be set up (logged).
    bool isInstalled() const { return installed_; }

    // From now on a signal stops the program in order (through `onStop`);
    // before, it ends it at once. Any thread.
    static void orderlyFromNow();

    // The program stops (its event loop has ended): from now on, as after
    // a first stop signal, a signal is only noted (the first said after
    // the stop's own line, the rest counted and said as the process
    // exits) and the stop runs to its own exit status; the handlers stay
    // to the process's end. A signal the event loop did not serve (one
    // that came as the Exit button's click was served) is the first of
    // those noted. Any thread.
    static void stoppingFromNow();

    // Says how many stop signals came while stopping without a line of
    // their own; run as the process exits (once; a second call says
    // nothing). A signal after it is said at a falling pace.
    static void sayCountAtTheExit();

    // True once a stop signal has come (from orderlyFromNow() on), before
    // the event loop serves it too: work the GUI thread does in one go (a
    // picture's read) looks here between its steps and leaves the rest, so
    // the stop is served within its 2 s. Any thread.
    static bool arrived();

private:
    void readPending();

    std::function<void(int)> onStop_;
    QSocketNotifier *notifier_ = nullptr;
    bool installed_ = false;
};

} // namespace platform
