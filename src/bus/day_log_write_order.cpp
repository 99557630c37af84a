#include "bus/day_log_write_order.h"

#include "platform/clock.h"
#include "platform/plain_number.h"

#include <QList>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr char kHeader[] = "day-log write order 2";
constexpr char kFirstFormHeader[] = "day-log write order 1";
constexpr char kRunningTag[] = "running ";
constexpr char kRunTag[] = "run ";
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
    return platform::plainNumber(text, DayLogWriteOrder::kMaxDigits);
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

void SaveAllowance::start(qint64 runningMs)
{
    saves_ = kStartSaves;
    bytes_ = double(kStartBytes);
    lastMs_ = runningMs;
}

bool SaveAllowance::affords(qint64 runningMs, qint64 bytes)
{
    if (runningMs > lastMs_) {
        const double days = double(runningMs - lastMs_) / double(kDayMs);
        saves_ = std::min<double>(kMostSaves, saves_ + days * kSaves);
        bytes_ = std::min<double>(double(kMostBytes), bytes_ + days * double(kBytes));
        lastMs_ = runningMs;
    }
    return saves_ >= 1 && bytes_ >= double(bytes);
}

void SaveAllowance::spend(qint64 bytes)
{
    saves_ -= 1;
    bytes_ -= double(bytes);
}

void SaveAllowance::spendAnyway(qint64 runningMs, qint64 bytes)
{
    affords(runningMs, bytes); // brings the allowance up to `runningMs`
    saves_ = std::max<double>(-1, saves_ - 1);
    bytes_ = std::max<double>(-double(DayLogWriteOrder::kMaxBytes), bytes_ - double(bytes));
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
            notePushedOut(Entry{leastRecent, 0, 0, 0, {}});
    }
    std::vector<std::pair<QDate, Entry>> kept;
    kept.reserve(held.size());
    for (const HeldFile &file : held) {
        const auto listed = files_.find(file.day);
        // Not known: first listed now (the running clock resumes from the
        // record's running time), unless listed so before.
        Entry entry{std::nullopt, file.bytes, savedRunningMs_, 0, {}};
        if (listed != files_.end() && listed->second.bytes == file.bytes) {
            entry = listed->second;
        } else if (listed != files_.end() && file.bytes < listed->second.bytes) {
            // Only the unit's own cut makes a day file smaller, in whole
            // lines at its head: a cut the power cut off before its save.
            // The lines left keep their stamps.
            entry = listed->second;
            cutHead(entry, file.bytes);
        } else if (listed != files_.end() || listsEveryHeldFile_) {
            // Written after the save, in the run that saved it: its lines
            // since are a part stamped as the save, those before as listed.
            entry.writtenMs = savedRunningMs_;
            entry.run = savedRun_;
            // A file listed empty (begun again, saved before its first
            // line) has no lines before those: no part ends at its head.
            if (listed != files_.end() && listed->second.bytes > 0 && listed->second.bytes < file.bytes) {
                const Entry &before = listed->second;
                entry.earlier = before.earlier;
                entry.earlier.push_back({before.bytes, before.last()});
            }
        }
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
    for (auto &file : files_)
        boundFileParts(file.second);
    boundRecordParts();
}

void DayLogWriteOrder::beginRun()
{
    run_ = std::min(savedRun_ + 1, kMaxCount);
    lastWrittenDay_ = QDate();
}

void DayLogWriteOrder::wrote(const QDate &day, qint64 bytes, qint64 runningMs, qint64 bytesBefore)
{
    const auto listed = files_.find(day);
    const bool added = listed == files_.end();
    Entry entry{runningMs, bytes, 0, run_, {}};
    if (!added) {
        const Entry &before = listed->second;
        const qint64 from = bytesBefore < 0 ? before.bytes : std::min(bytesBefore, before.bytes);
        const bool goesOn = day == lastWrittenDay_ && before.writtenMs && before.run == run_;
        // The parts that stand before `from` stay; the lines from there on
        // go on the last part when the run wrote nothing else since.
        for (const Part &part : before.earlier)
            if (part.end < from)
                entry.earlier.push_back(part);
        if (!goesOn && from > 0 && from <= before.bytes)
            entry.earlier.push_back({from, before.last()});
    } else if (bytesBefore > 0) {
        entry.earlier.push_back({bytesBefore, std::nullopt}); // held, not listed
    }
    if (!entry.earlier.empty() && entry.earlier.back().end >= bytes)
        entry.earlier.clear(); // sizes that do not fit: one part, as recent as now
    const bool partBegun = listed == files_.end() || entry.earlier.size() > listed->second.earlier.size();
    lastWrittenDay_ = day;
    files_[day] = std::move(entry);
    if (partBegun) {
        boundFileParts(files_[day]);
        boundRecordParts();
    }
    if (added && files_.size() > size_t(kMaxFiles)) {
        pushOutLeastRecent();
        listsEveryHeldFile_ = false; // the file pushed out is still held
    }
}

std::optional<DayLogWriteOrder::MergeCost> DayLogWriteOrder::cheapestMerge(const Entry &entry)
{
    // The parts head first, the last one entry.last().
    std::vector<std::optional<WriteStamp>> stamps;
    stamps.reserve(entry.earlier.size() + 1);
    for (const Part &part : entry.earlier)
        stamps.push_back(part.newest);
    stamps.push_back(entry.last());
    std::optional<MergeCost> cheapest;
    for (size_t i = 0; i + 1 < stamps.size(); ++i) {
        const std::optional<WriteStamp> &newer = stamps[i + 1];
        const WriteStamp *from = i > 0 && stamps[i - 1] ? &*stamps[i - 1] : nullptr;
        MergeCost cost;
        cost.index = i;
        // The lines of the two span from the newest line before them to
        // the newer's newest: the shorter, the fewer other lines they are
        // misranked against. The running clock counts a run only up to
        // its last save, so each run begun in the span counts kRunSpanMs
        // more: runs cut before their first save would else span nothing,
        // and their lines all merge into one part. The head's first line
        // is not known, nor what a head of unknown time holds: those
        // merges come last.
        cost.kind = !stamps[i] ? MergeCost::UnknownHead : !from ? MergeCost::OpenStart : MergeCost::Spanned;
        if (from && newer) {
            // At most kMaxCount each: no overflow of the sum.
            const qint64 runs = std::clamp<qint64>(newer->run - from->run, 0, kMaxCount / kRunSpanMs);
            cost.spanMs = std::max<qint64>(0, newer->ms - from->ms) + runs * kRunSpanMs;
        }
        cost.newer = newer.value_or(WriteStamp{});
        if (!cheapest || cost < *cheapest)
            cheapest = cost;
    }
    return cheapest;
}

void DayLogWriteOrder::mergeParts(Entry &entry, size_t index)
{
    // The newer's stamp for both: what merges is only ranked newer.
    entry.earlier.erase(entry.earlier.begin() + qsizetype(index));
}

void DayLogWriteOrder::boundFileParts(Entry &entry)
{
    while (entry.earlier.size() >= size_t(kMaxPartsPerFile))
        mergeParts(entry, cheapestMerge(entry)->index);
}

void DayLogWriteOrder::boundRecordParts()
{
    // Over the record's bound: the cheapest merge of any file.
    int extra = 0;
    for (const auto &file : files_)
        extra += int(file.second.earlier.size());
    for (; extra > kMaxExtraParts; --extra) {
        Entry *chosen = nullptr;
        std::optional<MergeCost> cheapest;
        for (auto &file : files_) {
            if (file.second.earlier.empty())
                continue;
            const std::optional<MergeCost> cost = cheapestMerge(file.second);
            if (cost && (!cheapest || *cost < *cheapest)) {
                cheapest = cost;
                chosen = &file.second;
            }
        }
        if (!chosen)
            return;
        mergeParts(*chosen, cheapest->index);
    }
}

void DayLogWriteOrder::forget(const QDate &day)
{
    if (files_.erase(day) != 0)
        rewrittenSinceSave_.insert(day);
}

void DayLogWriteOrder::cutTo(const QDate &day, qint64 bytes, const std::vector<std::pair<qint64, qint64>> &gaps)
{
    if (const auto listed = files_.find(day); listed != files_.end()) {
        cutHead(listed->second, bytes, gaps);
        rewrittenSinceSave_.insert(day);
    }
}

bool DayLogWriteOrder::mustSaveBeforeAppending(const QDate &day, qint64 heldBytes, qint64 runningMs)
{
    const auto listed = files_.find(day);
    if (listed != files_.end() && heldBytes < listed->second.bytes) {
        files_.erase(listed);
        rewrittenSinceSave_.insert(day);
    }
    if (rewrittenSinceSave_.count(day) == 0)
        return false;
    // Listed with the size it has now, its lines as recent as any: the
    // lines appended after the save then count as written after it.
    if (!lists(day))
        wrote(day, heldBytes, runningMs, heldBytes);
    return true;
}

void DayLogWriteOrder::cutHead(Entry &entry, qint64 bytes, const std::vector<std::pair<qint64, qint64>> &gaps)
{
    qint64 inGaps = 0;
    for (const auto &[begin, end] : gaps)
        inGaps += end - begin;
    const qint64 headGone = entry.bytes - bytes - inGaps;
    // Where a byte of the file before the cut is in the cut file: a part
    // that ends in a gap ends where the gap was.
    const auto cutOffset = [&](qint64 at) {
        qint64 before = 0;
        for (const auto &[begin, end] : gaps)
            before += std::max<qint64>(0, std::min(at, end) - begin);
        return at - headGone - before;
    };
    std::vector<Part> kept;
    for (const Part &part : entry.earlier) {
        const qint64 end = cutOffset(part.end);
        // A part all of which went leaves no end of its own.
        if (end > 0 && end < bytes && (kept.empty() || end > kept.back().end))
            kept.push_back({end, part.newest});
    }
    entry.earlier = std::move(kept);
    entry.bytes = bytes;
}

void DayLogWriteOrder::keepOnly(const std::vector<HeldFile> &held)
{
    std::map<QDate, Entry> kept;
    for (const HeldFile &file : held)
        if (const auto listed = files_.find(file.day); listed != files_.end())
            kept.insert(*listed);
    for (const auto &file : files_)
        if (kept.count(file.first) == 0)
            rewrittenSinceSave_.insert(file.first);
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

std::vector<FilePart> DayLogWriteOrder::partsOf(const QDate &day, qint64 heldBytes) const
{
    const auto listed = files_.find(day);
    if (listed == files_.end() || !listed->second.writtenMs)
        return {FilePart{heldBytes, std::nullopt}};
    const Entry &entry = listed->second;
    std::vector<FilePart> parts;
    qint64 from = 0;
    for (const Part &part : entry.earlier) {
        if (part.end >= heldBytes)
            break;
        parts.push_back({part.end - from, part.newest});
        from = part.end;
    }
    parts.push_back({heldBytes - from, entry.last()});
    return parts;
}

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
    if (a.last() != b.last())
        return !a.writtenMs || (b.writtenMs && *a.last() < *b.last());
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

QByteArray DayLogWriteOrder::entryText(const QDate &day, const Entry &entry)
{
    QByteArray text = day.toString(QLatin1String(kDateFormat)).toLatin1() + ' '
        + (entry.writtenMs ? countText(*entry.writtenMs) : kUnknown + countText(entry.firstListedMs)) + ' '
        + countText(entry.bytes);
    if (!entry.writtenMs)
        return text + '\n';
    text += ' ' + countText(entry.run);
    for (const Part &part : entry.earlier) {
        text += ' ' + countText(part.end) + '/';
        text += part.newest ? countText(part.newest->run) + '/' + countText(part.newest->ms) : QByteArray(kUnknown);
    }
    return text + '\n';
}

QByteArray DayLogWriteOrder::toBytes(qint64 runningMs) const
{
    std::vector<QDate> days;
    days.reserve(files_.size());
    for (const auto &file : files_)
        days.push_back(file.first);
    std::sort(days.begin(), days.end(), [this](const QDate &a, const QDate &b) { return writtenBefore(b, a); });
    QByteArray bytes = QByteArray(kHeader) + '\n' + kRunningTag + countText(runningMs) + '\n' + kRunTag
        + countText(run_) + '\n';
    // Only where the count does not tell it, so a record of the form before
    // the line reads as it did.
    if (listsEveryHeldFile_ != (files_.size() < size_t(kMaxFiles)))
        bytes += QByteArray(kCompleteTag) + (listsEveryHeldFile_ ? '1' : '0') + '\n';
    for (const QDate &day : days)
        bytes += entryText(day, files_.at(day));
    return bytes;
}

std::optional<DayLogWriteOrder::Entry> DayLogWriteOrder::entryOf(const QList<QByteArray> &fields, bool partsAllowed,
                                                                 qint64 recordRun, qint64 recordMs)
{
    if (fields.size() < 3 || (!partsAllowed && fields.size() != 3))
        return std::nullopt;
    const bool known = !fields[1].startsWith(kUnknown);
    // Of unknown time: the first listing after the mark, or, saved before
    // first listings were kept, none: listed by the save at the latest.
    const QByteArray time = known ? fields[1] : fields[1].mid(int(sizeof kUnknown) - 1);
    const std::optional<qint64> at = !known && time.isEmpty() ? recordMs : countOf(time);
    const std::optional<qint64> size = countOf(fields[2]);
    // A line written, or a file listed, after the save the record names
    // is damage.
    if (!at || *at > recordMs || !size)
        return std::nullopt;
    if (!known)
        return fields.size() == 3 ? std::optional<Entry>(Entry{std::nullopt, *size, *at, 0, {}}) : std::nullopt;
    Entry entry{at, *size, 0, 0, {}};
    if (!partsAllowed)
        return entry;
    // The new form: the run, then the parts before the last, their ends
    // ascending under the size and their stamps no later than the next.
    const std::optional<qint64> run = fields.size() > 3 ? countOf(fields[3]) : std::nullopt;
    if (!run || *run > recordRun || fields.size() - 4 >= kMaxPartsPerFile)
        return std::nullopt;
    entry.run = *run;
    qint64 lastEnd = 0;
    std::optional<WriteStamp> lastStamp;
    for (qsizetype i = 4; i < fields.size(); ++i) {
        const QList<QByteArray> values = fields[i].split('/');
        const std::optional<qint64> end = countOf(values[0]);
        if (!end || *end <= lastEnd || *end >= *size)
            return std::nullopt;
        Part part{*end, std::nullopt};
        if (values.size() == 2 && values[1] == kUnknown && i == 4) {
            // not known: only the head
        } else if (values.size() == 3) {
            const std::optional<qint64> partRun = countOf(values[1]);
            const std::optional<qint64> partMs = countOf(values[2]);
            if (!partRun || !partMs)
                return std::nullopt;
            part.newest = WriteStamp{*partRun, *partMs};
            if (*partMs > recordMs || (lastStamp && *part.newest < *lastStamp) || *entry.last() < *part.newest)
                return std::nullopt;
            lastStamp = part.newest;
        } else {
            return std::nullopt;
        }
        lastEnd = *end;
        entry.earlier.push_back(part);
    }
    return entry;
}

std::optional<DayLogWriteOrder> DayLogWriteOrder::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() > kMaxBytes || !bytes.endsWith('\n'))
        return std::nullopt;
    QList<QByteArray> lines = bytes.chopped(1).split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    const QByteArray header = lines.takeFirst();
    const bool newForm = header == kHeader;
    if (!newForm && header != kFirstFormHeader)
        return std::nullopt;
    const QByteArray running = lines.takeFirst();
    if (!running.startsWith(kRunningTag))
        return std::nullopt;
    const std::optional<qint64> runningMs = countOf(running.mid(int(sizeof kRunningTag) - 1));
    if (!runningMs)
        return std::nullopt;
    DayLogWriteOrder record;
    record.savedRunningMs_ = *runningMs;
    // A record of the first form counts no runs: all it knows is of run 0.
    if (newForm) {
        const std::optional<qint64> run =
            !lines.isEmpty() && lines.first().startsWith(kRunTag) ? countOf(lines.takeFirst().mid(int(sizeof kRunTag) - 1))
                                                                    : std::nullopt;
        if (!run)
            return std::nullopt;
        record.savedRun_ = record.run_ = *run;
    }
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
    int extra = 0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        const QDate day = dateOf(fields[0]);
        const std::optional<Entry> entry = entryOf(fields, newForm, record.savedRun_, *runningMs);
        if (!day.isValid() || !entry || record.files_.count(day) != 0)
            return std::nullopt;
        extra += int(entry->earlier.size());
        if (extra > kMaxExtraParts)
            return std::nullopt;
        record.files_[day] = *entry;
    }
    return record;
}
