#pragma once
// The DDU2 display takes its clock from the time that DDU1 sends in port
// 3010. The clock is set only from a fresh port carrying a time after
// 2018-01-01 00:00:00 UTC, and only when it differs from our own clock by
// more than 5 seconds; then the system time is set with `date` and copied
// into the hardware clock with `hwclock`.

#include <QString>
#include <QtGlobal>

namespace clocksetting {

// A time at or before this counts as a sender whose clock is not set.
constexpr quint32 kEarliestTime = 1514764800;
constexpr qint64 kToleranceSecs = 5;
constexpr int kCommandTimeoutMs = 5000;

enum class Outcome {
    StalePort,      // port 3010 stale: nothing done
    TimeNotSet,     // the sender's clock is not set
    WithinTolerance,
    Set,            // date and hwclock ran
    DateFailed,     // date failed; the hardware clock was left alone
    HwclockFailed,  // date ran, hwclock failed
};

// Whether a time `t` read from a port with the given freshness should set a
// clock that reads `nowSecs`.
bool clockSettingDue(bool fresh, quint32 t, qint64 nowSecs);

// `t` as local time in the argument form of date: MMddHHmmyyyy.ss.
QString dateArgument(quint32 t);

// Sets the system time with `date` (argument MMddHHmmyyyy.ss) and copies it
// into the hardware clock with `hwclock`, both through the command runner
// with bounded waits. Returns Set, DateFailed or HwclockFailed.
Outcome setClocks(const QString &dateArg);

// Applies the rule with the platform clock and the command runner.
Outcome setClockFrom(bool fresh, quint32 t);

} // namespace clocksetting
