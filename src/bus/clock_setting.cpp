/*
 * Decides whether a time read from a port should reset the clocks and, if so, runs date and then
 * hwclock through the command runner. setClockFrom checks freshness, then the earliest time, then
 * the tolerance, so each refusal has its own outcome; setClocks runs hwclock only after date
 * succeeded.
 */
#include "bus/clock_setting.h"

#include "platform/clock.h"
#include "platform/command_runner.h"
#include "platform/log_areas.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDebug>
#include <QStringList>

namespace clocksetting {

bool clockSettingDue(bool fresh, quint32 t, qint64 nowSecs)
{
    if (!fresh || t <= kEarliestTime)
        return false;
    // Taken as qint64 so a port time behind our clock gives a negative difference instead of
    // wrapping. With now = 1000, t = 1005 gives 5, which is not due; t = 1006 or 994 is due.
    const qint64 difference = static_cast<qint64>(t) - nowSecs;
    return difference > kToleranceSecs || difference < -kToleranceSecs;
}

QString dateArgument(quint32 t)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t))
        .toString(QStringLiteral("MMddHHmmyyyy.ss"));
}

Outcome setClockFrom(bool fresh, quint32 t)
{
    if (!fresh)
        return Outcome::StalePort;
    if (t <= kEarliestTime)
        return Outcome::TimeNotSet;
    // The freshness and earliest-time checks already passed, so only the tolerance decides here.
    if (!clockSettingDue(fresh, t, platform::nowSecs()))
        return Outcome::WithinTolerance;

    return setClocks(dateArgument(t));
}

Outcome setClocks(const QString &dateArg)
{
    platform::CommandRunner &runner = platform::runner();
    const platform::CommandResult date = runner.run(QStringLiteral("date"), {dateArg}, kCommandTimeoutMs);
    if (!date.ok) {
        // Copying an unchanged system time into the hardware clock would
        // gain nothing; the next cycle tries again.
        qCDebug(logarea::system) << "Clock setting: date failed" << date.exitCode << date.error.trimmed();
        return Outcome::DateFailed;
    }
    const platform::CommandResult hwclock = runner.run(
        QStringLiteral("hwclock"),
        {QStringLiteral("-w"), QStringLiteral("-f"), platform::rtcDevice()}, kCommandTimeoutMs);
    if (!hwclock.ok) {
        qCDebug(logarea::system) << "Clock setting: hwclock failed" << hwclock.exitCode << hwclock.error.trimmed();
        return Outcome::HwclockFailed;
    }
    return Outcome::Set;
}

} // namespace clocksetting
