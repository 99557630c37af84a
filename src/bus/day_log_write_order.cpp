#include "bus/day_log_write_order.h"

#include "platform/clock.h"

#include <QList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr char kHeader[] = "day-log write order 1";
constexpr char kRunningTag[] = "running ";
constexpr char kCompleteTag[] = "complete ";
constexpr char kUnknown[] = "-";
constexpr char kDateFormat[] = "yyyy-MM-dd";

QDate dateOf(const QByteArray &text)
{
    const QDate date = QDate::fromString(QString::fromLatin1(text), QLatin1String(kDateFormat));
    // Only the one spelling the record writes: a date parsed from another
    // text is damage.
    return date.isValid() && date.toString(QLatin1String(kDateFormat)).toLatin1() == text ? date : QDate();
}

// A count as the record writes it: decimal digits, no sign, no leading zero.
std::optional<qint64> countOf(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > DayLogWriteOrder::kMaxDigits || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A count as the reader takes it: one past its digits is written as the
// largest, never as a record the next run refuses.
QByteArray countText(qint64 value)
{
    return QByteArray::number(std::clamp<qint64>(value, 0, DayLogWriteOrder::kMaxCount));
}

} // namespace

void RunningClock::resumeFrom(qint64 savedMs)
{
    runningMs_ = std::clamp<qint64>(savedMs, 0, DayLogWriteOrder::kMaxCount);
    lastSteadyMs_ = platform::steadyMs();
}

qint64 RunningClock::nowMs()
{
    const qint64 steady = platform::steadyMs();
    if (steady > lastSteadyMs_)
        runningMs_ += std::min(steady - lastSteadyMs_, DayLogWriteOrder::kMaxCount - runningMs_);
    lastSteadyMs_ = steady;
    return runningMs_;
}

void DayLogWriteOrder::takeHeldFiles(const std::vector<HeldFile> &held)
{
    // A record that did not list every held file pushed some out at its
    // cap, in this run or one before: each was written no later than the
    // least recent entry it still knows (what is pushed out is the least
    // recent, and what stays is only written again later).
    if (!listsEveryHeldFile_) {
        std::optional<qint64> leastRecent;
        for (const auto &file : files_)
            if (file.second.writtenMs && (!leastRecent || *file.second.writtenMs < *leastRecent))
                leastRecent = file.second.writtenMs;
        if (leastRecent)
            notePushedOut(Entry{leastRecent, 0});
    }
    std::vector<std::pair<QDate, Entry>> kept;
    kept.reserve(held.size());
    for (const HeldFile &file : held) {
        const auto listed = files_.find(file.day);
        // Not known: first listed now (the running clock resumes from the
        // record's running time), unless listed so before.
        Entry entry{std::nullopt, file.bytes, savedRunningMs_};
        if (listed != files_.end() && listed->second.bytes == file.bytes)
            entry = listed->second;
        else if (listed != files_.end() || listsEveryHeldFile_)
            entry.writtenMs = savedRunningMs_; // written after the save
        kept.emplace_back(file.day, entry);
    }
    // Past kMaxFiles the least recently written go (see writtenBefore),
    // found by one partial sort however many files are held: a clock that
    // names a new date every second makes a file a second.
    if (kept.size() > size_t(kMaxFiles)) {
        const auto mostRecentFirst = [](const auto &a, const auto &b) {
            return entryBefore(b.first, b.second, a.first, a.second);
        };
        std::nth_element(kept.begin(), kept.begin() + kMaxFiles, kept.end(), mostRecentFirst);
        for (auto left = kept.begin() + kMaxFiles; left != kept.end(); ++left)
            notePushedOut(left->second);
        kept.resize(size_t(kMaxFiles));
    }
    // Every held file has its entry unless some were left out at the cap.
    listsEveryHeldFile_ = kept.size() == held.size();
    files_ = std::map<QDate, Entry>(kept.begin(), kept.end());
}

void DayLogWriteOrder::wrote(const QDate &day, qint64 bytes, qint64 runningMs)
{
    const bool added = files_.find(day) == files_.end();
    files_[day] = Entry{runningMs, bytes, 0};
    if (added && files_.size() > size_t(kMaxFiles)) {
        pushOutLeastRecent();
        listsEveryHeldFile_ = false; // the file pushed out is still held
    }
}

void DayLogWriteOrder::forget(const QDate &day) { files_.erase(day); }

void DayLogWriteOrder::cutTo(const QDate &day, qint64 bytes)
{
    if (const auto listed = files_.find(day); listed != files_.end())
        listed->second.bytes = bytes;
}

void DayLogWriteOrder::keepOnly(const std::vector<HeldFile> &held)
{
    std::map<QDate, Entry> kept;
    for (const HeldFile &file : held)
        if (const auto listed = files_.find(file.day); listed != files_.end())
            kept.insert(*listed);
    listsEveryHeldFile_ = kept.size() == held.size();
    files_ = std::move(kept);
}

std::vector<QDate> DayLogWriteOrder::days() const
{
    std::vector<QDate> listed;
    listed.reserve(files_.size());
    for (const auto &file : files_)
        listed.push_back(file.first);
    return listed;
}

void DayLogWriteOrder::pushOutLeastRecent()
{
    const auto least = std::min_element(files_.begin(), files_.end(), [](const auto &a, const auto &b) {
        return entryBefore(a.first, a.second, b.first, b.second);
    });
    if (least != files_.end()) {
        notePushedOut(least->second);
        files_.erase(least);
    }
}

void DayLogWriteOrder::notePushedOut(const Entry &entry)
{
    // A file of unknown time keeps, once pushed out, the protection of its
    // first listing.
    const qint64 at = entry.writtenMs ? *entry.writtenMs : entry.firstListedMs;
    if (!pushedOutMs_ || at > *pushedOutMs_)
        pushedOutMs_ = at;
}

bool DayLogWriteOrder::knows(const QDate &day) const { return lastWrittenMs(day).has_value(); }

std::optional<qint64> DayLogWriteOrder::lastWrittenMs(const QDate &day) const
{
    const auto entry = files_.find(day);
    return entry == files_.end() ? std::nullopt : entry->second.writtenMs;
}

std::optional<qint64> DayLogWriteOrder::firstListedMs(const QDate &day) const
{
    const auto entry = files_.find(day);
    if (entry == files_.end() || entry->second.writtenMs)
        return std::nullopt;
    return entry->second.firstListedMs;
}

bool DayLogWriteOrder::entryBefore(const QDate &dayA, const Entry &a, const QDate &dayB, const Entry &b)
{
    if (a.writtenMs != b.writtenMs)
        return !a.writtenMs || (b.writtenMs && *a.writtenMs < *b.writtenMs);
    if (!a.writtenMs && a.firstListedMs != b.firstListedMs)
        return a.firstListedMs < b.firstListedMs;
    return dayA < dayB;
}

bool DayLogWriteOrder::writtenBefore(const QDate &a, const QDate &b) const
{
    // A date not listed counts as of unknown time, listed before any other.
    static const Entry notListed;
    const auto entryA = files_.find(a);
    const auto entryB = files_.find(b);
    return entryBefore(a, entryA == files_.end() ? notListed : entryA->second, b,
                       entryB == files_.end() ? notListed : entryB->second);
}

QByteArray DayLogWriteOrder::toBytes(qint64 runningMs) const
{
    std::vector<QDate> days;
    days.reserve(files_.size());
    for (const auto &file : files_)
        days.push_back(file.first);
    std::sort(days.begin(), days.end(), [this](const QDate &a, const QDate &b) { return writtenBefore(b, a); });
    QByteArray bytes = QByteArray(kHeader) + '\n' + kRunningTag + countText(runningMs) + '\n';
    // Only where the count does not tell it, so a record of the form before
    // the line is written back as it was read.
    if (listsEveryHeldFile_ != (files_.size() < size_t(kMaxFiles)))
        bytes += QByteArray(kCompleteTag) + (listsEveryHeldFile_ ? '1' : '0') + '\n';
    for (const QDate &day : days) {
        const Entry &entry = files_.at(day);
        bytes += day.toString(QLatin1String(kDateFormat)).toLatin1() + ' '
            + (entry.writtenMs ? countText(*entry.writtenMs) : kUnknown + countText(entry.firstListedMs)) + ' '
            + countText(entry.bytes) + '\n';
    }
    return bytes;
}

std::optional<DayLogWriteOrder> DayLogWriteOrder::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() > kMaxBytes || !bytes.endsWith('\n'))
        return std::nullopt;
    QList<QByteArray> lines = bytes.chopped(1).split('\n');
    if (lines.size() < 2 || lines.takeFirst() != kHeader)
        return std::nullopt;
    const QByteArray running = lines.takeFirst();
    if (!running.startsWith(kRunningTag))
        return std::nullopt;
    const std::optional<qint64> runningMs = countOf(running.mid(int(sizeof kRunningTag) - 1));
    if (!runningMs)
        return std::nullopt;
    DayLogWriteOrder record;
    record.savedRunningMs_ = *runningMs;
    std::optional<bool> complete;
    if (!lines.isEmpty() && lines.first().startsWith(kCompleteTag)) {
        const QByteArray flag = lines.takeFirst().mid(int(sizeof kCompleteTag) - 1);
        if (flag != "0" && flag != "1")
            return std::nullopt;
        complete = flag == "1";
    }
    // Without the line (as saved before it) complete when under its cap; a
    // line that only says what the count tells is no form the record writes.
    const bool underCap = lines.size() < kMaxFiles;
    if (lines.size() > kMaxFiles || (complete && *complete == underCap))
        return std::nullopt;
    record.listsEveryHeldFile_ = complete ? *complete : underCap;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3)
            return std::nullopt;
        const QDate day = dateOf(fields[0]);
        const bool known = !fields[1].startsWith(kUnknown);
        // Of unknown time: the first listing after the mark, or, saved
        // before first listings were kept, none: listed by the save at the
        // latest.
        const QByteArray time = known ? fields[1] : fields[1].mid(int(sizeof kUnknown) - 1);
        const std::optional<qint64> at = !known && time.isEmpty() ? runningMs : countOf(time);
        const std::optional<qint64> size = countOf(fields[2]);
        // A line written, or a file listed, after the save the record names
        // is damage.
        if (!day.isValid() || !at || *at > *runningMs || !size || record.files_.count(day) != 0)
            return std::nullopt;
        record.files_[day] = known ? Entry{at, *size, 0} : Entry{std::nullopt, *size, *at};
    }
    return record;
}
