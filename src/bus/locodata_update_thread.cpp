#include "bus/locodata_update_thread.h"
#include "platform/guarded.h"

#include "bus/own_ports.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QtCore/qtsan_impl.h>

#include <exception>
#include <map>

namespace {

constexpr char kDayFilePattern[] = "'LOCO_DETAILS_'dd_MM_yyyy'.txt'";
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
    return date.toString(QString::fromLatin1(kDayFilePattern));
}

int locodata_update_thread::removeOldDayFiles(const QDate &writing)
{
    const QString folder = Loco_Details_Dir();
    const QStringList names = QDir(folder).entryList({QStringLiteral("LOCO_DETAILS_*.txt")}, QDir::Files);
    // The day files by their dates, newest first; names of another shape stay.
    std::map<QDate, QString> byDate;
    for (const QString &name : names) {
        const QDate day = QDate::fromString(name, QString::fromLatin1(kDayFilePattern));
        if (day.isValid())
            byDate[day] = name;
    }
    int removed = 0;
    int kept = 0;
    for (auto it = byDate.crbegin(); it != byDate.crend(); ++it) {
        if (++kept <= kKeptDays || it->first == writing)
            continue;
        const QString path = folder + it->second;
        if (!platform::isInside(path, folder))
            continue;
        if (QFile::remove(path))
            ++removed;
        else
            qDebug() << "Unable to remove" << path;
    }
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
        // The clean-up follows the first line of a new date in this run
        // (after it, so the new day's file counts among the kept ones). Never
        // at the start: a maintainer may power the unit up to export them.
        if (writeLine(now) == Line::OnANewDate)
            removeOldDayFiles(now.date());
    });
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

    // Only a regular file, never through a link: a pipe at the day file's
    // name would take lines until its buffer is full and then hold the logger.
    QFile file;
    if (platform::openRegularFile(file, Loco_Details_Dir() + QStringLiteral("LOCO_DETAILS") + currentdate_string,
                                  QIODevice::Append | QIODevice::ReadWrite | QIODevice::Text, true)
        != platform::OpenedFile::Opened) {
        qDebug() << "Unable to open DDS Fault file";
        return Line::None;
    }
    const QByteArray bytes = line.toLatin1();
    if (file.write(bytes) != bytes.size() || !file.flush())
        qDebug() << "Exception Read_DDS_File" << file.errorString();
    file.close();
    const bool newDate = !currentdate_old_string.isEmpty() && currentdate_string != currentdate_old_string;
    currentdate_old_string = currentdate_string;
    return newDate ? Line::OnANewDate : Line::Written;
}
