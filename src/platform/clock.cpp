#include "platform/clock.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

namespace platform {
namespace {
QMutex clockMutex;
bool fixed = false;
QDateTime fixedMoment;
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
        if (fixed)
            return fixedMoment.toMSecsSinceEpoch();
    }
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
}

void clearFixedNow()
{
    QMutexLocker lock(&clockMutex);
    fixed = false;
}

} // namespace platform
