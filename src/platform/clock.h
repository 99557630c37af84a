#pragma once
// The one seam for "now": the program asks this clock for the local time so
// that tests can fix it.

#include <QDateTime>

namespace platform {

QDateTime now();
qint64 nowSecs();

// Milliseconds of a clock that only moves forward, for intervals (a clock
// set by hand or from the bus must not stretch or cut them). While a test
// has fixed the clock it follows the fixed moment instead, so intervals
// pass exactly when the test moves the clock on.
qint64 steadyMs();

// Tests: freeze the clock at a moment, move it on, or let it run again.
void setFixedNow(const QDateTime &moment);
void advanceFixedNow(qint64 milliseconds);
void clearFixedNow();
// Tests: fix steadyMs() apart from the wall clock, as on a unit whose clock
// is set by hand or from the bus while its steady clock runs on.
// advanceFixedNow moves both on; clearFixedNow lets both run again.
void setFixedSteadyMs(qint64 milliseconds);

// A time at or before 31/12/2017 23:59:59 (Unix 1514764799) means the
// board's clock has not been set.
constexpr qint64 kLastUnsetClockSecs = 1514764799;
inline bool isClockSet(qint64 unixSecs) { return unixSecs > kLastUnsetClockSecs; }

} // namespace platform
