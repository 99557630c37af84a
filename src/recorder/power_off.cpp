// Power-off stamps (DateTimeOff, DateTimeOff_Duplicate) and the condition
// files (Loco_Number here; Wheel_Dia in bus/wheel_dia_file.h).
//
// A stamp is 15 bytes, "$^" + 10-digit Unix seconds + "^@" + line feed,
// appended and synced; at the next start the later of the two files' last
// stamps tells when the unit lost power. The condition files hold one line
// each and are replaced whole through a temporary file, under one lock, so
// the GUI and the bus thread can both save them and a power cut never
// leaves them empty.

#include "bus/dds_capture.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "bus/wheel_dia_file.h"
#include "platform/bounded_log.h"
#include "platform/clock.h"
#include "platform/log_areas.h"
#include "platform/regular_file.h"
#include "platform/small_file.h"
#include "recorder/file_thread.h"
#include "recorder/recorder_io.h"
#include "recorder/recorder_state.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>

using namespace recorderio;

namespace {

constexpr int kStampBytes = 15;
constexpr quint32 kLatestUnsetStamp = 1514764800; // 2018-01-01 00:00:00 UTC
// Stamps are written only with a set clock; one later than this is damaged
// (and adding the duplicate's 3 seconds to it could wrap around).
constexpr quint32 kLatestPlausibleStamp = 4102444800; // 2100-01-01 00:00:00 UTC
constexpr qint64 kStampFileLimit = 1000000;
constexpr qint64 kDuplicateStampFileLimit = 2000000;

QString stampPath(int kind) { return kind == 1 ? DDS_DateTime_Dir() : DDS_DateTime_Duplicate_Dir(); }
std::atomic<quint32> &rememberedStamp(int kind) { return kind == 1 ? datetime_linux_file1 : datetime_linux_file2; }

// Splits a one-line file on "^" (empty parts kept); an empty list for an
// empty line.
QStringList lineParts(const QByteArray &line)
{
    if (line.isEmpty())
        return {};
    return QString::fromLatin1(line).split(QLatin1Char('^'), Qt::KeepEmptyParts);
}

int decimalOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Opens a stamp file as every file of the unit is opened: never through a
// link, never waiting on a pipe or a device planted at its name, and only a
// regular file (refusals are logged by platform/regular_file.h). A missing
// file is made when it is to be written.
bool openStampFile(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    const bool writes = mode.testFlag(QIODevice::WriteOnly);
    return platform::openRegularFile(file, path, mode, writes) == platform::OpenedFile::Opened;
}

// The last stamp of a stamp file, 0 when its last line is not one or holds
// a time outside the range a stamp can have. Returns false when the file
// cannot be opened.
bool lastStamp(const QString &path, quint32 *value)
{
    QFile file;
    if (!openStampFile(file, path, QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const qint64 size = file.size();
    if (size > kStampBytes - 1 && !file.seek(size - kStampBytes))
        return false;
    const QStringList parts = lineParts(file.readLine());
    *value = 0;
    if (parts.size() != 3 || parts.first() != QLatin1String("$"))
        return true;
    bool ok = false;
    const quint32 stamp = parts.at(1).toUInt(&ok);
    if (ok && stamp > kLatestUnsetStamp && stamp <= kLatestPlausibleStamp)
        *value = stamp;
    else
        qCDebug(logarea::recorder).noquote() << "Damaged power-off stamp in" << path << parts.at(1).left(16);
    return true;
}

QByteArray stampLine(quint32 stamp) { return "$^" + QByteArray::number(stamp) + "^@\n"; }

// A stamp or condition file that cannot be opened for a write: the stamps
// meet it at every pass for as long as the card fails, so the line is a
// report, paced by the log, under the file's own path.
void reportWriteOpenFailure(const QString &path)
{
    platform::report(logarea::recorder, QtDebugMsg, QStringLiteral("Unable to open DDS Fault file ") + path);
}

// Starts a stamp file afresh with `line` (its last stamp, or a new one):
// replaced whole, so a power cut leaves the old file or the new one and the
// last power-off time is never lost.
void restartStampFile(int kind, const QByteArray &line)
{
    rememberedStamp(kind) = datetime_linux.load();
    bool openFailed = false;
    if (!replaceFile(stampPath(kind), line, &openFailed) && openFailed)
        reportWriteOpenFailure(stampPath(kind));
}

// Replaces a condition file, logging as the condition writers do.
void writeConditionFile(const QString &path, const QByteArray &line)
{
    bool openFailed = false;
    if (!replaceFile(path, line, &openFailed) && openFailed)
        reportWriteOpenFailure(path);
}

} // namespace

// ---- Condition files ----

void file_thread::condition_read()
{
    guarded("Exception", [] {
        LocoNo_Read();
        WheelDia_Read();
    });
}

void file_thread::LocoNo_Read()
{
    guarded("Exception Read_DDS_File", [] {
        QMutexLocker lock(&conditionMutex());
        QByteArray content;
        if (platform::readSmallFile(Loco_No_Dir(), &content) != platform::SmallFile::Read) {
            qCDebug(logarea::recorder).noquote() << "Unable to open Read DDS Fault file" << Loco_No_Dir();
            return;
        }
        const QStringList parts = lineParts(platform::firstLine(content));
        if (parts.size() == 3 && parts.first() == QLatin1String("$"))
            File_Loco_No = decimalOrZero(parts.at(1));
        else
            File_Loco_No = 0;
    });
}

// The Wheel_Dia file belongs to the bus thread's kept wheel diameters.
void file_thread::WheelDia_Read() { wheeldia::read(); }

void file_thread::LocoNo_Write()
{
    guarded("Exception Read_DDS_File", [] {
        QMutexLocker lock(&conditionMutex());
        writeConditionFile(Loco_No_Dir(), "$^" + QByteArray::number(File_Loco_No.load()) + "^@\n");
    });
}

void file_thread::WheelDia_Write() { wheeldia::write(); }

// ---- Power-off stamps ----

void file_thread::DateTime_File_Check(int kind)
{
    guarded("Exception date time file check", [kind] {
        QMutexLocker lock(&stampMutex());
        rememberedStamp(kind) = datetime_linux.load();
        QFile file;
        if (!openStampFile(file, stampPath(kind), QIODevice::ReadWrite)) {
            qCDebug(logarea::recorder).noquote() << "Unable to open DateTime file" << stampPath(kind);
            return;
        }
        const qint64 size = file.size();
        if (size % kStampBytes != 0) {
            qCDebug(logarea::recorder) << "DateTime ALL is not ok" << size;
            truncateSynced(file, size - size % kStampBytes);
        } else {
            qCDebug(logarea::recorder) << "DateTime ALL is ok";
        }
    });
}

void file_thread::DateTime_Read()
{
    guarded("Exception Read Date Time", [] {
        QMutexLocker lock(&stampMutex());
        quint32 first = 0;
        quint32 second = 0;
        // Each file is read even when the other cannot be opened: the two
        // files exist so that one stands in for the other. A file that
        // cannot be opened counts as holding no stamp.
        const bool opened1 = lastStamp(DDS_DateTime_Dir(), &first);
        const bool opened2 = lastStamp(DDS_DateTime_Duplicate_Dir(), &second);
        if (!opened1)
            qCDebug(logarea::recorder).noquote() << "Unable to open Read Date Time file" << DDS_DateTime_Dir();
        if (!opened2)
            qCDebug(logarea::recorder).noquote() << "Unable to open Read Date Time file" << DDS_DateTime_Duplicate_Dir();
        if (!opened1 && !opened2)
            return;
        // The duplicate file takes the stamps in a normal run; its last stamp
        // plus 3 seconds is taken unless the first file holds a later one.
        datetime_linux_Read = first > second ? first : second + 3;
        qCDebug(logarea::recorder) << "DDS OFFTime" << datetime_linux_Read.load() << first << second;
    });
}

void file_thread::DateTime_Delete(int kind)
{
    guarded("Exception datetime Write", [kind] {
        QMutexLocker lock(&stampMutex());
        // Keeps only the file's last stamp, until a new one replaces it.
        quint32 last = 0;
        lastStamp(stampPath(kind), &last);
        restartStampFile(kind, last ? stampLine(last) : QByteArray());
    });
}

void file_thread::DateTime_Write(int kind)
{
    guarded("Exception datetime Write", [kind] {
        QMutexLocker lock(&stampMutex());
        const quint32 now = Human_Unix_time().toUInt();
        datetime_linux = now;
        if (now <= kLatestUnsetStamp)
            return;
        rememberedStamp(kind) = now;
        const quint32 other = kind == 1 ? datetime_linux_file2.load() : datetime_linux_file1.load();
        if (now == other)
            return;
        static const QStringList quietNodes = {QStringLiteral("600"), QStringLiteral("601"), QStringLiteral("605"),
                                               QStringLiteral("612"), QStringLiteral("613")};
        if (quietNodes.contains(snapshotImage().MVB_ICP1_Node_String))
            return;

        QFile file;
        if (!openStampFile(file, stampPath(kind), QIODevice::ReadWrite)) {
            reportWriteOpenFailure(stampPath(kind));
            return;
        }
        const qint64 limit = kind == 1 ? kStampFileLimit : kDuplicateStampFileLimit;
        if (file.size() > limit) {
            file.close();
            restartStampFile(kind, stampLine(now));
            return;
        }
        appendSynced(file, stampLine(now));
    });
}

QString file_thread::Unix_Human_Time(const QString &seconds) { return ddscapture::Unix_Human_Time_Dec(seconds); }

QString file_thread::Human_Unix_time() { return ddscapture::Human_Unix_time(); }
