#include "bus/mvb_port_source.h"

#include "mvb/mvblpi.h"

#include <algorithm>

quint16 MvbPortSource::readSink(quint16 logAddr, quint16 fCode, quint16 *words)
{
    UNSIGNED16 fresh = kNeverReceived;
    if (readProcessData(logAddr, fCode, words, &fresh, kMaxPortWords) != 0) {
        // No data were delivered (a link failure, or error bits on the
        // port): the words left in the buffer are not this port's news.
        return std::max<quint16>(fresh, kStaleFreshness + 1);
    }
    return fresh;
}

void MvbPortSource::writeSource(quint16 logAddr, quint16 fCode, const quint16 *words)
{
    writeProcessData(logAddr, fCode, words);
}

quint16 MvbPortSource::freshness(quint16 logAddr, quint16 fCode)
{
    UNSIGNED16 fresh = kNeverReceived;
    getFreshnessCount(logAddr, fCode, &fresh);
    return fresh;
}

void MvbPortSource::releaseSources()
{
    lp_releaseSources();
}
