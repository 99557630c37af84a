#include "bus/day_log_write_order.h"

#include "platform/clock.h"

#include <QList>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr char kHeader[] = "day-log write order 1";
constexpr char kRunningTag[] = "running ";
constexpr char kCompleteTag[] = "complete ";
constexpr char kUnknown[] = "-";
constexpr char kDateFormat[] = "yyyy-MM-dd";
// Enough for any running time or size the unit meets (over 30,000 years of
// milliseconds), and no overflow of a 64-bit count.
constexpr int kMaxDigits = 15;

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
    if (text.isEmpty() || text.size() > kMaxDigits || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

void RunningClock::resumeFrom(qint64 savedMs)
{
    runningMs_ = savedMs;
    lastSteadyMs_ = platform::steadyMs();
}

qint64 RunningClock::nowMs()
{
    const qint64 steady = platform::steadyMs();
    if (steady > lastSteadyMs_)
        runningMs_ += steady - lastSteadyMs_;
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
        Entry entry{std::nullopt, file.bytes};
        if (listed != files_.end() && listed->second.bytes == file.bytes)
            entry.writtenMs = listed->second.writtenMs;
        else if (listed != files_.end() || listsEveryHeldFile_)
            entry.writtenMs = savedRunningMs_; // written after the save
        kept.emplace_back(file.day, entry);
    }
    // Past kMaxFiles the least recently written go (see writtenBefore:
    // unknown time first, then by time, then by name), found by one partial
    // sort however many files are held: a clock that names a new date every
    // second makes a file a second.
    if (kept.size() > size_t(kMaxFiles)) {
        const auto mostRecentFirst = [](const auto &a, const auto &b) {
            return std::tie(b.second.writtenMs, b.first) < std::tie(a.second.writtenMs, a.first);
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
    files_[day] = Entry{runningMs, bytes};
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
    const auto least = std::min_element(files_.begin(), files_.end(), [this](const auto &a, const auto &b) {
        return writtenBefore(a.first, b.first);
    });
    if (least != files_.end()) {
        notePushedOut(least->second);
        files_.erase(least);
    }
}

void DayLogWriteOrder::notePushedOut(const Entry &entry)
{
    if (entry.writtenMs && (!pushedOutMs_ || *entry.writtenMs > *pushedOutMs_))
        pushedOutMs_ = entry.writtenMs;
}

bool DayLogWriteOrder::knows(const QDate &day) const { return lastWrittenMs(day).has_value(); }

std::optional<qint64> DayLogWriteOrder::lastWrittenMs(const QDate &day) const
{
    const auto entry = files_.find(day);
    return entry == files_.end() ? std::nullopt : entry->second.writtenMs;
}

bool DayLogWriteOrder::writtenBefore(const QDate &a, const QDate &b) const
{
    const std::optional<qint64> atA = lastWrittenMs(a);
    const std::optional<qint64> atB = lastWrittenMs(b);
    if (atA != atB)
        return !atA || (atB && *atA < *atB);
    return a < b;
}

QByteArray DayLogWriteOrder::toBytes(qint64 runningMs) const
{
    std::vector<QDate> days;
    days.reserve(files_.size());
    for (const auto &file : files_)
        days.push_back(file.first);
    std::sort(days.begin(), days.end(), [this](const QDate &a, const QDate &b) { return writtenBefore(b, a); });
    QByteArray bytes = QByteArray(kHeader) + '\n' + kRunningTag + QByteArray::number(runningMs) + '\n';
    // Only where the count does not tell it, so a record of the form before
    // the line is written back as it was read.
    if (listsEveryHeldFile_ != (files_.size() < size_t(kMaxFiles)))
        bytes += QByteArray(kCompleteTag) + (listsEveryHeldFile_ ? '1' : '0') + '\n';
    for (const QDate &day : days) {
        const Entry &entry = files_.at(day);
        bytes += day.toString(QLatin1String(kDateFormat)).toLatin1() + ' '
            + (entry.writtenMs ? QByteArray::number(*entry.writtenMs) : QByteArray(kUnknown)) + ' '
            + QByteArray::number(entry.bytes) + '\n';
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
        const std::optional<qint64> writtenMs =
            fields[1] == kUnknown ? std::optional<qint64>() : countOf(fields[1]);
        const std::optional<qint64> size = countOf(fields[2]);
        const bool known = fields[1] != kUnknown;
        // A line written after the save the record names is damage.
        if (!day.isValid() || (known && (!writtenMs || *writtenMs > *runningMs)) || !size
            || record.files_.count(day) != 0)
            return std::nullopt;
        record.files_[day] = Entry{writtenMs, *size};
    }
    return record;
}
