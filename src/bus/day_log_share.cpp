/*
 * Orders the day files' parts oldest write first, turns the bytes over the share into one step for
 * each file, and keeps the counts of failed cuts. partsOldestFirst asks the write order for each
 * file's parts and sorts them across every file; shareSteps walks that order, removing files whole
 * or cutting their heads until `over`, then the spare, is used up. FailedCuts keys its counts by
 * date and matches a file by its date and a size no smaller than at its failure; it reads the
 * current form of its text and the older form with a header.
 */
#include "bus/day_log_share.h"

#include "platform/plain_number.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

std::vector<DayFilePart> partsOldestFirst(const std::vector<HeldDayFile> &files, const DayLogWriteOrder &order)
{
    struct Ranked {
        DayFilePart part;
        size_t index = 0; // within its file, head first
    };
    std::vector<Ranked> ranked;
    ranked.reserve(files.size());
    for (const HeldDayFile &file : files) {
        const std::vector<FilePart> parts = order.partsOf(file.day, file.bytes);
        for (size_t i = 0; i < parts.size(); ++i)
            ranked.push_back({{file.day, parts[i].newest, parts[i].bytes, i + 1 == parts.size()}, i});
    }
    // A file's stamps only grow from its head on, so this keeps each
    // file's parts head first.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        // Parts with no stamp sort first, since false is less than true; the default stamp only
        // fills their run and ms fields. Ties go by date, then by position within the file.
        const WriteStamp none;
        return std::make_tuple(a.part.newest.has_value(), a.part.newest.value_or(none).run,
                               a.part.newest.value_or(none).ms, a.part.day, a.index)
            < std::make_tuple(b.part.newest.has_value(), b.part.newest.value_or(none).run,
                              b.part.newest.value_or(none).ms, b.part.day, b.index);
    });
    std::vector<DayFilePart> parts;
    parts.reserve(ranked.size());
    for (const Ranked &r : ranked)
        parts.push_back(r.part);
    return parts;
}

std::vector<ShareStep> shareSteps(const std::vector<DayFilePart> &parts, qint64 over, qint64 spare,
                                  qint64 runningMs, qint64 recentMs, const QDate &today, qint64 lineBytes)
{
    std::vector<ShareStep> steps;
    // Maps a date to its step, so every part of one file adds to the same step, placed where that
    // file's first part came.
    std::map<QDate, size_t> stepOf;
    QDate cutLast; // the file of the last step, while it is cut
    for (const DayFilePart &part : parts) {
        // Past what must go, the spare goes on only through the parts of
        // the file just cut that come next: a file cut at a part's end
        // whose rest fits in the spare goes whole.
        if (over <= 0 && (part.day != cutLast || over + spare <= 0))
            break;
        if (part.bytes <= 0)
            continue;
        auto known = stepOf.find(part.day);
        // A file already removed whole needs nothing from its later parts.
        if (known != stepOf.end() && steps[known->second].whole)
            continue;
        if (known == stepOf.end()) {
            known = stepOf.emplace(part.day, steps.size()).first;
            steps.push_back({part.day, false, 0});
        }
        ShareStep &step = steps[known->second];
        const bool ofToday = part.day == today;
        // A part with no stamp is never recent; otherwise recent means its newest line came less
        // than recentMs of running before runningMs.
        const bool recent = part.newest && runningMs - part.newest->ms < recentMs;
        // Example: with over 100 and spare 50, a part of 400 bytes gives take 150.
        qint64 take = std::min(part.bytes, over + spare);
        // Earlier parts of this file already took their bytes off `over` through `from`, so
        // removing the file whole takes off only this part's bytes.
        if (part.last && !ofToday && (!recent || take >= part.bytes)) {
            step.whole = true;
            over -= part.bytes;
            cutLast = QDate();
            continue;
        }
        // Today's file keeps at least its last lineBytes; a part no larger than that leaves take
        // at zero or below, and nothing is cut.
        if (part.last && ofToday)
            take = std::min(take, part.bytes - lineBytes);
        if (take <= 0)
            continue;
        step.from += take;
        over -= take;
        // cutLast stays set only when this part was taken to its end, so the loop may go on with
        // the spare into this file's next part.
        cutLast = take == part.bytes ? part.day : QDate();
    }
    // Steps made for a file that in the end took nothing are dropped.
    steps.erase(std::remove_if(steps.begin(), steps.end(), [](const ShareStep &s) { return !s.whole && s.from <= 0; }),
                steps.end());
    return steps;
}

int FailedCuts::failed(const DayFileIdentity &file, const platform::UnreadablePart &unreadable)
{
    // A date not yet counted gets a default entry whose null date matches no file, so its count
    // starts at 1.
    Count &count = inARow_[file.day];
    const bool same = sameFile(count.file, file);
    // At the largest an int holds the count stays: past the lasting bound
    // only that it lasts matters.
    const bool atTop = count.failures == std::numeric_limits<int>::max();
    // A file at that date smaller than at its failure is another file, and its count starts over
    // at 1.
    count = {file, same ? count.failures + (atTop ? 0 : 1) : 1, unreadable};
    count.unreadable.cutPast = false;
    return count.failures;
}

// Only a count already kept for the same file is changed; none is made here.
void FailedCuts::learnt(const DayFileIdentity &file, const platform::UnreadablePart &unreadable)
{
    const auto count = inARow_.find(file.day);
    if (count == inARow_.end() || !sameFile(count->second.file, file))
        return;
    count->second.unreadable = unreadable;
    count->second.unreadable.cutPast = false;
}

int FailedCuts::failuresOf(const DayFileIdentity &file) const
{
    const auto count = inARow_.find(file.day);
    return count != inARow_.end() && sameFile(count->second.file, file) ? count->second.failures : 0;
}

platform::UnreadablePart FailedCuts::unreadable(const DayFileIdentity &file) const
{
    const auto count = inARow_.find(file.day);
    return count != inARow_.end() && sameFile(count->second.file, file) ? count->second.unreadable
                                                                        : platform::UnreadablePart();
}

void FailedCuts::keepOnly(const std::map<QDate, DayFileIdentity> &held)
{
    // Erasing through the returned iterator keeps the loop valid while dropping the counts of
    // dates not held, or of files that no longer match.
    for (auto count = inARow_.begin(); count != inARow_.end();) {
        const auto file = held.find(count->first);
        if (file != held.end() && sameFile(count->second.file, file->second))
            ++count;
        else
            count = inARow_.erase(count);
    }
}

namespace {

constexpr char kFirstFormHeader[] = "day-log failed cuts 1";
constexpr int kSizeDigits = 18;
constexpr int kFailureDigits = 10;
// The device and inode an older program wrote, 64-bit numbers.
bool isDeviceOrInode(const QByteArray &field)
{
    // The field must parse as an unsigned 64-bit number and also pass isPlainNumber with 20, the
    // digit count of the largest such number.
    bool fits = false;
    field.toULongLong(&fits);
    return fits && platform::isPlainNumber(field, 20);
}

} // namespace

QByteArray FailedCuts::toBytes() const
{
    QByteArray bytes;
    // One line a date, in the map's date order; what was found unreadable is not saved.
    for (const auto &[day, count] : inARow_)
        bytes += day.toString(Qt::ISODate).toLatin1() + ' ' + QByteArray::number(count.file.bytes) + ' '
            + QByteArray::number(count.failures) + '\n';
    return bytes;
}

std::optional<FailedCuts> FailedCuts::fromLines(const QList<QByteArray> &lines, int fields,
                                                bool (*middle)(const QByteArray &field))
{
    if (lines.size() > kMaxFiles)
        return std::nullopt;
    FailedCuts counts;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> values = line.split(' ');
        // The middle fields run from the second to the third from last; with three fields that
        // range is empty and `middle` is not used.
        if (values.size() != fields || (middle && !std::all_of(values.begin() + 1, values.end() - 2, middle)))
            return std::nullopt;
        const QDate day = QDate::fromString(QString::fromLatin1(values.first()), Qt::ISODate);
        const std::optional<qint64> size = platform::plainNumber(values[fields - 2], kSizeDigits);
        const std::optional<qint64> failures = platform::plainNumber(values.last(), kFailureDigits);
        // The date must spell back as its ISO text and the failures lie from 1 to the largest int;
        // a second line of the same date fails emplace and refuses the whole text.
        if (!day.isValid() || day.toString(Qt::ISODate).toLatin1() != values.first() || !size || !failures
            || *failures <= 0 || *failures > std::numeric_limits<int>::max()
            || !counts.inARow_.emplace(day, Count{{day, *size}, int(*failures), {}}).second)
            return std::nullopt;
    }
    return counts;
}

std::optional<FailedCuts> FailedCuts::fromBytes(const QByteArray &bytes)
{
    // An empty text is a record with no counts.
    if (bytes.isEmpty())
        return FailedCuts();
    // Lines are counted before the text is cut into them: a damaged text
    // of many short lines is refused within the bound.
    if (!bytes.endsWith('\n') || bytes.size() > kMaxFiles * kMaxLineBytes || bytes.count('\n') > kMaxFiles)
        return std::nullopt;
    return fromLines(bytes.chopped(1).split('\n'), 3, nullptr);
}

std::optional<FailedCuts> FailedCuts::fromFirstForm(const QByteArray &bytes)
{
    // One newline more than the current form allows, for the header line.
    if (bytes.size() > kMaxFirstFormBytes || !bytes.endsWith('\n') || bytes.count('\n') > 1 + kMaxFiles)
        return std::nullopt;
    QList<QByteArray> lines = bytes.chopped(1).split('\n');
    if (lines.takeFirst() != kFirstFormHeader)
        return std::nullopt;
    // Five fields: date, device, inode, size, failures; the device and inode are only checked for
    // form.
    return fromLines(lines, 5, isDeviceOrInode);
}
