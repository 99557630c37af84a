#pragma once
// The worker-thread objects of the program.
//
// Each is one object for the whole run, made on first use (a QThread needs
// the application's thread data, so none is built before main) and never
// deleted: a thread that did not end in time must not lose its object.
// They are used like the pointers they stand for: mvbThread->start(),
// fileThread->DDS_INFO_Write(), locodataupdatethread->isFinished().
//
// mvbThread          the bus thread; started by form_load, restarted by the tick
// fileThread         a recorder object that is never started: the GUI thread
//                    calls its file functions directly (main runs its own)
// loadThread         the loader; started by the diagnosis list and the
//                    process-variable browser for one load each
// locodataupdatethread  the parameter log; started by form_load, restarted
//                    by the tick

#include "bus/locodata_update_thread.h"
#include "bus/mvb_thread.h"
#include "recorder/file_thread.h"
#include "recorder/load_thread.h"

#include <QThread>

// Run on a worker thread as it ends (after its run()), see stopThread.
void noteThreadEnded();

template <typename T>
class ThreadObject {
public:
    T *get()
    {
        if (!object_) {
            object_ = new T;
            QObject::connect(object_, &QThread::finished, object_, &noteThreadEnded, Qt::DirectConnection);
        }
        return object_;
    }
    T *operator->() { return get(); }
    operator T *() { return get(); }
    // True once the object exists (nothing else creates it).
    bool exists() const { return object_ != nullptr; }

private:
    T *object_ = nullptr; // constant-initialised: no code runs before main
};

extern ThreadObject<Mvb_Thread> mvbThread;
extern ThreadObject<file_thread> fileThread;
extern ThreadObject<Load_Thread> loadThread;
extern ThreadObject<locodata_update_thread> locodataupdatethread;

// Asks `thread` to end and waits at most `timeoutMs` for it. True when it has
// ended (or never ran); everything a thread object above did before it
// ended then happens before what the caller does next, also as the thread
// sanitizer sees it. A thread that does not end in time is logged and left
// running: the process exit ends it.
bool stopThread(QThread *thread, int timeoutMs);

// The work of background commands (a copy to or from the stick, a mount, a
// reboot) is cut short by the stop's request (platform/stop_request.h),
// which main makes as its event loop ends: a copy ends at its next chunk,
// an external command's wait by the stop's deadline. The threads' stops and
// that work run side by side and share this budget, counted from the
// request (from the call of stopWorkerThreads when nothing requested it):
// the stop waits for the work only for what is left of it, never for a
// span of its own after the threads' stops, and leaves the rest of the
// program's 2 s to its exit.
constexpr int kBackgroundWorkStopMs = 1700;
// The last part of that budget, after the external commands' deadline: for
// the work to kill a command and end.
constexpr int kCommandEndMs = 300;

// Requests the program's stop (platform::requestStop) with the budget
// above, and asks the logger and the bus thread to end, so they end side
// by side; main calls it as its event loop ends.
void requestProgramStop();

// Stops every worker thread object that exists, each within its own bound,
// and waits for the background commands' work (maintenance_commands) for
// what is left of the stop's budget. Called once the event loop has ended.
// True when every one has ended.
bool stopWorkerThreads();
