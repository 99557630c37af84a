#include "platform/rate_limited_log.h"

#include "platform/clock.h"

namespace platform {

qint64 RateLimitedCount::due(qint64 total)
{
    if (total < reported_)
        reported_ = 0; // the counter started again
    if (total == reported_)
        return 0;
    const qint64 now = steadyMs();
    // A test clock set back counts as a new interval rather than a long wait.
    if (lineWritten_ && now >= lastLineMs_ && now - lastLineMs_ < intervalMs_)
        return 0;
    const qint64 fresh = total - reported_;
    reported_ = total;
    lastLineMs_ = now;
    lineWritten_ = true;
    return fresh;
}

QString sinceTheLastLine(qint64 count, QStringView one, QStringView many)
{
    return QStringLiteral("(%1 %2 since the last line)").arg(count).arg(count == 1 ? one : many);
}

} // namespace platform
