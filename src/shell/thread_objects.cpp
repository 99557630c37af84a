#include "shell/thread_objects.h"

#include "bus/clock_setting.h"

#include <QDebug>

ThreadObject<Mvb_Thread> mvbThread;
ThreadObject<file_thread> fileThread;
ThreadObject<Load_Thread> loadThread;
ThreadObject<locodata_update_thread> locodataupdatethread;

namespace {

// A live bus pass may be inside a serial exchange that waits up to a second
// for the controller's reply; the recorder may be writing a record.
// The bus thread's longest blocking step is setting the clock: two commands
// of at most kCommandTimeoutMs each, then one serial reply.
constexpr int kBusStopMs = 2 * clocksetting::kCommandTimeoutMs + 1000;
constexpr int kLoggerStopMs = 2000;
constexpr int kRecorderStopMs = 5000;
constexpr int kLoaderStopMs = 5000;

} // namespace

bool stopThread(QThread *thread, int timeoutMs)
{
    if (!thread || !thread->isRunning())
        return true;
    thread->requestInterruption();
    if (thread->wait(QDeadlineTimer(timeoutMs)))
        return true;
    qWarning() << "Thread" << thread->metaObject()->className() << "did not end within" << timeoutMs << "ms";
    return false;
}

bool stopWorkerThreads()
{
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
    }
    return stopped;
}
