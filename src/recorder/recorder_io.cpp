/*
 * Each lock is a function-local static, built on first use and shared by every caller.
 */
#include "recorder/recorder_io.h"

namespace recorderio {

QMutex &storeMutex()
{
    static QMutex mutex;
    return mutex;
}

QMutex &conditionMutex()
{
    static QMutex mutex;
    return mutex;
}

QMutex &stampMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace recorderio
