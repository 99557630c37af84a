/*
 * Keeps the logger's record of clock sets. Each line taken is judged against the last one known by
 * moveBetween: a midnight ages every set and drops those kKeptDays old, while a set records the
 * previous line's date at the front. keeps tells which days the record protects. toBytes and
 * fromBytes write and read it as a short text, and any field that does not spell back exactly as
 * written makes the whole text no record.
 */
#include "bus/day_log_clock_sets.h"

#include <QList>

#include <algorithm>

namespace {

// The first line of every record; fromBytes refuses a text with any other.
constexpr char kHeader[] = "day-log clock sets 1";
constexpr char kLastTag[] = "last ";
constexpr char kSetTag[] = "set ";
constexpr char kDateFormat[] = "yyyy-MM-dd";
constexpr char kTimeFormat[] = "HH:mm:ss";

QDate dateOf(const QByteArray &text)
{
    const QDate date = QDate::fromString(QString::fromLatin1(text), QLatin1String(kDateFormat));
    // Only the one spelling the record writes: a date parsed from another
    // text is damage.
    return date.isValid() && date.toString(QLatin1String(kDateFormat)).toLatin1() == text ? date : QDate();
}

// Same rule as dateOf for the time of day: a null QTime unless the text is its own spelling in
// HH:mm:ss.
QTime timeOf(const QByteArray &text)
{
    const QTime time = QTime::fromString(QString::fromLatin1(text), QLatin1String(kTimeFormat));
    return time.isValid() && time.toString(QLatin1String(kTimeFormat)).toLatin1() == text ? time : QTime();
}

} // namespace

DayLogClockSets::Move DayLogClockSets::moveBetween(const QDate &lastDate, const QTime &lastTime, const QDate &date,
                                                   const QTime &time)
{
    if (date == lastDate)
        return Move::None;
    // Example: after a line at 2026-12-14 20:00:00, one at 2026-12-15 06:00:00 is a midnight; one
    // at 2026-12-15 21:00:00, at 2026-12-17 or at 2026-12-13 is a set.
    return lastDate.addDays(1) == date && time < lastTime ? Move::Midnight : Move::Set;
}

DayLogClockSets::Move DayLogClockSets::takeLine(const QDate &date, const QTime &time)
{
    // The first line known has nothing to compare with and moves nothing; a set records lastDate_
    // before it is overwritten below, so this order is needed.
    const Move move = lastDate_.isValid() ? moveBetween(lastDate_, lastTime_, date, time) : Move::None;
    if (move == Move::Midnight)
        passMidnight();
    else if (move == Move::Set)
        recordSet(lastDate_);
    lastDate_ = date;
    lastTime_ = time;
    return move;
}

void DayLogClockSets::passMidnight()
{
    // A set recorded at 0 is dropped at the kKeptDays-th midnight after it, four with kKeptDays 4.
    for (Set &set : sets_)
        ++set.midnightsSince;
    sets_.erase(std::remove_if(sets_.begin(), sets_.end(),
                               [](const Set &set) { return set.midnightsSince >= kKeptDays; }),
                sets_.end());
}

void DayLogClockSets::recordSet(const QDate &loggedBefore)
{
    // A date already recorded keeps the same days: it is kept from now on.
    sets_.erase(std::remove_if(sets_.begin(), sets_.end(),
                               [&](const Set &set) { return set.loggedBefore == loggedBefore; }),
                sets_.end());
    // Newest first; past kMaxSets the entry at the back, the oldest, is dropped.
    sets_.insert(sets_.begin(), {loggedBefore, 0});
    if (sets_.size() > size_t(kMaxSets))
        sets_.resize(size_t(kMaxSets));
}

bool DayLogClockSets::keeps(const QDate &day) const
{
    return std::any_of(sets_.begin(), sets_.end(), [&](const Set &set) {
        // A set logged before 2026-12-14 keeps 2026-12-11 up to 2026-12-14 and no other day.
        return day <= set.loggedBefore && day > set.loggedBefore.addDays(-kKeptDays);
    });
}

QDate DayLogClockSets::newestSetDate() const { return sets_.empty() ? QDate() : sets_.front().loggedBefore; }

QByteArray DayLogClockSets::toBytes() const
{
    QByteArray bytes = QByteArray(kHeader) + '\n';
    if (lastDate_.isValid())
        bytes += kLastTag + lastDate_.toString(QLatin1String(kDateFormat)).toLatin1() + ' '
            + lastTime_.toString(QLatin1String(kTimeFormat)).toLatin1() + '\n';
    for (const Set &set : sets_)
        bytes += kSetTag + set.loggedBefore.toString(QLatin1String(kDateFormat)).toLatin1() + ' '
            + QByteArray::number(set.midnightsSince) + '\n';
    return bytes;
}

std::optional<DayLogClockSets> DayLogClockSets::fromBytes(const QByteArray &bytes)
{
    // Too large, or not ending in a newline: no record, before any splitting.
    if (bytes.size() > kMaxBytes || !bytes.endsWith('\n'))
        return std::nullopt;
    QList<QByteArray> lines = bytes.chopped(1).split('\n');
    if (lines.takeFirst() != kHeader)
        return std::nullopt;
    DayLogClockSets record;
    if (!lines.isEmpty() && lines.first().startsWith(kLastTag)) {
        // The offset skips "last " (sizeof counts the terminating zero); what is left must split
        // into exactly a date and a time.
        const QList<QByteArray> moment = lines.takeFirst().mid(int(sizeof kLastTag) - 1).split(' ');
        if (moment.size() != 2)
            return std::nullopt;
        record.lastDate_ = dateOf(moment[0]);
        record.lastTime_ = timeOf(moment[1]);
        if (!record.lastDate_.isValid() || !record.lastTime_.isValid())
            return std::nullopt;
    }
    // Counted after the optional last line is taken, so only set lines count against kMaxSets.
    if (lines.size() > kMaxSets)
        return std::nullopt;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.startsWith(kSetTag) ? line.mid(int(sizeof kSetTag) - 1).split(' ')
                                                                   : QList<QByteArray>();
        // A single character limits the count to 0 to 9 before the range check narrows it below
        // kKeptDays; a line without the set tag yields no fields and is refused.
        if (fields.size() != 2 || fields[1].size() != 1)
            return std::nullopt;
        const QDate loggedBefore = dateOf(fields[0]);
        const int midnights = fields[1][0] - '0';
        if (!loggedBefore.isValid() || midnights < 0 || midnights >= kKeptDays)
            return std::nullopt;
        record.sets_.push_back({loggedBefore, midnights});
    }
    return record;
}
