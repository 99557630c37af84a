#pragma once
// Calls that a worker thread hands to the thread that made this object (the
// GUI thread): the worker queues them under a lock of ours and wakes that
// thread through an eventfd; a socket notifier there takes the whole queue
// under the same lock and runs the calls in the order they were handed.
//
// Why not queued signals: a queued call is an event posted into Qt's
// per-thread event list, which Qt guards with a lock of its own that the
// thread sanitizer cannot see, so every post from the worker looks like a
// race against the GUI thread posting to itself. Here the worker touches no
// Qt state at all: what it hands over crosses under our mutex, and the
// wake-up is a system call.
//
// The worker never waits on the GUI thread (the lock is held only to move
// calls in or out), and the GUI thread never waits on the worker.

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace platform {

class HandOver : public QObject {
public:
    using Call = std::function<void()>;

    explicit HandOver(QObject *parent = nullptr);
    ~HandOver() override;
    HandOver(const HandOver &) = delete;
    HandOver &operator=(const HandOver &) = delete;

    // Any thread. Queues `call` to run on the thread that made this object.
    void hand(Call call);

    // The making thread. Runs every call queued so far, in order; calls
    // handed while they run wait for the next pass of the event loop.
    void run();

    // Any thread. Forgets the calls not yet run (their listeners are gone).
    void drop();

private:
    void wake();

    std::mutex lock_;
    std::vector<Call> queued_; // under lock_
    int wakeFd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *poll_ = nullptr; // only when the eventfd could not be made (logged)
    bool running_ = false;   // making thread: run() is under way
    bool againAfterBatch_ = false; // a nested run() left calls for the next pass
};

} // namespace platform
