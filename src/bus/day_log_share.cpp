#include "bus/day_log_share.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>

void LinesBeforeRun::wrote(const QDate &day, qint64 bytesBefore, std::optional<qint64> newestMs)
{
    const auto noted = files_.find(day);
    if (noted == files_.end()) {
        if (bytesBefore > 0)
            files_[day] = Lines{bytesBefore, newestMs};
        return;
    }
    if (bytesBefore < noted->second.bytes)
        noted->second.bytes = bytesBefore;
    if (noted->second.bytes <= 0)
        files_.erase(noted);
}

void LinesBeforeRun::cut(const QDate &day, qint64 bytes)
{
    const auto noted = files_.find(day);
    if (noted == files_.end())
        return;
    noted->second.bytes -= bytes;
    if (noted->second.bytes <= 0)
        files_.erase(noted);
}

void LinesBeforeRun::forget(const QDate &day) { files_.erase(day); }

void LinesBeforeRun::keepOnly(const std::vector<QDate> &held)
{
    const std::set<QDate> days(held.begin(), held.end());
    for (auto noted = files_.begin(); noted != files_.end();)
        noted = days.count(noted->first) ? std::next(noted) : files_.erase(noted);
}

std::optional<LinesBeforeRun::Lines> LinesBeforeRun::of(const QDate &day) const
{
    const auto noted = files_.find(day);
    return noted == files_.end() ? std::nullopt : std::optional<Lines>(noted->second);
}

std::vector<DayFilePart> partsOldestFirst(const std::vector<HeldDayFile> &files, const DayLogWriteOrder &order,
                                          const LinesBeforeRun *before)
{
    std::vector<DayFilePart> parts;
    parts.reserve(files.size() + (before ? size_t(before->size()) : 0));
    for (const HeldDayFile &file : files) {
        const std::optional<qint64> newest = order.lastWrittenMs(file.day);
        const std::optional<LinesBeforeRun::Lines> held = before ? before->of(file.day) : std::nullopt;
        const qint64 heldBytes = held ? std::min(held->bytes, file.bytes) : 0;
        if (heldBytes > 0)
            parts.push_back({file.day, held->newestMs, heldBytes, heldBytes == file.bytes});
        if (file.bytes > heldBytes || file.bytes == 0)
            parts.push_back({file.day, newest, file.bytes - heldBytes, true});
    }
    // Not known first; a file's head before the rest of it on a tie.
    std::stable_sort(parts.begin(), parts.end(), [](const DayFilePart &a, const DayFilePart &b) {
        return std::make_tuple(a.newestMs.has_value(), a.newestMs.value_or(0), a.day, a.last)
            < std::make_tuple(b.newestMs.has_value(), b.newestMs.value_or(0), b.day, b.last);
    });
    return parts;
}
