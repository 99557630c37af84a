#include "bus/day_log_share.h"

#include <algorithm>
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
        if (known != stepOf.end() && steps[known->second].whole)
            continue;
        if (known == stepOf.end()) {
            known = stepOf.emplace(part.day, steps.size()).first;
            steps.push_back({part.day, false, 0});
        }
        ShareStep &step = steps[known->second];
        const bool ofToday = part.day == today;
        const bool recent = part.newest && runningMs - part.newest->ms < recentMs;
        qint64 take = std::min(part.bytes, over + spare);
        if (part.last && !ofToday && (!recent || take >= part.bytes)) {
            step.whole = true;
            over -= part.bytes;
            cutLast = QDate();
            continue;
        }
        if (part.last && ofToday)
            take = std::min(take, part.bytes - lineBytes);
        if (take <= 0)
            continue;
        step.from += take;
        over -= take;
        cutLast = take == part.bytes ? part.day : QDate();
    }
    steps.erase(std::remove_if(steps.begin(), steps.end(), [](const ShareStep &s) { return !s.whole && s.from <= 0; }),
                steps.end());
    return steps;
}

int FailedCuts::failed(const DayFileIdentity &file, qint64 unreadableAt)
{
    Count &count = inARow_[file.day];
    const bool same = sameFile(count.file, file);
    count = {file, same ? count.failures + 1 : 1, unreadableAt >= 0 ? unreadableAt : same ? count.unreadableAt : -1};
    return count.failures;
}

qint64 FailedCuts::unreadableAt(const DayFileIdentity &file) const
{
    const auto count = inARow_.find(file.day);
    return count != inARow_.end() && sameFile(count->second.file, file) ? count->second.unreadableAt : -1;
}

void FailedCuts::keepOnly(const std::map<QDate, DayFileIdentity> &held)
{
    for (auto count = inARow_.begin(); count != inARow_.end();) {
        const auto file = held.find(count->first);
        if (file != held.end() && sameFile(count->second.file, file->second))
            ++count;
        else
            count = inARow_.erase(count);
    }
}

namespace {
constexpr char kFailedCutsHeader[] = "day-log failed cuts 1";
} // namespace

QByteArray FailedCuts::toBytes() const
{
    if (inARow_.empty())
        return {};
    QByteArray bytes = QByteArray(kFailedCutsHeader) + '\n';
    for (const auto &[day, count] : inARow_)
        bytes += day.toString(Qt::ISODate).toLatin1() + ' ' + QByteArray::number(count.file.device) + ' '
            + QByteArray::number(count.file.inode) + ' ' + QByteArray::number(count.file.bytes) + ' '
            + QByteArray::number(count.failures) + '\n';
    return bytes;
}

std::optional<FailedCuts> FailedCuts::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() > kMaxBytes || !bytes.endsWith('\n'))
        return std::nullopt;
    QList<QByteArray> lines = bytes.chopped(1).split('\n');
    if (lines.isEmpty() || lines.takeFirst() != kFailedCutsHeader)
        return std::nullopt;
    // Digits only: no sign, no space, nothing a number reader would skip.
    const auto digits = [](const QByteArray &field) {
        return !field.isEmpty() && field.size() <= 20
            && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    FailedCuts counts;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 5 || !std::all_of(fields.begin() + 1, fields.end(), digits))
            return std::nullopt;
        const QDate day = QDate::fromString(QString::fromLatin1(fields[0]), Qt::ISODate);
        bool ok[4] = {};
        const Count count{{day, fields[1].toULongLong(&ok[0]), fields[2].toULongLong(&ok[1]),
                           fields[3].toLongLong(&ok[2])},
                          fields[4].toInt(&ok[3])};
        if (!day.isValid() || fields[0].size() != 10 || !std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; })
            || count.failures <= 0 || !counts.inARow_.emplace(day, count).second)
            return std::nullopt;
    }
    return counts;
}
