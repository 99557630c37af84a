#pragma once
// The one seam for "now": the program asks this clock for the local time so
// that tests can fix it.

#include <QDateTime>

namespace platform {

QDateTime now();
qint64 nowSecs();

// Tests: freeze the clock at a moment, move it on, or let it run again.
void setFixedNow(const QDateTime &moment);
void advanceFixedNow(qint64 milliseconds);
void clearFixedNow();

// A time at or before 31/12/2017 23:59:59 (Unix 1514764799) means the
// board's clock has not been set.
constexpr qint64 kLastUnsetClockSecs = 1514764799;
inline bool isClockSet(qint64 unixSecs) { return unixSecs > kLastUnsetClockSecs; }

} // namespace platform
