#include "bus/energy_counters.h"
#include "platform/guarded.h"

#include "bus/bus_working_values.h"
#include "bus/port_bank.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "bus/text_forms.h"
#include "bus/wheel_dia_file.h"
#include "platform/durable_file.h"
#include "platform/bounded_log.h"
#include "platform/log_areas.h"
#include "platform/regular_file.h"

#include <QDebug>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <exception>

namespace energy {
namespace {

// One lock for the kept energy values and the two counter files.
QMutex &energyMutex()
{
    static QMutex *const m = new QMutex;
    return *m;
}

// Set by the energy step when it applied a reset request in this cycle (port
// 1030 fresh); read and cleared by the reset hold. Bus thread only.
bool resetAppliedThisCycle = false;

// A record line is at most a few dozen bytes; anything read beyond this from
// the end of a file is never part of the last record.
constexpr qint64 kTailBytes = 256;
// How far back from the end a damaged last record is looked past for the
// newest valid one (some hundred records).
constexpr qint64 kSearchBytes = 8192;
// Each part of a counter counts 0 to 999 of its unit.
constexpr int kMaxPart = 999;

QString part(int value) { return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0')); }

EnergyCounter storedConsumed()
{
    return {File_Energy_Consumbed_KWH.load(), File_Energy_Consumbed_MWH.load(),
            File_Energy_Consumbed_GWH.load()};
}

EnergyCounter storedRegenerated()
{
    return {File_Energy_Regenerated_KWH.load(), File_Energy_Regenerated_MWH.load(),
            File_Energy_Regenerated_GWH.load()};
}

void storeConsumed(const EnergyCounter &c)
{
    File_Energy_Consumbed_KWH = c.kwh;
    File_Energy_Consumbed_MWH = c.mwh;
    File_Energy_Consumbed_GWH = c.gwh;
}

void storeRegenerated(const EnergyCounter &c)
{
    File_Energy_Regenerated_KWH = c.kwh;
    File_Energy_Regenerated_MWH = c.mwh;
    File_Energy_Regenerated_GWH = c.gwh;
}

// A counter file that cannot be opened for a write: the bus thread meets
// it at every cycle in which a counter grows, so the line is a report,
// paced by the log. Energy lock held.
void reportWriteOpenFailureLocked(const QString &path)
{
    platform::report(logarea::files, QtDebugMsg, QStringLiteral("Unable to open DDS Fault file ") + path);
}

// Opens a counter file as every file of the unit is opened: never through
// a link, never waiting on a pipe or a device planted at its name, and only
// a regular file (platform/regular_file.h says so in the log).
bool openCounterFile(QFile &file, const QString &path, QIODevice::OpenMode mode, bool create)
{
    return platform::openRegularFile(file, path, mode, create) == platform::OpenedFile::Opened;
}

// The last whole line of `data` (the tail of a file), without its line feed.
// Empty when `data` does not end with a line feed, or when the line may
// begin before the tail.
QByteArray lastLineOf(QByteArray data, bool fromStartOfFile)
{
    if (!data.endsWith('\n'))
        return QByteArray();
    data.chop(1);
    const int start = data.lastIndexOf('\n');
    if (start < 0 && !fromStartOfFile)
        return QByteArray(); // longer than the tail: not a record
    return data.mid(start + 1);
}

// Reads the newest valid record of a counter file: the last line, or when
// that is damaged the last valid line before it within kSearchBytes of the
// end. Returns false when the file cannot be opened; `valid` tells whether
// a record was found.
bool readNewestRecord(const QString &path, EnergyCounter &consumed, EnergyCounter &regenerated, bool &valid,
                      qint64 &size)
{
    QFile file;
    if (!openCounterFile(file, path, QIODevice::ReadOnly, false))
        return false;
    size = file.size();
    valid = false;
    const qint64 from = qMax<qint64>(0, size - kTailBytes);
    QByteArray tail;
    if (file.seek(from))
        tail = file.read(size - from);
    const QByteArray line = lastLineOf(tail, from == 0);
    if (!line.isEmpty() && parseEnergyRecord(line, consumed, regenerated)) {
        valid = true;
        return true;
    }
    // The last line is damaged: look further back for the newest good one.
    const qint64 searchFrom = qMax<qint64>(0, size - kSearchBytes);
    QByteArray window;
    if (file.seek(searchFrom))
        window = file.read(size - searchFrom);
    QList<QByteArray> lines = window.split('\n');
    if (searchFrom > 0 && !lines.isEmpty())
        lines.removeFirst(); // may begin inside a record
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!lines.at(i).isEmpty() && parseEnergyRecord(lines.at(i), consumed, regenerated)) {
            qCDebug(logarea::files).noquote() << "Energy file" << path << "ends in a damaged record; the newest valid one is kept";
            valid = true;
            return true;
        }
    }
    return true;
}

// Replaces a counter file as a whole by `content`: the old file stays
// complete until the new one is, so a power cut leaves one or the other.
bool replaceFile(const QString &path, const QByteArray &content)
{
    bool openFailed = false;
    const bool replaced = platform::replaceFile(path, content, &openFailed);
    // The fixed text names no file: the path says which.
    if (openFailed)
        qCDebug(logarea::files).noquote() << "Unable to open DDS Fault file" << path;
    return replaced;
}

// ---- Lock held by the caller for everything below ----

void fileCheckLocked(int kind)
{
    QFile file;
    if (!openCounterFile(file, energyFilePath(kind), QIODevice::ReadWrite, true)) {
        qCDebug(logarea::files).noquote() << "Unable to open Enegry file" << energyFilePath(kind);
        return;
    }
    const qint64 size = file.size();
    const qint64 from = qMax<qint64>(0, size - kTailBytes);
    QByteArray tail;
    if (size > 0 && file.seek(from))
        tail = file.read(size - from);
    // Keep everything up to the last line feed: a record torn by a power cut
    // never holds one, since the line feed is its last byte.
    qint64 keep = size;
    if (!tail.endsWith('\n')) {
        const int lastFeed = tail.lastIndexOf('\n');
        if (lastFeed >= 0)
            keep = from + lastFeed + 1;
        else if (from == 0)
            keep = 0;
        else // no line at all in the tail: whole 28-byte records
            keep = size - size % kRecordBytes;
    }
    if (keep != size) {
        qCDebug(logarea::files) << "Enegry ALL is not ok" << size;
        if (!file.resize(keep))
            qCDebug(logarea::files).noquote() << "Exception energy check" << energyFilePath(kind) << file.errorString();
    } else {
        qCDebug(logarea::files) << "Enegry ALL is ok";
    }
    file.flush();
    file.close();
}

void deleteLocked(int kind)
{
    qCDebug(logarea::files) << "Deleting FILE " << kind;
    QFile file;
    if (!openCounterFile(file, energyFilePath(kind), QIODevice::WriteOnly | QIODevice::Truncate, true)) {
        reportWriteOpenFailureLocked(energyFilePath(kind));
        return;
    }
    file.flush();
    file.close();
}

// Appends `record` to a counter file; a file over its size limit is started
// afresh with it. Returns whether the record reached the file.
bool appendRecordLocked(int kind, const QByteArray &record)
{
    const QString path = energyFilePath(kind);
    QFile file;
    if (!openCounterFile(file, path, QIODevice::ReadWrite, true)) {
        reportWriteOpenFailureLocked(path);
        return false;
    }
    const qint64 size = file.size();
    if (size > energySizeLimit(kind)) {
        // Start the file afresh, with the new record in it.
        file.close();
        qCDebug(logarea::files) << "Deleting FILE " << kind;
        return replaceFile(path, record);
    }
    // A failed append is cut back, so the file still ends on a whole record.
    const bool written = platform::appendSynced(file, record, nullptr, false);
    if (!written)
        qCDebug(logarea::files).noquote() << "Exception write energy" << path << file.errorString();
    file.close();
    return written;
}

bool writeLocked(int kind) { return appendRecordLocked(kind, energyRecord(storedConsumed(), storedRegenerated())); }

// Loads the last record of one file (zeros when it holds none), starting an
// over-size file afresh with that record. Returns false when the file cannot
// be opened.
bool loadFileLocked(int kind, EnergyCounter &consumed, EnergyCounter &regenerated)
{
    fileCheckLocked(kind);
    bool valid = false;
    qint64 size = 0;
    if (!readNewestRecord(energyFilePath(kind), consumed, regenerated, valid, size)) {
        qCDebug(logarea::files).noquote() << "Unable to open Read DDS Fault file" << energyFilePath(kind);
        return false;
    }
    if (!valid)
        consumed = regenerated = EnergyCounter{};
    // Without a valid record the file stays as it is: the next write starts
    // it afresh with a record, and nothing that might still be read is lost.
    if (size > energySizeLimit(kind) && valid) {
        qCDebug(logarea::files) << "Deleting FILE " << kind;
        replaceFile(energyFilePath(kind), energyRecord(consumed, regenerated));
    }
    return true;
}

// One lock for the kept wheel diameters and the Wheel_Dia file, shared by the
// bus thread's wheel update and the condition data save.
QMutex &wheelMutex()
{
    static QMutex *const m = new QMutex;
    return *m;
}

// File_Motor11, 12, 13, 21, 22, 23 by position.
std::atomic<int> &keptWheel(int i)
{
    static std::atomic<int> *const kept[6] = {&File_Motor11, &File_Motor12, &File_Motor13,
                                              &File_Motor21, &File_Motor22, &File_Motor23};
    return *kept[i];
}

// A kept diameter of 0 is none: it shows as unknown, never as 0 mm.
QString keptWheelText(int kept)
{
    return kept != 0 ? textform::decimal(kept) : QString::fromLatin1(kStaleText);
}

void setWheelTexts(ProcessImage &image)
{
    QString *texts[6] = {&image.MVB_Wheel1_Dia_Bog1_String, &image.MVB_Wheel2_Dia_Bog1_String,
                         &image.MVB_Wheel3_Dia_Bog1_String, &image.MVB_Wheel1_Dia_Bog2_String,
                         &image.MVB_Wheel2_Dia_Bog2_String, &image.MVB_Wheel3_Dia_Bog2_String};
    for (int i = 0; i < 6; ++i)
        *texts[i] = keptWheelText(keptWheel(i).load());
}

void writeWheelDiaFile() { wheeldia::write(); }

} // namespace

void KeptEnergy::partsInto(int parts[6]) const
{
    parts[0] = consumed.kwh;
    parts[1] = consumed.mwh;
    parts[2] = consumed.gwh;
    parts[3] = regenerated.kwh;
    parts[4] = regenerated.mwh;
    parts[5] = regenerated.gwh;
}

QString energyFilePath(int kind) { return kind == kEngFile ? ENG_File_DIR() : ENG_FileDu_DIR(); }

qint64 energySizeLimit(int kind) { return kind == kEngFile ? kEngFileLimit : kEngFileDuplicateLimit; }

QByteArray energyRecord(const EnergyCounter &consumed, const EnergyCounter &regenerated)
{
    const QString text = QStringLiteral("$^") + part(consumed.kwh) + '^' + part(consumed.mwh) + '^'
        + part(consumed.gwh) + '^' + part(regenerated.kwh) + '^' + part(regenerated.mwh) + '^'
        + part(regenerated.gwh) + QStringLiteral("^@\n");
    return text.toLatin1();
}

bool parseEnergyRecord(const QByteArray &line, EnergyCounter &consumed, EnergyCounter &regenerated)
{
    QByteArray text = line;
    if (text.endsWith('\n'))
        text.chop(1);
    const QList<QByteArray> parts = text.split('^');
    if (parts.size() != 8 || parts[0] != "$")
        return false;
    int value[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        value[i] = parts[i + 1].toInt(&ok);
        if (!ok)
            value[i] = 0;
        else if (value[i] < 0 || value[i] > kMaxPart)
            return false; // a damaged record: its total could not be trusted or could overflow
    }
    consumed = {value[0], value[1], value[2]};
    regenerated = {value[3], value[4], value[5]};
    return true;
}

void Energy_File_Check(int kind)
{
    platform::guarded("Exception energy check", [&] {
        QMutexLocker lock(&energyMutex());
        fileCheckLocked(kind);
    });
}

void Energy_Delete(int kind)
{
    platform::guarded("energy delete Exception", [&] {
        QMutexLocker lock(&energyMutex());
        deleteLocked(kind);
    });
}

void Engery_Write(int kind)
{
    platform::guarded("Exception write energy", [&] {
        QMutexLocker lock(&energyMutex());
        writeLocked(kind);
    });
}

void Read_Enegry()
{
    platform::guarded("Exception read energy", [&] {
        QMutexLocker lock(&energyMutex());
        EnergyCounter consumed1, regenerated1, consumed2, regenerated2;
        // Each file is read even when the other cannot be opened: the copy
        // exists to stand in for ENG_File.
        const bool opened1 = loadFileLocked(kEngFile, consumed1, regenerated1);
        const bool opened2 = loadFileLocked(kEngFileDuplicate, consumed2, regenerated2);
        if (!opened1 && !opened2)
            return; // nothing is loaded
        // Per counter, the record with the larger total: the newer of the two
        // files' records, since a kept total only grows between resets.
        const EnergyCounter consumed = consumed2.total() > consumed1.total() ? consumed2 : consumed1;
        const EnergyCounter regenerated =
            regenerated2.total() > regenerated1.total() ? regenerated2 : regenerated1;
        storeConsumed(consumed);
        storeRegenerated(regenerated);
        File_Energy_Consumbed = int(consumed.total());
        File_Energy_Regenerated = int(regenerated.total());
    });
}

KeptEnergy keptEnergy()
{
    QMutexLocker lock(&energyMutex());
    KeptEnergy kept;
    kept.consumed = storedConsumed();
    kept.regenerated = storedRegenerated();
    kept.File_Energy_Consumbed = File_Energy_Consumbed.load();
    kept.File_Energy_Regenerated = File_Energy_Regenerated.load();
    return kept;
}

bool enterEnergyCounters(const EnergyCounter &consumed, const EnergyCounter &regenerated)
{
    return platform::guardedOr(false, "Exception write energy", [&] {
        QMutexLocker lock(&energyMutex());
        const QByteArray entered = energyRecord(consumed, regenerated);
        const bool first = appendRecordLocked(kEngFile, entered);
        const bool second = first && appendRecordLocked(kEngFileDuplicate, entered);
        if (!second) {
            // The kept values stay; a file that took the entry gets the
            // kept record after it, so that both files end on what is kept.
            if (first && !writeLocked(kEngFile))
                qCDebug(logarea::files) << "Energy entry: ENG_File holds the entry, the kept values differ";
            return false;
        }
        // The entry becomes the kept values, totals included: the bus
        // compares the vehicle's counters with them and sends and shows them.
        storeConsumed(consumed);
        storeRegenerated(regenerated);
        File_Energy_Consumbed = int(consumed.total());
        File_Energy_Regenerated = int(regenerated.total());
        return true;
    });
}

void requestEnergyReset(bool consumed, bool regenerated)
{
    QMutexLocker lock(&energyMutex());
    if (consumed) {
        storeConsumed({});
        Energy_Consumbed_reset = 1;
    }
    if (regenerated) {
        storeRegenerated({});
        Energy_Regenerated_reset = 1;
    }
}

void resetEnergyState()
{
    QMutexLocker lock(&energyMutex());
    storeConsumed({});
    storeRegenerated({});
    File_Energy_Consumbed = 0;
    File_Energy_Regenerated = 0;
    Energy_Consumbed_reset = 0;
    Energy_Regenerated_reset = 0;
    resetAppliedThisCycle = false;
}

void markEnergyTextsStale(ProcessImage &image)
{
    image.MVB_Energy_Consumbed_String = QString::fromLatin1(kStaleText);
    image.MVB_Energy_Regenerated_String = QString::fromLatin1(kStaleText);
}

bool showWheelsWithoutData(ProcessImage &image, int select)
{
    QString *texts[6] = {&image.MVB_Wheel1_Dia_Bog1_String, &image.MVB_Wheel2_Dia_Bog1_String,
                         &image.MVB_Wheel3_Dia_Bog1_String, &image.MVB_Wheel1_Dia_Bog2_String,
                         &image.MVB_Wheel2_Dia_Bog2_String, &image.MVB_Wheel3_Dia_Bog2_String};
    bool changed = false;
    for (int i = 0; i < 6; ++i) {
        // Only the cab 1 display keeps diameters.
        const QString text = keptWheelText(isRoleDDU1(select) ? keptWheel(i).load() : 0);
        if (*texts[i] != text) {
            *texts[i] = text;
            changed = true;
        }
    }
    return changed;
}

void energyStepDdu1(PortBank &bank, PortSource &ports, ProcessImage &image, BusWorkingValues &work)
{
    platform::guarded("Exception write energy", [&] {
        const PortBank::Read port = bank.read(ports, kEnergyPort, kPortFCode);
        if (!port.fresh()) {
            markEnergyTextsStale(image);
            return;
        }
        const EnergyCounter received[2] = {{port.w(0), port.w(1), port.w(2)},
                                           {port.w(3), port.w(4), port.w(5)}};
        image.MVB_Energy_Consumbed_KWH = received[0].kwh;
        image.MVB_Energy_Consumbed_MWH = received[0].mwh;
        image.MVB_Energy_Consumbed_GWH = received[0].gwh;
        image.MVB_Energy_Regenerated_KWH = received[1].kwh;
        image.MVB_Energy_Regenerated_MWH = received[1].mwh;
        image.MVB_Energy_Regenerated_GWH = received[1].gwh;
        const qint64 consumedTotal = received[0].total();
        const qint64 regeneratedTotal = received[1].total();
        image.Loco_Energy_Consumbed = int(consumedTotal);
        image.Loco_Energy_Regenerated = int(regeneratedTotal);
        image.Loco_parameter.word[kParameterEnergyWord] = quint16(consumedTotal / 1000);

        QMutexLocker lock(&energyMutex());
        const bool resetConsumed = Energy_Consumbed_reset.load() == 1;
        const bool resetRegenerated = Energy_Regenerated_reset.load() == 1;
        if (resetConsumed) {
            storeConsumed({});
            File_Energy_Consumbed = 0;
            deleteLocked(kEngFile);
            deleteLocked(kEngFileDuplicate);
        }
        if (resetRegenerated) {
            storeRegenerated({});
            File_Energy_Regenerated = 0;
            deleteLocked(kEngFile);
            deleteLocked(kEngFileDuplicate);
        }
        resetAppliedThisCycle = resetConsumed || resetRegenerated;

        bool writeDue = false;
        if (regeneratedTotal > File_Energy_Regenerated.load()) {
            if (!resetRegenerated) {
                File_Energy_Regenerated = int(regeneratedTotal);
                storeRegenerated(received[1]);
            }
            writeDue = true;
        }
        if (consumedTotal > File_Energy_Consumbed.load()) {
            if (!resetConsumed) {
                File_Energy_Consumbed = int(consumedTotal);
                storeConsumed(received[0]);
            }
            writeDue = true;
        }
        if (writeDue) {
            writeLocked(kEngFile);
            work.Duplicate_Enegry = true;
        }
        image.MVB_Energy_Consumbed_String = textform::decimal(File_Energy_Consumbed.load());
        image.MVB_Energy_Regenerated_String = textform::decimal(File_Energy_Regenerated.load());
    });
}

void energyDuplicateStep(BusWorkingValues &work)
{
    if (work.Duplicate_Enegry)
        Engery_Write(kEngFileDuplicate);
    work.Duplicate_Enegry = false;
}

void energyResetHold(BusWorkingValues &work)
{
    QMutexLocker lock(&energyMutex());
    const bool pending = Energy_Consumbed_reset.load() == 1 || Energy_Regenerated_reset.load() == 1;
    // Only cycles that applied the request count: a request made while port
    // 1030 is stale waits until the reset has reached the files and the
    // totals, rather than ending with the parts zeroed and the totals not.
    if (pending && resetAppliedThisCycle)
        ++work.delay_write;
    if (work.delay_write > 10) {
        Energy_Consumbed_reset = 0;
        Energy_Regenerated_reset = 0;
        work.delay_write = 0;
    }
    resetAppliedThisCycle = false;
}

int wheelMillimetres(quint16 raw) { return int((quint32(raw) * 1090u) >> 12); }

QString wheelText(quint16 raw) { return QString::number(raw * 1090 * (1.0 / 4096), 'f', 0); }

void wheelStepDdu1(PortBank &bank, PortSource &ports, ProcessImage &image, bool f1500, bool f1000)
{
    quint16 wheelPort = 0;
    if (image.VCU2_lifesign == 1 && f1500)
        wheelPort = kWheelPortVcu2;
    else if (image.VCU1_lifesign == 1 && f1000)
        wheelPort = kWheelPortVcu1;
    if (wheelPort != 0) {
        const PortBank::Read port = bank.read(ports, wheelPort, kPortFCode);
        if (port.fresh()) {
            image.Loco_Motor11 = wheelMillimetres(port.w(1));
            image.Loco_Motor12 = wheelMillimetres(port.w(2));
            image.Loco_Motor13 = wheelMillimetres(port.w(3));
            image.Loco_Motor21 = wheelMillimetres(port.w(4));
            image.Loco_Motor22 = wheelMillimetres(port.w(5));
            image.Loco_Motor23 = wheelMillimetres(port.w(6));
        }
    }
    if (Wheel_bool.load() == 0)
        Check_Wheel_Dia(image);
}

bool Check_Wheel_Dia(ProcessImage &image)
{
    return platform::guardedOr(false, "Exception", [&] {
        const int received[6] = {image.Loco_Motor11, image.Loco_Motor12, image.Loco_Motor13,
                                 image.Loco_Motor21, image.Loco_Motor22, image.Loco_Motor23};
        QMutexLocker lock(&wheelMutex());
        // A hand edit saved meanwhile wins over the bus for the rest of the run.
        if (Wheel_bool.load() != 0)
            return false;
        bool changed = false;
        for (int i = 0; i < 6; ++i) {
            if (received[i] != 0 && received[i] != keptWheel(i).load()) {
                keptWheel(i) = received[i];
                changed = true;
            }
        }
        setWheelTexts(image);
        if (changed)
            writeWheelDiaFile();
        return changed;
    });
}

void saveEditedWheelDiameters(const int millimetres[6])
{
    QMutexLocker lock(&wheelMutex());
    Wheel_bool = 1;
    for (int i = 0; i < 6; ++i)
        keptWheel(i) = millimetres[i];
    writeWheelDiaFile();
}

void conditionStepDdu2(PortBank &bank, PortSource &ports, ProcessImage &image)
{
    QString *wheelTexts[6] = {&image.MVB_Wheel1_Dia_Bog1_String, &image.MVB_Wheel2_Dia_Bog1_String,
                              &image.MVB_Wheel3_Dia_Bog1_String, &image.MVB_Wheel1_Dia_Bog2_String,
                              &image.MVB_Wheel2_Dia_Bog2_String, &image.MVB_Wheel3_Dia_Bog2_String};
    const PortBank::Read port = bank.read(ports, kConditionPort, kPortFCode);
    if (!port.fresh()) {
        markEnergyTextsStale(image);
        for (QString *text : wheelTexts)
            *text = QString::fromLatin1(kStaleText);
        return;
    }
    const EnergyCounter consumed{port.w(2), port.w(3), port.w(4)};
    const EnergyCounter regenerated{port.w(5), port.w(6), port.w(7)};
    image.MVB_Energy_Consumbed_KWH = consumed.kwh;
    image.MVB_Energy_Consumbed_MWH = consumed.mwh;
    image.MVB_Energy_Consumbed_GWH = consumed.gwh;
    image.MVB_Energy_Regenerated_KWH = regenerated.kwh;
    image.MVB_Energy_Regenerated_MWH = regenerated.mwh;
    image.MVB_Energy_Regenerated_GWH = regenerated.gwh;
    image.Loco_Energy_Consumbed = int(consumed.total());
    image.Loco_Energy_Regenerated = int(regenerated.total());
    image.MVB_Energy_Consumbed_String = textform::decimal(consumed.total());
    image.MVB_Energy_Regenerated_String = textform::decimal(regenerated.total());
    for (int i = 0; i < 6; ++i)
        *wheelTexts[i] = wheelText(port.w(10 + i));
    image.Loco_parameter.word[kParameterEnergyWord] = quint16(consumed.total() / 1000);
}

} // namespace energy
