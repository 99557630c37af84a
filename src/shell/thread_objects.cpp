#include "shell/thread_objects.h"

#include "bus/clock_setting.h"
#include "platform/log_areas.h"
#include "platform/stop_request.h"
#include "shell/maintenance_commands.h"

#include <QDeadlineTimer>
#include <QDebug>

#include <mutex>

ThreadObject<Mvb_Thread> mvbThread;
ThreadObject<file_thread> fileThread;
ThreadObject<Load_Thread> loadThread;
ThreadObject<locodata_update_thread> locodataupdatethread;

namespace {

// A stop request cuts short the bus thread's serial exchange in progress
// and ends a bring-up at its next step; its longest blocking step is setting
// the clock: two commands of at most kCommandTimeoutMs each, then one serial
// reply. The recorder may be writing a record.
constexpr int kBusStopMs = 2 * clocksetting::kCommandTimeoutMs + 1000;
constexpr int kLoggerStopMs = 2000;
constexpr int kRecorderStopMs = 5000;
constexpr int kLoaderStopMs = 5000;

// Qt tells that a thread has ended through a lock of its own that the thread
// sanitizer cannot see; each thread object takes this one as it ends, and
// stopThread after it, so that what the thread did (the events it posted,
// the strings it let go) is seen to come before what the caller does next.
std::mutex threadEnds;

} // namespace

void noteThreadEnded()
{
    const std::lock_guard<std::mutex> ended(threadEnds);
}

bool stopThread(QThread *thread, int timeoutMs)
{
    if (!thread)
        return true;
    if (thread->isRunning()) {
        thread->requestInterruption();
        if (!thread->wait(QDeadlineTimer(timeoutMs))) {
            qCWarning(logarea::run) << "Thread" << thread->metaObject()->className() << "did not end within" << timeoutMs << "ms";
            return false;
        }
    }
    const std::lock_guard<std::mutex> ended(threadEnds);
    return true;
}

void requestProgramStop()
{
    platform::requestStop(kBackgroundWorkStopMs - kCommandEndMs);
    // The logger and the bus thread asked at once: what each does as it
    // ends (the logger's last save, the bus thread's exchange cut short)
    // runs beside the other's and the recorder's, not after them. The
    // loader is asked only as it is stopped: no waiting load may start
    // after that.
    if (locodataupdatethread.exists())
        locodataupdatethread->stop();
    if (mvbThread.exists())
        mvbThread->requestInterruption();
}

bool stopWorkerThreads()
{
    const QDeadlineTimer ownBudget(kBackgroundWorkStopMs);
    bool stopped = true;
    if (locodataupdatethread.exists()) {
        locodataupdatethread->stop();
        stopped = stopThread(locodataupdatethread, kLoggerStopMs) && stopped;
    }
    if (mvbThread.exists())
        stopped = stopThread(mvbThread, kBusStopMs) && stopped;
    if (fileThread.exists())
        stopped = stopThread(fileThread, kRecorderStopMs) && stopped;
    if (loadThread.exists()) {
        // No waiting load may start once the loader has stopped.
        loadThread->dropWaiting();
        stopped = stopThread(loadThread, kLoaderStopMs) && stopped;
        // Reports not yet delivered belong to the listeners of this run.
        loadThread->dropReports();
    }
    const qint64 requested = platform::stopTimeLeftMs();
    const qint64 leftMs = requested >= 0 ? requested + kCommandEndMs : ownBudget.remainingTime();
    if (!maintenance_commands::waitForWork(int(leftMs))) {
        qCWarning(logarea::run) << "A background command did not end within the stop's" << kBackgroundWorkStopMs << "ms";
        stopped = false;
    }
    return stopped;
}
