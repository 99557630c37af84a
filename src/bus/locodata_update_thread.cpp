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
#include "platform/unit_files.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QtCore/qtsan_impl.h>

#include <algorithm>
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

// The days whose day files both clean-ups keep: today (by the clock's date)
// and the three days before it, and, once the clock was set during the run,
// the date logged before that and the three days before it.
struct KeptDays {
    QDate today;
    QDate previous;

    static bool within(const QDate &day, const QDate &last)
    {
        return last.isValid() && day <= last && day > last.addDays(-locodata_update_thread::kKeptDays);
    }
    bool contain(const QDate &day) const { return within(day, today) || within(day, previous); }
};

// Of `files` (newest first), those outside the kept set, oldest first: the
// one rule both clean-ups follow. Kept are the days of `kept`, so the days
// the unit has just logged stay whatever files of other dates stand beside
// them (the files of a clock once ahead are newest by name), and so do those
// a wrong clock wrote before it was put right; and the files of the
// kKeptDays newest dates named, so a clock set back never makes the unit's
// newest logs go (every day file is the unit's own: no import brings one).
std::vector<DayFile> outsideTheKeptSet(const std::vector<DayFile> &files, const KeptDays &kept)
{
    std::vector<DayFile> outside;
    for (size_t i = size_t(locodata_update_thread::kKeptDays); i < files.size(); ++i)
        if (!kept.contain(files[i].date))
            outside.push_back(files[i]);
    std::reverse(outside.begin(), outside.end());
    return outside;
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

int locodata_update_thread::removeOldDayFiles(const QDate &today, const QDate &previous)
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
    for (const DayFile &file : outsideTheKeptSet(dayFilesIn(folder), {today, previous}))
        if (file.date >= firstAged && file.date <= lastAged)
            removed += removeDayFile(folder, file) ? 1 : 0;
    return removed;
}

int locodata_update_thread::keepDayFilesInShare(const QDate &today, const QDate &previous)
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

    int removed = 0;
    for (const DayFile &file : outsideTheKeptSet(files, {today, previous})) {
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
        const Line line = writeLine(now);
        // The clean-up for age follows the first line of a new date in this
        // run (after it, so the new day's file counts among the kept ones).
        // Never at the start: a maintainer may power the unit up to export
        // them.
        if (line == Line::OnANewDate)
            removeOldDayFiles(now.date(), previousDate_);
        if (shareCheckDue(now, line))
            keepDayFilesInShare(now.date(), previousDate_);
    });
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
    // A date that did not come one day forward is a clock set (or a wrong
    // vehicle clock): the days logged before it may be the real recent ones,
    // so they stay kept until the next such move, past midnights too.
    if (newDate && lastLineDate_.addDays(1) != currentdate)
        previousDate_ = lastLineDate_;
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
