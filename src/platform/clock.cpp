/*
 * Gives the wall clock and a steady millisecond count, either of which tests can freeze; one mutex
 * guards the frozen state that the setters and readers share.
 */
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

namespace platform {
namespace {
QMutex clockMutex;
bool fixed = false;
QDateTime fixedMoment;
bool steadyFixed = false;
qint64 fixedSteady = 0;
} // namespace

QDateTime now()
{
    QMutexLocker lock(&clockMutex);
    return fixed ? fixedMoment : QDateTime::currentDateTime();
}

qint64 nowSecs() { return now().toSecsSinceEpoch(); }

qint64 steadyMs()
{
    {
        QMutexLocker lock(&clockMutex);
        if (steadyFixed)
            return fixedSteady;
        // With only the wall clock frozen, intervals follow the frozen moment's epoch
        // milliseconds, so advanceFixedNow(500) adds 500 here too.
        if (fixed)
            return fixedMoment.toMSecsSinceEpoch();
    }
    // Started on the first unfrozen call, so the count runs from then.
    static const QElapsedTimer sinceStart = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return sinceStart.elapsed();
}

void setFixedNow(const QDateTime &moment)
{
    QMutexLocker lock(&clockMutex);
    fixed = true;
    fixedMoment = moment;
}

void advanceFixedNow(qint64 milliseconds)
{
    QMutexLocker lock(&clockMutex);
    if (fixed)
        fixedMoment = fixedMoment.addMSecs(milliseconds);
    if (steadyFixed)
        fixedSteady += milliseconds;
}

void clearFixedNow()
{
    QMutexLocker lock(&clockMutex);
    // The frozen values stay stored but unread until a setter freezes again.
    fixed = false;
    steadyFixed = false;
}

void setFixedSteadyMs(qint64 milliseconds)
{
    QMutexLocker lock(&clockMutex);
    steadyFixed = true;
    fixedSteady = milliseconds;
}

} // namespace platform
