#pragma once
// A log line that outside input can trigger without end (a flooded serial
// link, a bus that sends more events than the recorder takes) is written at
// most once an interval, with the count of what happened since the last
// line. The caller keeps a running total of the occurrences and offers it
// on every pass; the counter says when a line is due and how many new
// occurrences it reports. Occurrences left over at the end of a flood are
// reported at the first pass after the interval.

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace platform {

class RateLimitedCount {
public:
    static constexpr qint64 kDefaultIntervalMs = 1000;

    RateLimitedCount() = default;
    explicit RateLimitedCount(qint64 intervalMs) : intervalMs_(intervalMs) {}

    // The occurrences not yet reported when `total` has moved and no line
    // was written in the last interval; the caller writes one line with the
    // result. 0 when no line is due (the occurrences stay counted).
    qint64 due(qint64 total);
    // Occurrences counted but not yet reported.
    qint64 pending(qint64 total) const { return total - reported_; }

private:
    qint64 intervalMs_ = kDefaultIntervalMs;
    qint64 reported_ = 0;
    qint64 lastLineMs_ = 0;
    bool lineWritten_ = false;
};

// What a line says of the occurrences it reports, a count due():
// "(2 times since the last line)", "(1 time since the last line)"; `one`
// and `many` name them otherwise ("record not written", "records not
// written").
QString sinceTheLastLine(qint64 count, QStringView one = u"time", QStringView many = u"times");

} // namespace platform
