#include "bus/locodata_update_thread.h"
#include "platform/guarded.h"

#include "bus/own_ports.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/free_space.h"
#include "platform/paths.h"
#include "platform/rate_limited_log.h"
#include "platform/regular_file.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QtCore/qtsan_impl.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr char kDayFileDateFormat[] = "'LOCO_DETAILS_'dd_MM_yyyy'.txt'";
constexpr char kDaySuffixPattern[] = "'_'dd_MM_yyyy'.txt'";
// The wait is cut into slices so that requestInterruption() alone ends it soon.
constexpr int kWaitSliceMs = 100;
// Field 12 of the record: the ICP node number; at most 2 means no ICP data.
constexpr int kIcpNodeField = 12;
constexpr quint16 kLowestIcpNode = 2;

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

// The day files of a folder, newest first by the dates in their names.
// Only names that are exactly a date's day-file name count; a folder at
// such a name is left alone.
std::vector<DayFile> dayFilesIn(const QString &folder)
{
    std::vector<DayFile> files;
    for (const QString &name : platform::unitfiles::namesIn(folder, platform::unitfiles::kDayFilePattern)) {
        const QDate day = QDate::fromString(name, QString::fromLatin1(kDayFileDateFormat));
        if (!day.isValid() || locodata_update_thread::dayFileName(day) != name)
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(folder + name).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        // A link takes no room of its own: removing it frees nothing.
        files.push_back({day, name, S_ISREG(st.st_mode) ? qint64(st.st_size) : 0});
    }
    std::sort(files.begin(), files.end(), [](const DayFile &a, const DayFile &b) { return a.date > b.date; });
    return files;
}

// The days whose day files the clean-ups keep: today (by the clock's date)
// and the three days before it, the days a recorded clock set keeps (see
// day_log_clock_sets.h), and the newest four dates named.
struct KeptDays {
    QDate today;
    const DayLogClockSets &sets;

    static bool within(const QDate &day, const QDate &last)
    {
        return last.isValid() && day <= last && day > last.addDays(-locodata_update_thread::kKeptDays);
    }
    // Never removed: today's four days and those of the newest set (at most
    // twelve days with the newest four named, as without a record).
    bool always(const QDate &day) const { return within(day, today) || within(day, sets.newestSetDate()); }
    // Kept by an older set: never removed for age, and for space only once
    // nothing else is left to remove.
    bool byAnOlderSet(const QDate &day) const { return sets.keeps(day); }
};

// The day files the clean-ups may remove, each list oldest first: those no
// clock set keeps, and those only an older set keeps.
struct Removable {
    std::vector<DayFile> unkept;
    std::vector<DayFile> keptByAnOlderSet;
};

// Of `files` (newest first), those the clean-ups may remove. Never the days
// of `kept.always`, so the days the unit has just logged stay whatever files
// of other dates stand beside them (the files of a clock once ahead are
// newest by name), and so do those logged before its newest clock set; nor
// the files of the kKeptDays newest dates named, so a clock set back never
// makes the unit's newest logs go (every day file is the unit's own: no
// import brings one).
Removable removable(const std::vector<DayFile> &files, const KeptDays &kept)
{
    Removable out;
    // Past the newest kKeptDays named, oldest first.
    for (size_t i = files.size(); i > size_t(locodata_update_thread::kKeptDays); --i) {
        const DayFile &file = files[i - 1];
        if (!kept.always(file.date))
            (kept.byAnOlderSet(file.date) ? out.keptByAnOlderSet : out.unkept).push_back(file);
    }
    return out;
}

// A failure to remove a day file is logged at most once a second with the
// count.
bool removeDayFile(const QString &folder, const DayFile &file)
{
    const QString path = folder + file.name;
    if (!platform::isInside(path, folder))
        return false;
    if (QFile::remove(path))
        return true;
    static platform::RateLimitedCount reports;
    static qint64 failures = 0;
    if (const qint64 count = reports.due(++failures))
        qDebug().noquote() << "Unable to remove" << path
                           << QStringLiteral("(%1 day files not removed since the last line)").arg(count);
    return false;
}

} // namespace

locodata_update_thread::locodata_update_thread(QObject *parent) : QThread(parent) {}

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
}

QString locodata_update_thread::dayFileName(const QDate &date)
{
    return date.toString(QString::fromLatin1(kDayFileDateFormat));
}

int locodata_update_thread::removeOldDayFiles(const QDate &today, const DayLogClockSets &sets)
{
    if (!today.isValid())
        return 0;
    const QString folder = Loco_Details_Dir();
    int removed = 0;
    // Only the logs of the fourth to the tenth day back: older ones (of a
    // unit switched off for a while) and those dated after today go only
    // to keep the space bound, so a clock that jumps takes no run of real
    // logs with it.
    const QDate firstAged = today.addDays(-kLastAgedDay);
    const QDate lastAged = today.addDays(-kKeptDays);
    for (const DayFile &file : removable(dayFilesIn(folder), {today, sets}).unkept)
        if (file.date >= firstAged && file.date <= lastAged)
            removed += removeDayFile(folder, file) ? 1 : 0;
    return removed;
}

int locodata_update_thread::keepDayFilesInShare(const QDate &today, const DayLogClockSets &sets)
{
    if (!today.isValid())
        return 0;
    const QString folder = Loco_Details_Dir();
    const qint64 fileSystem = platform::fileSystemBytes(folder);
    if (fileSystem <= 0) {
        static platform::RateLimitedCount reports;
        static qint64 failures = 0;
        if (const qint64 count = reports.due(++failures))
            qDebug().noquote() << "Unable to read the size of the file system of" << folder
                               << QStringLiteral("(%1 times since the last line)").arg(count);
        return 0;
    }
    const qint64 share = fileSystem / 100 * kDayFilesSharePercent;
    const std::vector<DayFile> files = dayFilesIn(folder);
    qint64 total = 0;
    for (const DayFile &file : files)
        total += file.bytes;
    if (total <= share)
        return 0;

    // Those only an older clock set keeps go last.
    const Removable candidates = removable(files, {today, sets});
    std::vector<DayFile> inOrder = candidates.unkept;
    inOrder.insert(inOrder.end(), candidates.keptByAnOlderSet.begin(), candidates.keptByAnOlderSet.end());
    int removed = 0;
    for (const DayFile &file : inOrder) {
        if (total <= share)
            break;
        if (removeDayFile(folder, file)) {
            total -= file.bytes;
            ++removed;
        }
    }
    qDebug().noquote() << "Day files over" << kDayFilesSharePercent << "% of their file system:" << removed
                       << "removed," << total << "bytes left";
    return removed;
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
        if (platform::isClockSet(now.toSecsSinceEpoch()))
            loadClockSets();
        const Line line = writeLine(now);
        // The record takes the line first, so a clock set it has just made
        // keeps the days logged before it from the clean-ups that follow.
        if (line != Line::None)
            takeLineIntoClockSets(now);
        // The clean-up for age follows the first line of a new date in this
        // run (after it, so the new day's file counts among the kept ones).
        // Never at the start: a maintainer may power the unit up to export
        // them.
        if (line == Line::OnANewDate)
            removeOldDayFiles(now.date(), clockSets_);
        if (shareCheckDue(now, line))
            keepDayFilesInShare(now.date(), clockSets_);
    });
}

QString locodata_update_thread::clockSetsPath()
{
    return platform::unitfiles::faultFile(platform::unitfiles::kDayLogClockSets);
}

void locodata_update_thread::loadClockSets()
{
    if (clockSetsLoaded_)
        return;
    clockSetsLoaded_ = true;
    QByteArray bytes;
    // Missing: a first start; unreadable or too large: logged by the read.
    // Either way the run starts without a record.
    if (platform::readBoundedFile(clockSetsPath(), DayLogClockSets::kMaxBytes, &bytes) != platform::BoundedRead::Read)
        return;
    if (const std::optional<DayLogClockSets> record = DayLogClockSets::fromBytes(bytes))
        clockSets_ = *record;
    else
        qDebug().noquote() << "Parameter log: the record of clock sets" << clockSetsPath()
                           << "is damaged; starting without it";
}

void locodata_update_thread::takeLineIntoClockSets(const QDateTime &now)
{
    const DayLogClockSets::Move move = clockSets_.takeLine(now.date(), now.time());
    ++linesSinceClockSetsSaved_;
    // Saved at the run's first line, at every move of the date (so the date
    // of the last line saved is always the real one) and every
    // kShareCheckLines lines (its time of day at most that much early).
    if (clockSetsSaved_ && move == DayLogClockSets::Move::None && linesSinceClockSetsSaved_ < kShareCheckLines)
        return;
    clockSetsSaved_ = true;
    linesSinceClockSetsSaved_ = 0;
    int error = 0;
    if (platform::replaceFileQuietly(clockSetsPath(), clockSets_.toBytes(), &error) && error == 0)
        return;
    if (const qint64 count = clockSetsReports_.due(++clockSetsFailures_))
        qDebug().noquote() << "Parameter log: unable to save the record of clock sets" << clockSetsPath()
                           << std::strerror(error) << QStringLiteral("(%1 times since the last line)").arg(count);
}

bool locodata_update_thread::shareCheckDue(const QDateTime &now, Line line)
{
    // Without a set clock the unit knows no today: nothing is cleaned.
    if (!platform::isClockSet(now.toSecsSinceEpoch()))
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
    if (!platform::isClockSet(secs))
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

    if (!appendToDayFile(Loco_Details_Dir() + QStringLiteral("LOCO_DETAILS") + currentdate_string, line.toLatin1()))
        return Line::None;
    const bool newDate = lastLineDate_.isValid() && currentdate != lastLineDate_;
    lastLineDate_ = currentdate;
    return newDate ? Line::OnANewDate : Line::Written;
}

bool locodata_update_thread::appendToDayFile(const QString &path, const QByteArray &bytes)
{
    QFile file;
    const platform::OpenedFile opened =
        platform::openRegularFile(file, path, QIODevice::WriteOnly | QIODevice::Append, true);
    if (opened != platform::OpenedFile::Opened) {
        const QString reason = opened == platform::OpenedFile::Refused ? QStringLiteral("(no regular file)")
                                                                        : QStringLiteral("(not opened)");
        if (const qint64 count = openReports_.due(++openFailures_))
            qDebug().noquote() << "Unable to open DDS Fault file" << path << reason
                               << QStringLiteral("(%1 times since the last line)").arg(count);
        return false;
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString error = file.errorString();
    file.close();
    if (!written) {
        if (const qint64 count = writeReports_.due(++writeFailures_))
            qDebug().noquote() << "Exception Read_DDS_File" << path << error
                               << QStringLiteral("(%1 times since the last line)").arg(count);
    }
    return true;
}
