#include "bus/locodata_update_thread.h"
#include "platform/guarded.h"

#include "bus/day_log_share.h"
#include "bus/own_ports.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/bounded_log.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/free_space.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/tree_copy.h"
#include "platform/unit_files.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QtCore/qtsan_impl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A clock the day log can go by: set, and within what a line's 32-bit time
// carries (to February 2106), so that the line tells its real time and its
// date a four-digit year that names a file the logger lists and the record
// reads again. A clock past it writes no line, as one not set.
bool clockToLogBy(qint64 unixSecs)
{
    return platform::isClockSet(unixSecs) && unixSecs <= qint64(std::numeric_limits<quint32>::max());
}

constexpr char kDayFileDateFormat[] = "'LOCO_DETAILS_'dd_MM_yyyy'.txt'";
constexpr char kDaySuffixPattern[] = "'_'dd_MM_yyyy'.txt'";
// The wait is cut into slices so that requestInterruption() alone ends it soon.
constexpr int kWaitSliceMs = 100;
// Field 12 of the record: the ICP node number; at most 2 means no ICP data.
constexpr int kIcpNodeField = 12;
constexpr quint16 kLowestIcpNode = 2;
// The bytes of a line: "$", the fields of four digits each, "#" and a line
// feed.
constexpr qint64 kLineBytes = 1 + Loco_Parameter_Record::kFields * 4 + 2;

// QWaitCondition releases and retakes the mutex inside Qt, out of sight of
// the thread sanitizer, which follows QMutex only through Qt's inline lock
// and unlock. Telling it keeps stop() taking the mutex during the wait from
// being reported as a double lock; outside sanitizer builds this is the
// plain wait.
void waitReleasing(QWaitCondition &condition, QMutex &mutex, int ms)
{
    QtTsan::mutexPreUnlock(&mutex, 0u);
    QtTsan::mutexPostUnlock(&mutex, 0u);
    condition.wait(&mutex, ms);
    QtTsan::mutexPreLock(&mutex, 0u);
    QtTsan::mutexPostLock(&mutex, 0u, 0);
}

struct DayFile {
    QDate date;
    QString name;
    qint64 bytes = 0;
};

// The day file of `day` in `folder`, when one stands there: a folder at
// its name is left alone.
std::optional<DayFile> dayFileOf(const QString &folder, const QDate &day)
{
    const QString name = locodata_update_thread::dayFileName(day);
    struct stat st {};
    if (::lstat(QFile::encodeName(folder + name).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    // A link takes no room of its own: removing it frees nothing.
    return DayFile{day, name, S_ISREG(st.st_mode) ? qint64(st.st_size) : 0};
}

// The date a day file's name spells ("LOCO_DETAILS_dd_MM_yyyy.txt", as
// dayFileName() makes it); invalid for any other name. Read by hand: a
// folder may hold hundreds of thousands of names, and Qt's parse of a
// date format cost more than the rest of the listing.
QDate dateOfDayFileName(const QString &name)
{
    static const QString prefix = QStringLiteral("LOCO_DETAILS_");
    static const QString suffix = QStringLiteral(".txt");
    constexpr int kDateChars = 10; // dd_MM_yyyy
    if (name.size() != prefix.size() + kDateChars + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return {};
    const QStringView date = QStringView(name).mid(prefix.size(), kDateChars);
    if (date[2] != QLatin1Char('_') || date[5] != QLatin1Char('_'))
        return {};
    const auto number = [&](int from, int digits) {
        int value = 0;
        for (int i = from; i < from + digits; ++i) {
            if (date[i] < QLatin1Char('0') || date[i] > QLatin1Char('9'))
                return -1;
            value = value * 10 + (date[i].unicode() - '0');
        }
        return value;
    };
    const int day = number(0, 2), month = number(3, 2), year = number(6, 4);
    if (day < 0 || month < 0 || year <= 0)
        return {};
    return QDate(year, month, day); // invalid for a day the calendar has not
}

// The day files of a folder, newest first by the dates in their names.
// Only names that are exactly a date's day-file name count.
std::vector<DayFile> dayFilesIn(const QString &folder)
{
    std::vector<DayFile> files;
    // Every name, each read by hand: a pattern matched first cost as much
    // again.
    const platform::treecopy::Listing listing = platform::treecopy::entriesOf(folder);
    if (!listing.ok())
        return files;
    for (const QString &name : listing.names) {
        const QDate day = dateOfDayFileName(name);
        if (!day.isValid())
            continue;
        if (std::optional<DayFile> file = dayFileOf(folder, day))
            files.push_back(*file);
    }
    std::sort(files.begin(), files.end(), [](const DayFile &a, const DayFile &b) { return a.date > b.date; });
    return files;
}

// Of the day files the record does not know, those that stay by their
// names: today's (by the clock's date) and the three days' before it, and
// those of the newest kKeptDays dates named, so a clock set back never
// makes the unit's newest logs go (the files of a clock once ahead are
// newest by name). `files` newest first.
class KeptByName {
public:
    KeptByName(const QDate &today, const std::vector<DayFile> &files)
        : today_(today)
        , fourthNewestNamed_(files.size() < size_t(locodata_update_thread::kKeptDays)
                                 ? QDate()
                                 : files[size_t(locodata_update_thread::kKeptDays) - 1].date)
    {
    }
    bool keeps(const QDate &day) const
    {
        const bool ofToday = day <= today_ && day > today_.addDays(-locodata_update_thread::kKeptDays);
        return ofToday || !fourthNewestNamed_.isValid() || day >= fourthNewestNamed_;
    }

private:
    QDate today_;
    QDate fourthNewestNamed_; // null when fewer files are held
};

// The day files held, newest first by name; entries of `order` for files
// no longer held leave it.
std::vector<DayFile> heldDayFiles(const QString &folder, DayLogWriteOrder &order)
{
    std::vector<DayFile> files = dayFilesIn(folder);
    std::vector<DayLogWriteOrder::HeldFile> held;
    held.reserve(files.size());
    for (const DayFile &file : files)
        held.push_back({file.date, file.bytes});
    order.keepOnly(held);
    return files;
}

// Whether the day file is gone: removed, or already gone (its room is
// free either way). A failure to remove it is a report, paced by the log
// under one text for every file, so a removal that keeps failing is said
// at a falling rate.
bool removeDayFile(const QString &folder, const DayFile &file)
{
    const QString path = folder + file.name;
    if (!platform::isInside(path, folder))
        return false;
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    platform::report(logarea::dayLog, QtDebugMsg, QStringLiteral("Unable to remove %1: %2"),
                     {path, QString::fromLocal8Bit(std::strerror(errno))});
    return false;
}

// What can go wrong with a cut of a day file, each said as a report: at
// once, then with its count at a falling rate.
enum class CutTrouble {
    FailedKept,
    FailedNoRoom,
    FolderNotSynced,
    LastingGoesWhole,
    LastingStays,
    LastingCutAround,
    LastingCutAroundGoesOn,
    Count
};

void reportCutTrouble(CutTrouble trouble, const QString &path, int error)
{
    // The failures are counted until a cut of the file is made, whatever
    // checks that needed none fell between: the lines say so.
    static const char *const kLines[] = {
        "Unable to cut %1: %2; it stays, tried again at the next check",
        "Unable to cut %1: %2; no room for the lines it keeps: it goes whole",
        "Cut %1, but its folder was not synced: %2",
        "Unable to cut %1: %2; it failed at %3 checks with no cut of it made between: it goes whole",
        "Unable to cut %1: %2; it failed at %3 checks with no cut of it made between, but today's file stays: the "
        "check goes on to the next oldest lines",
        "Unable to cut %1: %2; it failed at %3 checks with no cut of it made between: it is cut around its "
        "unreadable part, only the lines in it lost",
        "Unable to cut %1: %2; it failed at %3 checks with no cut of it made between: its unreadable part is "
        "read on at the next wake-up, the file stays meanwhile",
    };
    static_assert(sizeof kLines / sizeof *kLines == size_t(CutTrouble::Count));
    QString text = QString::fromLatin1(kLines[int(trouble)]).arg(path, QString::fromLocal8Bit(std::strerror(error)));
    if (trouble == CutTrouble::LastingGoesWhole || trouble == CutTrouble::LastingStays
        || trouble == CutTrouble::LastingCutAround || trouble == CutTrouble::LastingCutAroundGoesOn)
        text = text.arg(locodata_update_thread::kLastingCutFailures);
    platform::report(logarea::dayLog, QtDebugMsg, text);
}

// Whether the disk has no room for the `keptBytes` a cut writes, or no
// new file for its temporary, so that only removing the file frees space;
// by the error where the free space cannot be asked.
bool noRoomToCut(const QString &folder, qint64 keptBytes, int error)
{
    if (platform::freeFiles(folder) == 0)
        return true;
    const qint64 free = platform::freeBytes(folder);
    return free >= 0 ? free < keptBytes : (error == ENOSPC || error == EDQUOT);
}

} // namespace

locodata_update_thread::locodata_update_thread(QObject *parent) : QThread(parent) {}

locodata_update_thread::~locodata_update_thread()
{
    // QThread::wait() learns of the end through a lock inside Qt that the
    // thread sanitizer cannot see; this one it sees, so the thread's last
    // accesses (its final wait on this mutex, the record's save) are not
    // taken for a race with the memory's next owner.
    const QMutexLocker ended(&waitMutex_);
}

void locodata_update_thread::stop()
{
    requestInterruption();
    QMutexLocker lock(&waitMutex_);
    wake_.wakeAll();
}

void locodata_update_thread::run()
{
    while (!isInterruptionRequested()) {
        {
            QMutexLocker lock(&waitMutex_);
            for (int waited = 0; waited < kWakeMs && !isInterruptionRequested(); waited += kWaitSliceMs)
                waitReleasing(wake_, waitMutex_, qMin(kWaitSliceMs, kWakeMs - waited));
        }
        if (isInterruptionRequested())
            break;
        write_loco_data();
    }
    // At the stop the record takes the running time and the writes since
    // its last save.
    platform::guarded("Exception Read_DDS_File", [&] {
        if (orderChanged_ || running_.nowMs() != orderSavedRunningMs_)
            saveWriteOrder(Save::Now);
    });
    // The hand-over of the end, taken again by the destructor.
    const QMutexLocker ended(&waitMutex_);
}

QString locodata_update_thread::dayFileName(const QDate &date)
{
    return date.toString(QString::fromLatin1(kDayFileDateFormat));
}

int locodata_update_thread::removeOldDayFiles(const QDate &today, DayLogWriteOrder &order, qint64 runningMs,
                                              const QDate &steadyToday)
{
    if (!today.isValid())
        return 0;
    const QString folder = Loco_Details_Dir();
    // No listing of the folder (a clock naming a new date every line would
    // list it every line): the window's names and those the record lists
    // are looked up one by one. A file of neither is outside the window and
    // unknown to the record: left out of the newest named, it only makes
    // them keep more. The record's entries of files gone leave it.
    std::vector<DayFile> files;
    std::set<QDate> lookedUp;
    const auto lookUp = [&](const QDate &day) {
        if (!lookedUp.insert(day).second)
            return;
        if (std::optional<DayFile> file = dayFileOf(folder, day))
            files.push_back(*file);
        else
            order.forget(day);
    };
    for (int back = kKeptDays; back <= kLastAgedDay; ++back)
        lookUp(today.addDays(-back));
    for (const QDate &day : order.days())
        lookUp(day);
    std::sort(files.begin(), files.end(), [](const DayFile &a, const DayFile &b) { return a.date > b.date; });
    const KeptByName byName(today, files);
    // A file the record does not know goes only when it is in the window
    // by the date the steady clock gives as well: a clock set ahead takes
    // none of them, a real midnight does.
    const QDate steady = steadyToday.isValid() ? steadyToday : today;
    const auto inSteadyWindow = [&](const QDate &day) {
        return day <= steady.addDays(-kKeptDays) && day >= steady.addDays(-kLastAgedDay);
    };
    const auto recent = [&](qint64 writtenMs) { return runningMs - writtenMs < kRecentRunningMs; };
    const auto stays = [&](const QDate &day) {
        if (const std::optional<qint64> written = order.lastWrittenMs(day))
            return recent(*written);
        // Of unknown time: spared as if written when a start first listed
        // it, then as without a record.
        if (const std::optional<qint64> listed = order.firstListedMs(day); listed && recent(*listed))
            return true;
        // A file pushed out of the record at its cap was written no later
        // than the newest entry pushed out.
        const std::optional<qint64> pushedOut = order.pushedOutMs();
        if (!order.knows(day) && pushedOut && recent(*pushedOut))
            return true;
        return byName.keeps(day) || !inSteadyWindow(day);
    };
    int removed = 0;
    // Only the logs of the fourth to the tenth day back: older ones (of a
    // unit switched off for a while) and those dated after today go only
    // to keep the space bound, so a clock that jumps takes no run of real
    // logs with it.
    for (int back = kKeptDays; back <= kLastAgedDay; ++back) {
        const QDate day = today.addDays(-back);
        const auto file =
            std::find_if(files.begin(), files.end(), [&](const DayFile &held) { return held.date == day; });
        if (file == files.end() || stays(day) || !removeDayFile(folder, *file))
            continue;
        order.forget(day);
        ++removed;
    }
    return removed;
}

int locodata_update_thread::keepDayFilesInShare(const QDate &today, DayLogWriteOrder &order, qint64 runningMs,
                                                const std::function<bool()> &stopRequested, FailedCuts *failedCuts)
{
    if (!today.isValid())
        return 0;
    const QString folder = Loco_Details_Dir();
    const qint64 fileSystem = platform::fileSystemBytes(folder);
    if (fileSystem <= 0) {
        platform::report(logarea::dayLog, QtDebugMsg,
                         QStringLiteral("Unable to read the size of the file system of ") + folder);
        return 0;
    }
    const qint64 share = fileSystem / 100 * kDayFilesSharePercent;
    const std::vector<DayFile> files = heldDayFiles(folder, order);
    qint64 total = 0;
    for (const DayFile &file : files)
        total += file.bytes;
    if (total <= share)
        return 0;

    // Written longest ago first: the files the record does not know before
    // all it knows, by their names as without a record: first those the
    // names do not keep, the oldest named first; then, only to make room
    // for files the record knows, those the names keep (without such files
    // they stay, as without a record, and may pass the share). These go
    // whole. Then the parts of the files the record knows and of today's
    // file (DayLogWriteOrder::partsOf), the part last written longest ago
    // first.
    const KeptByName byName(today, files);
    std::vector<DayFile> unknown;
    std::vector<DayFile> keptByName;
    std::vector<DayFile> known;
    std::vector<HeldDayFile> written;
    // The files that may be cut, as the counts know them: only they keep
    // the counts of their failed cuts.
    std::map<QDate, DayFileIdentity> mayBeCut;
    for (const DayFile &file : files) {
        if (file.date == today || order.knows(file.date)) {
            written.push_back({file.date, file.bytes});
            mayBeCut[file.date] = {file.date, file.bytes};
        }
        if (file.date == today)
            continue; // the file the logger appends to: cut at most
        if (order.knows(file.date)) {
            known.push_back(file);
        } else {
            (byName.keeps(file.date) ? keptByName : unknown).push_back(file);
        }
    }
    const auto byNameOldestFirst = [](const DayFile &a, const DayFile &b) { return a.date < b.date; };
    std::sort(unknown.begin(), unknown.end(), byNameOldestFirst);
    std::sort(keptByName.begin(), keptByName.end(), byNameOldestFirst);
    std::vector<DayFile> inOrder = unknown;
    if (!known.empty())
        inOrder.insert(inOrder.end(), keptByName.begin(), keptByName.end());
    FailedCuts thisCheckOnly;
    FailedCuts &failures = failedCuts ? *failedCuts : thisCheckOnly;
    failures.keepOnly(mayBeCut);
    int changed = 0;
    std::map<QDate, qint64> bytesHeld;
    for (const DayFile &file : files)
        bytesHeld[file.date] = file.bytes;
    const auto removeWhole = [&](const QDate &day) {
        if (!removeDayFile(folder, DayFile{day, dayFileName(day), bytesHeld[day]}))
            return false;
        order.forget(day);
        failures.clear(day);
        total -= bytesHeld[day];
        bytesHeld[day] = 0;
        ++changed;
        return true;
    };
    for (const DayFile &file : inOrder) {
        if (total <= share)
            break;
        removeWhole(file.date);
    }
    // The files the names keep while the record knows no other stay and
    // may pass the share, as without a record: the lines of today's file,
    // no older than theirs, are not cut to make room they would not make.
    qint64 keptPastShare = 0;
    if (known.empty())
        for (const DayFile &file : keptByName)
            keptPastShare += file.bytes;
    const qint64 bounded = share + keptPastShare;

    // A part goes whole when it is all its file holds and the unit last
    // wrote to it over kRecentRunningMs ago, or when all of it is to go;
    // else its file is cut at its head: what is over the share and a
    // spare of kCutSparePercent of it (so that a file is not cut again
    // for a while), in whole lines. Today's file never goes whole and
    // keeps its newest line. Each file is cut once a check, however many
    // of its parts go.
    const qint64 spare = share / 100 * kCutSparePercent;
    const std::function<bool()> stop = stopRequested ? stopRequested : [] {
        return QThread::currentThread()->isInterruptionRequested();
    };
    const QString cutTemporary = folder + QLatin1String(platform::unitfiles::kDayLogCut);
    // What a step leads to: the next step; a plan made again over the
    // files not yet tried, where the step took other than planned (a file
    // gone whole for a cut, or kept by a failure that lasts); or the end
    // of the check.
    enum class Next { Step, Plan, End };
    // A file kept that the plan counted on taking: a lasting failure of its
    // cut, or of its removal.
    bool keptByAFailure = false;
    // A file that cannot be removed stays; the lines it was to free go
    // from the next oldest, planned again.
    const auto removeOrPlanAgain = [&](const QDate &day) {
        if (removeWhole(day))
            return Next::Step;
        keptByAFailure = true;
        return Next::Plan;
    };
    const auto cutMade = [&](const QDate &day, const QString &path, qint64 kept, int folderError,
                             const std::vector<platform::UnreadableStretch> &leftOut = {}) {
        if (folderError != 0)
            reportCutTrouble(CutTrouble::FolderNotSynced, path, folderError);
        std::vector<std::pair<qint64, qint64>> gaps;
        for (const platform::UnreadableStretch &gap : leftOut)
            gaps.emplace_back(gap.begin, gap.end);
        order.cutTo(day, kept, gaps);
        failures.clear(day);
        total -= bytesHeld[day] - kept;
        bytesHeld[day] = kept;
        ++changed;
    };
    // The reads that failed in this check, bounded in count and time.
    platform::FailingReads failingReads;
    failures.setCutAroundUnfinished(false);
    const auto take = [&](const ShareStep &step) {
        const qint64 held = bytesHeld[step.day];
        const bool ofToday = step.day == today;
        if (step.whole)
            return removeOrPlanAgain(step.day);
        // The check's failing reads are spent: the cuts left wait for the
        // next check.
        if (failingReads.spent()) {
            failures.setCutAroundUnfinished(true);
            return Next::End;
        }
        const qint64 from = step.from;
        const QString path = folder + dayFileName(step.day);
        const DayFileIdentity &identity = mayBeCut[step.day];
        // Where a read of the file failed its cut before: read there first;
        // at the failure that would make it lasting, cut around what
        // cannot be read at once.
        platform::UnreadablePart unreadable = failures.unreadable(identity);
        unreadable.cutPast = (unreadable.at >= 0 || !unreadable.stretches.empty())
            && failures.failuresOf(identity) >= kLastingCutFailures - 1;
        qint64 kept = 0;
        int error = 0;
        platform::HeadCut outcome =
            platform::cutHeadAtLine(path, from, cutTemporary, stop, &kept, &error, &unreadable, &failingReads);
        // A cut around made, or one that found no line it can keep.
        const auto aroundDone = [&](platform::HeadCut done, int readError) {
            if (done == platform::HeadCut::Cut) {
                if (unreadable.leftOutBytes > 0)
                    reportCutTrouble(CutTrouble::LastingCutAround, path, readError);
                cutMade(step.day, path, kept, error, unreadable.leftOut);
                return Next::Plan;
            }
            // Nothing readable left from the cut on: the file goes whole,
            // but today's, which stays.
            keptByAFailure = true;
            if (!ofToday) {
                reportCutTrouble(CutTrouble::LastingGoesWhole, path, readError);
                removeWhole(step.day);
                return Next::Plan;
            }
            reportCutTrouble(CutTrouble::LastingStays, path, readError);
            return Next::Plan;
        };
        // A stop ends the check; so does a file removed or replaced
        // meanwhile: the next check counts again what stays.
        if (outcome == platform::HeadCut::Stopped || outcome == platform::HeadCut::Gone)
            return Next::End;
        if (unreadable.cutPast
            && (outcome == platform::HeadCut::Cut || outcome == platform::HeadCut::NoLineLeft))
            return aroundDone(outcome, unreadable.readError != 0 ? unreadable.readError : EIO);
        if (outcome == platform::HeadCut::Cut) {
            cutMade(step.day, path, kept, error);
            return Next::Step;
        }
        // No whole line left after the cut (a damaged file): the file goes
        // whole; but today's.
        if (outcome == platform::HeadCut::NoLineLeft)
            return ofToday ? Next::Step : removeOrPlanAgain(step.day);
        // A disk with no room for the lines kept has the file go whole.
        if (!ofToday && noRoomToCut(folder, held - from, error)) {
            reportCutTrouble(CutTrouble::FailedNoRoom, path, error);
            removeOrPlanAgain(step.day);
            return Next::Plan;
        }
        // A cut around stopped on the check's bound of failing reads: the
        // file stays, and the next wake-up's check goes on after what it
        // found.
        const auto aroundUnfinished = [&] {
            failures.setCutAroundUnfinished(true);
            reportCutTrouble(CutTrouble::LastingCutAroundGoesOn, path, error);
            return Next::End;
        };
        // A failed cut takes nothing the bound did not need: the file stays
        // and no newer line goes in its place; the next check tries again.
        // A cut around that goes on at the next wake-up counts once: the
        // counts are saved only when they change.
        if (unreadable.unfinished && failures.failuresOf(identity) >= kLastingCutFailures) {
            failures.learnt(identity, unreadable);
            return aroundUnfinished();
        }
        const int failed = failures.failed(identity, unreadable);
        if (unreadable.unfinished)
            return aroundUnfinished();
        if (failed < kLastingCutFailures) {
            reportCutTrouble(CutTrouble::FailedKept, path, error);
            return Next::End;
        }
        // A failure that lasts would hold every check here while the files
        // grow. Where a part of the file cannot be read, it is cut around
        // that part (only the lines in it go); else the file goes whole,
        // more than the bound needed, the price of the fault; today's file
        // is never removed and stays, as does a file that cannot be
        // removed either, and the next oldest lines go in its place. Either
        // way what is still over is planned again.
        if (!unreadable.cutPast && unreadable.at >= 0 && !failingReads.spent()) {
            unreadable.cutPast = true;
            int aroundError = 0;
            outcome = platform::cutHeadAtLine(path, from, cutTemporary, stop, &kept, &aroundError, &unreadable,
                                              &failingReads);
            if (outcome == platform::HeadCut::Stopped || outcome == platform::HeadCut::Gone)
                return Next::End;
            error = aroundError;
            if (outcome == platform::HeadCut::Cut || outcome == platform::HeadCut::NoLineLeft)
                return aroundDone(outcome, unreadable.readError != 0 ? unreadable.readError : EIO);
            failures.learnt(identity, unreadable);
            if (unreadable.unfinished)
                return aroundUnfinished();
        }
        // The read that told the part unreadable spent the check's bound
        // (a slow card): the file is not given up for that, the cut around
        // is made at the next wake-up.
        if (!unreadable.cutPast && unreadable.at >= 0 && failingReads.spent())
            return aroundUnfinished();
        if (!ofToday) {
            keptByAFailure = true;
            reportCutTrouble(CutTrouble::LastingGoesWhole, path, error);
            removeWhole(step.day);
            return Next::Plan;
        }
        keptByAFailure = true;
        reportCutTrouble(CutTrouble::LastingStays, path, error);
        return Next::Plan;
    };
    // Each file is cut at most once a check: a new plan is made over the
    // files not yet tried.
    std::set<QDate> tried;
    for (Next next = Next::Plan; next == Next::Plan;) {
        std::vector<HeldDayFile> left;
        for (const HeldDayFile &file : written)
            if (tried.count(file.day) == 0)
                left.push_back({file.day, bytesHeld[file.day]});
        next = Next::Step;
        for (const ShareStep &step : shareSteps(partsOldestFirst(left, order), total - bounded, spare, runningMs,
                                                kRecentRunningMs, today, kLineBytes)) {
            tried.insert(step.day);
            next = take(step);
            if (next != Next::Step)
                break;
        }
        if (next == Next::Step && keptByAFailure && total > bounded)
            platform::report(logarea::dayLog, QtDebugMsg,
                             QStringLiteral("Day files stay over their share: no other lines can go"));
    }
    qCDebug(logarea::dayLog).noquote() << "Day files over" << kDayFilesSharePercent << "% of their file system:"
                                       << changed << "removed or cut," << total << "bytes left";
    return changed;
}

unsigned short locodata_update_thread::Byte_Swap(unsigned short value) { return ownport::Byte_Swap(value); }

QString locodata_update_thread::LocoData_Unix_time()
{
    return QString::number(quint32(platform::nowSecs()));
}

void locodata_update_thread::write_loco_data()
{
    platform::guarded("Exception Read_DDS_File", [&] {
        const QDateTime now = platform::now();
        loadWriteOrder();
        const Line line = writeLine(now);
        // The clean-up for age follows the first line of a new date in this
        // run (after it, so the new day's file counts as just written).
        // Never at the start: a maintainer may power the unit up to export
        // them.
        if (line == Line::OnANewDate) {
            const qint64 running = running_.nowMs();
            const QDate steadyToday = firstLineClock_.addMSecs(running - firstLineRunningMs_).date();
            removeOldDayFiles(now.date(), order_, running, steadyToday);
            orderChanged_ = true;
        }
        // A cut around an unreadable stretch that stopped on its check's
        // bound goes on at the next wake-up, this one's line written.
        const bool cutAroundGoesOn =
            failedCuts_.cutAroundUnfinished() && clockToLogBy(now.toSecsSinceEpoch());
        if (shareCheckDue(now, line) || cutAroundGoesOn) {
            orderChanged_ = true;
            // A file cut is saved with its new size as soon as the
            // allowance lets, before the next lines could make its size
            // the one recorded again.
            if (keepDayFilesInShare(now.date(), order_, running_.nowMs(), {}, &failedCuts_) > 0)
                orderUrgent_ = true;
            saveFailedCuts();
        }
        saveWriteOrder(Save::Paced);
    });
}

QString locodata_update_thread::writeOrderPath()
{
    return platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
}

void locodata_update_thread::loadWriteOrder()
{
    if (orderLoaded_)
        return;
    orderLoaded_ = true;
    // The record of clock sets an older program kept: nothing reads it now.
    const QString oldRecord = platform::unitfiles::faultFile(platform::unitfiles::kOldDayLogClockSets);
    if (::unlink(QFile::encodeName(oldRecord).constData()) != 0 && errno != ENOENT)
        qCDebug(logarea::dayLog).noquote() << "Parameter log: unable to remove" << oldRecord << std::strerror(errno);

    // The record's file is made whole (and an older program saved it
    // whole at every save): a save cut short left its temporary beside it,
    // a cut of a day file cut short its own.
    platform::removeLeftTemporaries(writeOrderPath());
    platform::removeLeftTemporaries(Loco_Details_Dir() + QLatin1String(platform::unitfiles::kDayLogCut));
    // Missing: a first start; unreadable, too large or damaged: logged.
    // Either way the run starts knowing none of the day files.
    orderFile_.emplace(writeOrderPath());
    if (std::optional<DayLogWriteOrder> record = orderFile_->load())
        order_ = std::move(*record);
    running_.resumeFrom(order_.savedRunningMs());
    runStartRunningMs_ = running_.nowMs();
    orderSavedRunningMs_ = runStartRunningMs_;
    std::vector<DayLogWriteOrder::HeldFile> held;
    for (const DayFile &file : dayFilesIn(Loco_Details_Dir()))
        held.push_back({file.date, file.bytes});
    order_.takeHeldFiles(held);
    loadFailedCuts();
    // The run's number is saved before its first line: however short the
    // run and however it ends, the next counts as later.
    order_.beginRun();
    allowance_.start(runStartRunningMs_);
    saveWriteOrder(Save::Now);
}

QString locodata_update_thread::failedCutsPath()
{
    return platform::unitfiles::faultFile(platform::unitfiles::kDayLogFailedCuts);
}

void locodata_update_thread::loadFailedCuts()
{
    // The file is made whole (and an older program saved it whole): a
    // save cut short left its temporary beside it.
    platform::removeLeftTemporaries(failedCutsPath());
    failedCutsFile_.emplace(failedCutsPath());
    failedCuts_ = failedCutsFile_->load();
}

void locodata_update_thread::saveFailedCuts()
{
    int error = 0;
    if (!failedCutsFile_ || failedCutsFile_->save(failedCuts_, &error))
        return;
    // Tried again after the next check; until then a power-up starts the
    // counts from the last saved.
    platform::report(logarea::dayLog, QtDebugMsg, QStringLiteral("Parameter log: unable to save %1: %2"),
                     {failedCutsPath(), QString::fromLocal8Bit(std::strerror(error))});
}

qint64 locodata_update_thread::nextSaveRunningMs(qint64 runStartRunningMs, qint64 savedRunningMs)
{
    // In the run's first minute at each quarter of it, so that a short run
    // still counts its running time but the last quarter; then at the
    // pace of kSaveIntervalMs.
    const qint64 savedIntoRun = savedRunningMs - runStartRunningMs;
    if (savedIntoRun < kFirstSavesMs)
        return runStartRunningMs + (savedIntoRun / kFirstMinuteSaveMs + 1) * kFirstMinuteSaveMs;
    return savedRunningMs + kSaveIntervalMs;
}

void locodata_update_thread::dropEntriesOfFilesGone()
{
    const QString folder = Loco_Details_Dir();
    for (const QDate &day : order_.days())
        if (!dayFileOf(folder, day))
            order_.forget(day);
}

void locodata_update_thread::saveWriteOrder(Save save)
{
    if (!orderLoaded_)
        return;
    // The running time is what the record learns even where nothing else
    // changes (no line: no cab chosen, no clock set): a power cut loses
    // only what the record learnt since its last save, and the next run
    // finds the lines written since by the files' sizes, ranked after all
    // the record knows and before every line of a later run.
    const qint64 running = running_.nowMs();
    if (save == Save::Paced) {
        if (!orderChanged_ && running == orderSavedRunningMs_)
            return;
        if (!orderUrgent_ && running < nextSaveRunningMs())
            return;
    }
    // The card is spared: besides the run's first save and its last, each
    // costs of the allowance, and waits while it is spent (judged first by
    // the last save's size, so a wait costs no look at the folder).
    if (save == Save::Paced && !allowance_.affords(running, orderSavedBytes_))
        return;
    dropEntriesOfFilesGone();
    const QByteArray bytes = order_.toBytes(running);
    if (save == Save::Paced) {
        if (!allowance_.affords(running, bytes.size()))
            return;
        allowance_.spend(bytes.size());
    } else if (save == Save::BeforeAppend) {
        allowance_.spendAnyway(running, bytes.size());
    }
    orderSavedRunningMs_ = running;
    orderSavedBytes_ = bytes.size();
    const bool urgent = orderUrgent_;
    orderChanged_ = false;
    orderUrgent_ = false;
    int error = 0;
    if (orderFile_->save(bytes, &error)) {
        order_.saved();
        orderSaveFailing_ = false;
        return;
    }
    orderChanged_ = true; // tried again at the next save due
    orderUrgent_ = urgent;
    orderSaveFailing_ = true;
    platform::report(logarea::dayLog, QtDebugMsg,
                     QStringLiteral("Parameter log: unable to save the record of the day files' write order ")
                         + writeOrderPath() + QLatin1Char(' ') + QString::fromLocal8Bit(std::strerror(error)));
}

bool locodata_update_thread::shareCheckDue(const QDateTime &now, Line line)
{
    // Without a clock to log by the unit knows no today: nothing is cleaned.
    if (!clockToLogBy(now.toSecsSinceEpoch()))
        return false;
    if (line != Line::None)
        ++linesSinceShareCheck_;
    if (shareChecked_ && linesSinceShareCheck_ < kShareCheckLines)
        return false;
    shareChecked_ = true;
    linesSinceShareCheck_ = 0;
    return true;
}

locodata_update_thread::Line locodata_update_thread::writeLine(const QDateTime &now)
{
    const qint64 secs = now.toSecsSinceEpoch();
    const int select = DDU_Select.load();
    if (select != 3 && select != 4)
        return Line::None;
    const Loco_Parameter_Record record = snapshotImage().Loco_parameter;
    if (record.field(kIcpNodeField) <= kLowestIcpNode)
        return Line::None;
    currentdate = now.date();
    currentdate_string = currentdate.toString(QString::fromLatin1(kDaySuffixPattern));
    if (!clockToLogBy(secs))
        return Line::None;
    const quint32 t = quint32(secs);
    timeWords_[1] = Byte_Swap(quint16(t >> 16));
    timeWords_[0] = Byte_Swap(quint16(t & 0xFFFF));
    if (timeWords_[0] == old_time)
        return Line::None;
    old_time = timeWords_[0];

    QString line = QStringLiteral("$");
    for (int f = 0; f < Loco_Parameter_Record::kFields; ++f) {
        const quint16 value = (f == 1 || f == 2) ? timeWords_[f - 1] : record.field(f);
        line += QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
    }
    line += QStringLiteral("#\n");

    qint64 size = 0;
    // A file cut, removed or begun again since the last save is saved
    // first: after a power cut its size alone would not tell the lines
    // appended from those the saved entry describes, and ranks them older.
    const auto saveFirstWhereNeeded = [this](qint64 heldBytes) {
        if (order_.mustSaveBeforeAppending(currentdate, heldBytes, running_.nowMs())) {
            orderChanged_ = true;
            orderUrgent_ = true;
            if (!orderSaveFailing_)
                saveWriteOrder(Save::BeforeAppend);
        }
    };
    if (!appendToDayFile(Loco_Details_Dir() + QStringLiteral("LOCO_DETAILS") + currentdate_string, line.toLatin1(),
                         &size, saveFirstWhereNeeded))
        return Line::None;
    const qint64 running = running_.nowMs();
    // A file new to the record is saved as soon as the allowance lets: a
    // record at its cap that lost it in a power cut would rank its lines,
    // the newest, as of unknown time.
    if (!order_.lists(currentdate))
        orderUrgent_ = true;
    order_.wrote(currentdate, size, running, size - line.size());
    orderChanged_ = true;
    if (!firstLineClock_.isValid()) {
        firstLineClock_ = now;
        firstLineRunningMs_ = running;
    }
    const bool newDate = lastLineDate_.isValid() && currentdate != lastLineDate_;
    lastLineDate_ = currentdate;
    return newDate ? Line::OnANewDate : Line::Written;
}

bool locodata_update_thread::appendToDayFile(const QString &path, const QByteArray &bytes, qint64 *size,
                                             const std::function<void(qint64)> &beforeWrite)
{
    QFile file;
    const platform::OpenedFile opened =
        platform::openRegularFile(file, path, QIODevice::WriteOnly | QIODevice::Append, true);
    if (opened != platform::OpenedFile::Opened) {
        const QString reason = opened == platform::OpenedFile::Refused ? QStringLiteral("(no regular file)")
                                                                        : QStringLiteral("(not opened)");
        platform::report(logarea::dayLog, QtDebugMsg,
                         QStringLiteral("Unable to open DDS Fault file ") + path + QLatin1Char(' ') + reason);
        return false;
    }
    beforeWrite(file.size());
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString error = file.errorString();
    *size = file.size();
    file.close();
    if (!written) {
        platform::report(logarea::dayLog, QtDebugMsg,
                         QStringLiteral("Exception Read_DDS_File ") + path + QLatin1Char(' ') + error);
    }
    return true;
}
