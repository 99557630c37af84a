// The parameter log: line format, the gates, one line per second, the day
// files and their clean-up, and a bounded stop. The clock is fixed and each
// wake-up is driven directly with write_loco_data().
#include "bus/locodata_update_thread.h"
#include "bus/day_log_share.h"
#include "bus/day_log_write_order.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "bus/write_order_file.h"
#include "platform/clock.h"
#include "platform/free_space.h"
#include "platform/paths.h"
#include "platform/unit_files.h"
#include "support/log_capture.h"
#include "support/promise_time.h"
#include "support/relocated_tree.h"
#include "support/sanitizer_rows.h"
#include "support/state_resets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 2024-03-13 in any time zone a test machine uses; hexadecimal 65F1A2B3.
constexpr qint64 kTime = 0x65F1A2B3;

QDateTime at(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs); }

QString dayFile(const QDate &date)
{
    return platform::faultDir() + locodata_update_thread::dayFileName(date);
}

QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out = QString::fromLatin1(f.readAll()).split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

void publishIcpNode(quint16 node)
{
    busImage().Loco_parameter.word[12] = node;
    publishImage();
}

bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("$#\n") == 3;
}

// The dates of the day files in the fault folder, oldest first.
QList<QDate> dayFileDates()
{
    QList<QDate> dates;
    for (const QString &name : QDir(platform::faultDir()).entryList({"LOCO_DETAILS_*.txt"}, QDir::Files))
        if (const QDate day = QDate::fromString(name, "'LOCO_DETAILS_'dd_MM_yyyy'.txt'"); day.isValid())
            dates << day;
    std::sort(dates.begin(), dates.end());
    return dates;
}

bool writeDayFile(const QDate &date, int bytes)
{
    QFile f(dayFile(date));
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(bytes, 'x')) == bytes;
}

// What stands at a path, by lstat: 'f' a regular file, 'd' a folder, 'l' a
// link, 'p' a pipe, '-' nothing or anything else.
char kindAt(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return '-';
    if (S_ISREG(st.st_mode))
        return 'f';
    if (S_ISDIR(st.st_mode))
        return 'd';
    if (S_ISLNK(st.st_mode))
        return 'l';
    return S_ISFIFO(st.st_mode) ? 'p' : '-';
}

// Puts a pipe ('p'), a folder ('d') or a link to `target` ('l') at `path`.
bool plant(char kind, const QString &path, const QString &target)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case 'p': return ::mkfifo(name.constData(), 0600) == 0;
    case 'd': return QDir().mkdir(path);
    case 'l': return QFile::link(target, path);
    default: return false;
    }
}

constexpr char kOpenFailure[] = "Unable to open DDS Fault file";

int openFailureLines(const LogCapture &log)
{
    int count = 0;
    for (const QString &line : log.lines())
        count += line.contains(QLatin1String(kOpenFailure)) ? 1 : 0;
    return count;
}

// A file system of the given size under the fault folder while it lives.
struct FileSystemOfBytes {
    explicit FileSystemOfBytes(qint64 bytes)
    {
        platform::setFileSystemBytesSource([bytes](const QString &) { return bytes; });
    }
    ~FileSystemOfBytes() { platform::setFileSystemBytesSource({}); }
};

// A clock in a table: "yyyy-MM-dd HH:mm:ss" local time, or "unset" for
// the last moment of a clock that was never set.
QDateTime clockOf(const QString &text)
{
    if (text == QLatin1String("unset"))
        return at(platform::kLastUnsetClockSecs);
    return QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss");
}

// Dates in a table: "2024-12-01..2024-12-13, 2025-12-10", single days and
// ranges, oldest first; an empty text is no date.
QList<QDate> datesOf(const QString &text)
{
    QList<QDate> dates;
    for (const QString &item : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList ends = item.trimmed().split("..");
        const QDate first = QDate::fromString(ends.first(), Qt::ISODate);
        const QDate last = QDate::fromString(ends.last(), Qt::ISODate);
        if (!first.isValid() || !last.isValid() || last < first)
            return {QDate()}; // a typing error in the table fails its row
        for (QDate day = first; day <= last; day = day.addDays(1))
            dates << day;
    }
    return dates;
}

// Dates as a table writes them, for a failure message.
QString datesText(const QList<QDate> &dates)
{
    QStringList days;
    for (const QDate &day : dates)
        days << day.toString(Qt::ISODate);
    return days.join(", ");
}

// How the unit came to a wake-up of a clocks table: running on, or powered
// up again (a new logger over the same folder) after a power cut (no stop:
// the record as last saved) or a stop, or with its record cut short (no
// save of it whole) or gone.
enum class PowerUp { None, Cut, Stopped, RecordCut, RecordLost };
// One wake-up of a clocks table: the real moment, and what the unit's clock
// says then.
struct ClockedWake {
    QDateTime real;
    QDateTime clock;
    PowerUp powerUp = PowerUp::None;
};

// The wake-ups of a clocks table, built step by step.
struct Schedule {
    QList<ClockedWake> wakes;
    PowerUp next = PowerUp::None;
    // A wake-up with the clock right.
    Schedule &right(const QDateTime &real) { return wrong(real, real); }
    Schedule &wrong(const QDateTime &real, const QDateTime &clock)
    {
        wakes << ClockedWake{real, clock, next};
        next = PowerUp::None;
        return *this;
    }
    // `count` wake-ups `stepSecs` apart from `real`, the clock `offsetSecs`
    // off.
    Schedule &run(const QDateTime &real, int count, int stepSecs = 1, qint64 offsetSecs = 0)
    {
        for (int i = 0; i < count; ++i)
            wrong(real.addSecs(qint64(i) * stepSecs), real.addSecs(qint64(i) * stepSecs + offsetSecs));
        return *this;
    }
    // Days logged with the clock right, `count` lines from `start` each day,
    // the unit switched off after them (or running on through the night).
    Schedule &days(const QDate &first, const QDate &last, const QTime &start, int count,
                   PowerUp night = PowerUp::Cut)
    {
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            run(QDateTime(day, start), count);
            powerCycle(night);
        }
        return *this;
    }
    // The unit is switched off after the last wake-up and on before the next.
    Schedule &powerCycle(PowerUp how = PowerUp::Cut)
    {
        next = how;
        return *this;
    }
};

// A record of the write order that lists the day files now held as of
// unknown time, first listed long ago (100 hours of running before its
// save): the files of a unit that has held them that long without learning
// when it wrote them. Only the rules by their names then keep them.
bool listedLongAgo()
{
    QByteArray record = "day-log write order 1\nrunning 360000000\n";
    for (const QString &name : QDir(platform::faultDir()).entryList({"LOCO_DETAILS_*.txt"}, QDir::Files))
        if (const QDate day = QDate::fromString(name, "'LOCO_DETAILS_'dd_MM_yyyy'.txt'"); day.isValid())
            record += day.toString(Qt::ISODate).toLatin1() + " -0 "
                + QByteArray::number(QFileInfo(dayFile(day)).size()) + "\n";
    return testsupport::RelocatedTree::write(
        platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder), record);
}

// A moment of a table: "yyyy-MM-dd HH:mm:ss" local time.
QDateTime moment(const char *text) { return QDateTime::fromString(QLatin1String(text), "yyyy-MM-dd HH:mm:ss"); }

// The clocks table marks each line with the real day it was written on, in
// field 0: days since 1 January 2000.
const QDate kMarkEpoch(2000, 1, 1);
quint16 realDayMark(const QDate &day) { return quint16(kMarkEpoch.daysTo(day)); }

// A day file of `count` lines of the real day `day`, as the logger writes
// them (79 bytes each).
bool writeMarkedDayFile(const QDate &day, int count)
{
    const QByteArray line = "$" + QByteArray::number(realDayMark(day), 16).rightJustified(4, '0').toUpper()
        + QByteArray(72, '0') + "#\n";
    QFile f(dayFile(day));
    return f.open(QIODevice::WriteOnly) && f.write(line.repeated(count)) == line.size() * count;
}

// The lines left in all day files (whatever date their names spell),
// counted by the real day in field 0.
QMap<QDate, int> linesByRealDay()
{
    QMap<QDate, int> count;
    for (const QString &name : QDir(platform::faultDir()).entryList({"LOCO_DETAILS_*.txt"}, QDir::Files))
        for (const QString &line : lines(platform::faultDir() + name))
            if (line.size() == 78)
                ++count[kMarkEpoch.addDays(line.mid(1, 4).toUShort(nullptr, 16))];
    return count;
}


// The share tables number every line: the serial's low half in field 0, its
// high half in field 3.
void markLine(quint32 serial)
{
    busImage().Loco_parameter.word[0] = quint16(serial & 0xFFFF);
    busImage().Loco_parameter.word[3] = quint16(serial >> 16);
    publishImage();
}

// A run's wake-ups a second apart from `start`, each writing the next
// numbered line.
struct NumberedWakes {
    QDateTime start;
    quint32 serial = 0;
    qint64 steady = 0;
    void operator()(locodata_update_thread &logger)
    {
        steady += 1000;
        platform::setFixedSteadyMs(steady);
        platform::setFixedNow(start.addMSecs(steady));
        markLine(++serial);
        logger.write_loco_data();
    }
};

// A day file as the share tables see it: its size, the serials of its first
// and last lines, and whether it is whole lines of the logger's form (every
// line is 79 bytes: its size a multiple of that, both ends lines).
struct NumberedFile {
    qint64 bytes = 0;
    quint32 first = 0;
    quint32 last = 0;
    bool whole = true;
};

std::map<QDate, NumberedFile> numberedDayFiles()
{
    constexpr int kLine = 79;
    const auto serialOf = [](const QByteArray &line, bool *whole) {
        *whole = *whole && line.size() == kLine && line.startsWith('$') && line.endsWith("#\n");
        return line.mid(1, 4).toUInt(nullptr, 16) | (line.mid(13, 4).toUInt(nullptr, 16) << 16);
    };
    std::map<QDate, NumberedFile> files;
    for (const QDate &day : dayFileDates()) {
        QFile f(dayFile(day));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        NumberedFile &file = files[day];
        file.bytes = f.size();
        file.whole = file.bytes % kLine == 0;
        file.first = serialOf(f.read(kLine), &file.whole);
        file.last = f.seek(file.bytes - kLine) ? serialOf(f.read(kLine), &file.whole) : file.first;
    }
    return files;
}

// `count` lines numbered from `first` on, as the logger writes them.
QByteArray numberedLines(quint32 first, int count)
{
    QByteArray bytes;
    for (quint32 serial = first; serial < first + quint32(count); ++serial) {
        QByteArray line = "$";
        for (int f = 0; f < Loco_Parameter_Record::kFields; ++f) {
            const quint16 value = f == 0 ? quint16(serial & 0xFFFF) : f == 3 ? quint16(serial >> 16) : 0;
            line += QByteArray::number(value, 16).rightJustified(4, '0').toUpper();
        }
        bytes += line + "#\n";
    }
    return bytes;
}

// The serials of every line the day files hold, whatever their names.
std::set<quint32> heldSerials()
{
    std::set<quint32> serials;
    for (const QDate &day : dayFileDates())
        for (const QString &line : lines(dayFile(day)))
            serials.insert(line.mid(1, 4).toUInt(nullptr, 16) | (line.mid(13, 4).toUInt(nullptr, 16) << 16));
    return serials;
}

// The bytes the day files hold.
qint64 heldDayFileBytes()
{
    qint64 total = 0;
    for (const QDate &day : dayFileDates())
        total += QFileInfo(dayFile(day)).size();
    return total;
}

// The temporary files of cuts left in the fault folder.
QStringList cutTemporaries()
{
    return QDir(platform::faultDir())
        .entryList({QLatin1String(platform::unitfiles::kDayLogCut) + "*"}, QDir::Files | QDir::System | QDir::Hidden);
}

// The share tables' check: the wake-ups `wakes`, runs ended by power cuts
// (no stop), the steady clock running with the real time, every line
// numbered in the order written. After every wake-up at most
// `misrankedPercent` of the lines held are older than a line the share
// removed, the files hold at most the share and the lines between two
// checks, and, where `keptHours` asks it, every line of the last
// `keptHours` hours of running stays, whatever removed it (the date change
// removes the files of its window of names written over 72 hours of
// running ago, whatever older lines other files hold).
void shareTakesTheOldestLinesFirst(const QList<ClockedWake> &wakes, qint64 share, int keptHours, int misrankedPercent)
{
    const FileSystemOfBytes size(share * 100 / locodata_update_thread::kDayFilesSharePercent);
    const qint64 line = 79;
    auto logger = std::make_unique<locodata_update_thread>();
    std::set<quint32> held;
    std::map<quint32, qint64> writtenAt; // running time by serial, as the test counts it
    qint64 running = 0;
    QDateTime lastReal;
    quint32 newestRemoved = 0;
    quint32 serial = 0;
    int removals = 0;
    QDate lastDate;
    for (const ClockedWake &wake : wakes) {
        platform::setFixedSteadyMs(wake.real.toMSecsSinceEpoch());
        if (wake.powerUp != PowerUp::None)
            logger = std::make_unique<locodata_update_thread>(); // a power cut
        else if (lastReal.isValid())
            running += lastReal.msecsTo(wake.real);
        const bool dateChange = wake.powerUp == PowerUp::None && lastDate.isValid() && wake.clock.date() != lastDate;
        lastReal = wake.real;
        lastDate = wake.clock.date();
        markLine(++serial);
        platform::setFixedNow(wake.clock);
        const qint64 before = heldDayFileBytes();
        logger->write_loco_data();
        held.insert(serial);
        writtenAt[serial] = running;
        const qint64 after = heldDayFileBytes();
        const QString step = QString("line %1, clock %2").arg(serial).arg(wake.clock.toString(Qt::ISODate));
        QVERIFY2(after <= share + locodata_update_thread::kShareCheckLines * line,
                 qPrintable(step + QString(": %1 bytes held").arg(after)));
        if (after == before + line)
            continue;
        ++removals;
        const std::set<quint32> now = heldSerials();
        QVERIFY2(now.count(serial), qPrintable(step + ": the newest line is not held"));
        for (const quint32 gone : held) {
            if (now.count(gone))
                continue;
            if (!dateChange)
                newestRemoved = std::max(newestRemoved, gone);
            QVERIFY2(keptHours == 0 || running - writtenAt[gone] >= qint64(keptHours) * 3600 * 1000,
                     qPrintable(step + QString(": line %1 of %2 hours of running ago removed")
                                           .arg(gone)
                                           .arg(double(running - writtenAt[gone]) / 3600000.0)));
        }
        const qint64 olderKept = std::distance(now.begin(), now.lower_bound(newestRemoved));
        QVERIFY2(olderKept <= qint64(now.size()) * misrankedPercent / 100,
                 qPrintable(step + QString(": %1 of %2 lines kept older than line %3 removed, line %4 the oldest")
                                       .arg(olderKept)
                                       .arg(now.size())
                                       .arg(newestRemoved)
                                       .arg(*now.begin())));
        held = now;
    }
    QVERIFY2(removals > 0, "the share was never passed");
}

// The record of the write order at a power-up: as saved at `runningMs`,
// the day files `held` taken, the new run begun. False when the record
// saved is not read back.
bool startNextRun(DayLogWriteOrder *order, qint64 runningMs, const std::vector<DayLogWriteOrder::HeldFile> &held)
{
    const std::optional<DayLogWriteOrder> saved = DayLogWriteOrder::fromBytes(order->toBytes(runningMs));
    if (!saved)
        return false;
    *order = *saved;
    order->takeHeldFiles(held);
    order->beginRun();
    return true;
}

// What a check of the share left: the lines kept older than a line
// removed (in this check or one before), the lines kept, the day files
// held and their parts.
struct MisrankAfterACheck {
    qint64 olderKept = 0;
    qint64 kept = 0;
    qint64 files = 0;
    qint64 parts = 0;
    // The lines kept older than a line removed over the lines of one part
    // a file (those kept over the parts a file).
    double ofAPartAFile() const { return kept ? double(olderKept) * double(parts) / (double(kept) * double(files)) : 0; }
    QString text() const
    {
        return QString("%1 of %2 lines kept older than a line removed (%3 %), %4 parts over %5 files (%6 a file): "
                       "%7 of a part a file")
            .arg(olderKept)
            .arg(kept)
            .arg(100.0 * double(olderKept) / double(std::max<qint64>(kept, 1)), 0, 'f', 1)
            .arg(parts)
            .arg(files)
            .arg(double(parts) / double(std::max<qint64>(files, 1)), 0, 'f', 1)
            .arg(ofAPartAFile(), 0, 'f', 2);
    }
};

// The lines the share keeps out of order where the record's bound beyond
// one part a file (kMaxExtraParts) merges the parts: a clock that names
// `names` dates in turn, one a run; runs of 60 lines a second every two
// minutes (the unit off between) for `days` days, over a share of `share`
// bytes. Every run begins a part in one file, so with 100 files or more
// the record's bound binds before any file's own. The lines go through
// the record and the check of the share over real day files: at each
// power-up the record as saved at the run's end and the files held, the
// share checked after the run's first line, as the logger does. `worst`
// is the check that came nearest to one part a file, `checks` counts
// those that took lines.
void misrankAtTheRecordBound(int names, int days, qint64 share, MisrankAfterACheck *worst, int *checks)
{
    const FileSystemOfBytes size(share * 100 / locodata_update_thread::kDayFilesSharePercent);
    const LogCapture quiet; // a line each check that took lines
    const qint64 line = 79;
    const int linesARun = 60;
    const QDate firstName(2025, 3, 1);
    DayLogWriteOrder order;
    std::map<QDate, std::deque<quint32>> held; // the serials each file holds, oldest first
    quint32 serial = 0;
    quint32 newestRemoved = 0;
    qint64 running = 0;
    // Appends `count` lines to the file of `day` as the logger does.
    const auto write = [&](const QDate &day, int count) {
        std::deque<quint32> &serials = held[day];
        QFile file(dayFile(day));
        if (!file.open(QIODevice::Append) || file.write(numberedLines(serial + 1, count)) != count * line)
            return false;
        for (int n = 0; n < count; ++n)
            serials.push_back(++serial);
        running += count * 1000;
        const qint64 bytes = qint64(serials.size()) * line;
        order.wrote(day, bytes, running, bytes - count * line);
        return true;
    };
    *worst = {};
    *checks = 0;
    for (int run = 0; run < days * 24 * 30; ++run) {
        std::vector<DayLogWriteOrder::HeldFile> files;
        for (const auto &[day, serials] : held)
            if (!serials.empty())
                files.push_back({day, qint64(serials.size()) * line});
        QVERIFY(startNextRun(&order, running, files));
        const QDate today = firstName.addDays(run % names);
        QVERIFY(write(today, 1));
        if (locodata_update_thread::keepDayFilesInShare(today, order, running) > 0) {
            ++*checks;
            MisrankAfterACheck now;
            for (auto &[day, serials] : held)
                for (const qint64 left = QFileInfo(dayFile(day)).size() / line; qint64(serials.size()) > left;
                     serials.pop_front())
                    newestRemoved = std::max(newestRemoved, serials.front());
            for (const auto &[day, serials] : held) {
                if (serials.empty())
                    continue;
                now.olderKept += std::lower_bound(serials.begin(), serials.end(), newestRemoved) - serials.begin();
                now.kept += qint64(serials.size());
                now.parts += qint64(order.partsOf(day, qint64(serials.size()) * line).size());
                ++now.files;
            }
            if (now.ofAPartAFile() >= worst->ofAPartAFile())
                *worst = now;
        }
        // The run's other lines go on the part its first began: one write.
        QVERIFY(write(today, linesARun - 1));
    }
}


// The rows of the record's bound: dates named in turn, days of runs, and
// the share in bytes.
struct RecordBoundRow {
    int names = 0;
    int days = 0;
    qint64 share = 0;
};

void addRecordBoundRows(std::initializer_list<RecordBoundRow> rows)
{
    QTest::addColumn<int>("names");
    QTest::addColumn<int>("days");
    QTest::addColumn<qint64>("share");
    for (const RecordBoundRow &row : rows)
        QTest::addRow("%d names, %d days, a share of %d MB", row.names, row.days, int(row.share / 1000000))
            << row.names << row.days << row.share;
}

// The check of a row of addRecordBoundRows: the share passed, the record's
// bound (not the files' own) merged the parts, and no more lines kept out
// of order than those of one part a file.
void misrankAtTheRecordBoundIsAPartAFile()
{
    QFETCH(int, names);
    QFETCH(int, days);
    QFETCH(qint64, share);
    MisrankAfterACheck worst;
    int checks = 0;
    misrankAtTheRecordBound(names, days, share, &worst, &checks);
    if (QTest::currentTestFailed())
        return;
    qInfo().noquote() << worst.text();
    QVERIFY2(checks > 0, "the share was never passed");
    QVERIFY2(worst.parts < worst.files * (DayLogWriteOrder::kMaxPartsPerFile - 1),
             qPrintable("the files' own bound, not the record's, merged the parts: " + worst.text()));
    QVERIFY2(worst.ofAPartAFile() <= 1, qPrintable(worst.text()));
}

} // namespace

Q_DECLARE_METATYPE(ClockedWake)

class LocodataUpdateThreadTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::RelocatedTree> tree;

private slots:
    void init()
    {
        testsupport::RelocatedTree::Options options = testsupport::busTree();
        options.now = at(kTime);
        tree = std::make_unique<testsupport::RelocatedTree>(options);
        QVERIFY(tree->isValid());
        DDU_Select = 3;
        publishIcpNode(3);
    }
    void cleanup() { tree.reset(); }

    void lineCarriesTheRecordAndTheSwappedTime()
    {
        busImage().Loco_parameter.word[0] = 0x1234;
        busImage().Loco_parameter.word[6] = 1012;
        busImage().Loco_parameter.word[14] = 0xABCD;
        busImage().Loco_parameter.word[15] = 0xFFFF; // high half of a flag word: not logged
        busImage().Loco_parameter.word[22] = 0x0F;
        publishIcpNode(613);
        locodata_update_thread logger;
        logger.write_loco_data();

        const QStringList written = lines(dayFile(at(kTime).date()));
        QCOMPARE(written.size(), 1);
        const QString expected = "$1234B3A2F165" + QString("0000").repeated(3) + "03F4"
            + QString("0000").repeated(5) + "0265" + "ABCD" + QString("0000").repeated(4) + "000F" + "#";
        QCOMPARE(written[0], expected);
        QCOMPARE(written[0].size(), 78);
        QVERIFY(QFileInfo(dayFile(at(kTime).date())).fileName().startsWith("LOCO_DETAILS_"));
    }

    void dayFileNames()
    {
        QCOMPARE(locodata_update_thread::dayFileName(QDate(2024, 3, 11)),
                 QString("LOCO_DETAILS_11_03_2024.txt"));
        QCOMPARE(locodata_update_thread::dayFileName(QDate(2025, 12, 1)),
                 QString("LOCO_DETAILS_01_12_2025.txt"));
    }

    void gates_data()
    {
        QTest::addColumn<int>("select");
        QTest::addColumn<int>("icpNode");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<bool>("logged");
        QTest::newRow("cab 1") << 3 << 3 << kTime << true;
        QTest::newRow("cab 2") << 4 << 600 << kTime << true;
        QTest::newRow("no cab") << 0 << 3 << kTime << false;
        QTest::newRow("role value 1 does not count") << 1 << 3 << kTime << false;
        QTest::newRow("role value 2 does not count") << 2 << 3 << kTime << false;
        QTest::newRow("ICP node 2") << 3 << 2 << kTime << false;
        QTest::newRow("no ICP data yet") << 3 << 0 << kTime << false;
        QTest::newRow("clock not set") << 3 << 3 << platform::kLastUnsetClockSecs << false;
        QTest::newRow("first set second") << 3 << 3 << platform::kLastUnsetClockSecs + 1 << true;
    }
    void gates()
    {
        QFETCH(int, select);
        QFETCH(int, icpNode);
        QFETCH(qint64, time);
        QFETCH(bool, logged);
        DDU_Select = select;
        publishIcpNode(quint16(icpNode));
        platform::setFixedNow(at(time));
        locodata_update_thread logger;
        logger.write_loco_data();
        QCOMPARE(dayFileDates().size(), logged ? 1 : 0);
    }

    void oneLinePerSecond()
    {
        locodata_update_thread logger;
        logger.write_loco_data();
        platform::advanceFixedNow(400); // same second
        logger.write_loco_data();
        QCOMPARE(lines(dayFile(at(kTime).date())).size(), 1);
        // Wake-ups 900 ms apart: a new second gives a new line.
        int expected = 1;
        for (int wake = 0; wake < 10; ++wake) {
            const qint64 before = platform::nowSecs();
            platform::advanceFixedNow(locodata_update_thread::kWakeMs);
            if (platform::nowSecs() != before)
                ++expected;
            logger.write_loco_data();
        }
        const QStringList written = lines(dayFile(at(kTime).date()));
        QCOMPARE(written.size(), expected);
        QVERIFY(expected >= 8);
        QVERIFY(written[0] != written[1]); // each carries its own time
    }

    void aFailedOpenLosesOnlyThatLine()
    {
        locodata_update_thread logger;
        QVERIFY(QDir(platform::faultDir()).removeRecursively());
        logger.write_loco_data(); // no folder: logged, nothing written
        QVERIFY(QDir().mkpath(platform::faultDir()));
        logger.write_loco_data(); // same second: still nothing
        QVERIFY(lines(dayFile(at(kTime).date())).isEmpty());
        platform::advanceFixedNow(1000);
        logger.write_loco_data();
        QCOMPARE(lines(dayFile(at(kTime).date())).size(), 1);
    }

    // Something planted at today's day-file name that is no regular file is
    // refused: a link is never written through, a pipe never waited on. The
    // refusal is logged, and at most once a second however often the logger
    // wakes. The line after the name is freed goes to a new regular file.
    void whatIsNoRegularFileAtTheDayFileIsRefused_data()
    {
        QTest::addColumn<char>("kind");
        QTest::newRow("a pipe") << 'p';
        QTest::newRow("a folder") << 'd';
        QTest::newRow("a link to a file outside the folder") << 'l';
    }
    void whatIsNoRegularFileAtTheDayFileIsRefused()
    {
        QFETCH(char, kind);
        const QString path = dayFile(at(kTime).date());
        const QString outside = tree->filePath("outside.txt");
        const QByteArray outsideBytes("the file a link points at\n");
        QVERIFY(testsupport::RelocatedTree::write(outside, outsideBytes));
        QVERIFY(plant(kind, path, outside));

        const LogCapture log;
        locodata_update_thread logger;
        // Wake-ups 900 ms apart: most in a new second, so most try a line.
        QList<qint64> lineTimes;
        for (int wake = 0; wake < 12; ++wake) {
            const int before = openFailureLines(log);
            logger.write_loco_data();
            if (openFailureLines(log) > before)
                lineTimes << platform::steadyMs();
            platform::advanceFixedNow(locodata_update_thread::kWakeMs);
        }
        QCOMPARE(kindAt(path), kind);
        QCOMPARE(testsupport::RelocatedTree::read(outside), outsideBytes);
        QVERIFY2(!lineTimes.isEmpty(), "the refusal was not logged");
        for (int i = 1; i < lineTimes.size(); ++i)
            QVERIFY2(lineTimes[i] - lineTimes[i - 1] >= 1000,
                     qPrintable(QString("two lines %1 ms apart").arg(lineTimes[i] - lineTimes[i - 1])));
        QVERIFY(log.lines().join('\n').contains("no regular file"));

        // Freed, the name takes the next second's line in a file of its own.
        QVERIFY(kind == 'd' ? QDir(path).removeRecursively() : QFile::remove(path));
        platform::advanceFixedNow(1000);
        logger.write_loco_data();
        QCOMPARE(kindAt(path), 'f');
        QCOMPARE(lines(path).size(), 1);
        QCOMPARE(testsupport::RelocatedTree::read(outside), outsideBytes);
    }

    // A pipe at the day file's name with a reader that reads nothing (its
    // buffer full) would hold a blocking write for good, and with it the
    // stop. The running logger refuses it at once and stops within its bound.
    void aFullPipeAtTheDayFileNeverHoldsTheStop()
    {
        const QString path = dayFile(at(kTime).date());
        QVERIFY(plant('p', path, {}));
        const int pipe = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(pipe >= 0);
        const QByteArray block(4096, 'x');
        qint64 filled = 0;
        for (ssize_t n; (n = ::write(pipe, block.constData(), size_t(block.size()))) > 0;)
            filled += n;
        QCOMPARE(errno, EAGAIN);
        const auto drain = [pipe] {
            char buffer[4096];
            qint64 taken = 0;
            for (ssize_t n; (n = ::read(pipe, buffer, sizeof buffer)) > 0;)
                taken += n;
            return taken;
        };

        const LogCapture log;
        locodata_update_thread logger;
        // Should a write hang in the pipe, emptying it lets the thread end.
        const auto release = qScopeGuard([&] {
            logger.stop();
            QElapsedTimer waited;
            waited.start();
            while (!logger.wait(20) && waited.elapsed() < testsupport::scaledMs(10000))
                drain();
            ::close(pipe);
        });
        logger.start();
        QTRY_VERIFY_WITH_TIMEOUT(openFailureLines(log) == 1, testsupport::scaledMs(5000));
        QElapsedTimer clock;
        clock.start();
        logger.stop();
        // A promise of the logger: not stretched under load.
        QVERIFY2(logger.wait(testsupport::promiseMs(2000)), "the logger did not stop within 2 s");
        QVERIFY(clock.elapsed() < testsupport::promiseMs(2000));
        QCOMPARE(drain(), filled); // nothing was added to the pipe
        QCOMPARE(kindAt(path), 'p');
    }

    // Nothing is removed at the start nor on the passes that follow, whatever
    // the day files' dates, so that a maintainer can still export them after
    // a power-up; when the date changes during the run, those of the fourth
    // to the tenth day before the new date go, and older ones stay (they go
    // only when the day files need room). The files were listed long ago.
    void oldDayFilesSurviveTheStartAndGoWhenTheDateChanges_data()
    {
        QTest::addColumn<QDate>("startDay");
        QTest::addColumn<QString>("afterMidnight"); // the March day files left after the next midnight
        QTest::newRow("started on the newest file's day") << QDate(2024, 3, 10) << "8,9,10,11";
        QTest::newRow("started days after the newest file") << QDate(2024, 3, 13) << "1,2,3,9,10,13,14";
    }
    void oldDayFilesSurviveTheStartAndGoWhenTheDateChanges()
    {
        QFETCH(QDate, startDay);
        QFETCH(QString, afterMidnight);
        // Day files of 1 to 10 March, one of an older year, another file of
        // the folder, and a name of the pattern that is no date.
        for (int day = 1; day <= 10; ++day)
            QVERIFY(touch(dayFile(QDate(2024, 3, day))));
        const QString lastYear = dayFile(QDate(2023, 12, 31));
        QVERIFY(touch(lastYear));
        QVERIFY(touch(platform::faultDir() + "LOCO_DETAILS_notes.txt"));
        QVERIFY(touch(platform::faultDir() + "ENG_File"));
        QVERIFY(listedLongAgo());
        auto remaining = [] {
            QStringList days;
            for (int day = 1; day <= 31; ++day)
                if (QFile::exists(dayFile(QDate(2024, 3, day))))
                    days << QString::number(day);
            return days.join(',');
        };
        const QString atStart = remaining() + (startDay.day() > 10 ? "," + QString::number(startDay.day()) : "");

        // The first passes of the run, a cab chosen from the third on.
        DDU_Select = 0;
        platform::setFixedNow(QDateTime(startDay, QTime(23, 59, 50)));
        locodata_update_thread logger;
        for (int pass = 0; pass < 8; ++pass) {
            if (pass == 2)
                DDU_Select = 3;
            logger.write_loco_data();
            platform::advanceFixedNow(locodata_update_thread::kWakeMs);
        }
        QCOMPARE(platform::now().date(), startDay);
        QVERIFY(lines(dayFile(startDay)).size() >= 5);
        QCOMPARE(remaining(), atStart);
        QVERIFY(QFile::exists(lastYear));

        // The date changes during the run: the first line of the next day
        // goes to its own file, and the files of the fourth to the tenth day
        // back go but the newest four.
        platform::setFixedNow(QDateTime(startDay.addDays(1), QTime(0, 0, 1)));
        logger.write_loco_data();
        QCOMPARE(lines(dayFile(startDay.addDays(1))).size(), 1);
        QCOMPARE(remaining(), afterMidnight);
        QVERIFY(QFile::exists(lastYear));
        QVERIFY(QFile::exists(platform::faultDir() + "LOCO_DETAILS_notes.txt"));
        QVERIFY(QFile::exists(platform::faultDir() + "ENG_File"));
    }

    // Every day file on the unit is the unit's own (no import brings one),
    // whatever the clock said when it was written. The clean-up at a date
    // change removes only the files of the fourth to the tenth day before
    // the new date, and never those of the newest four dates in their names
    // nor today's and the three days' before it: a clock years ahead adds
    // its own day files and removes none of the real ones; after a clock set
    // back, the files dated after it are not aged by it and stay, and the
    // days it logs stay for four days.
    void cleanUpFollowsTheFilesOwnDates_data()
    {
        QTest::addColumn<QList<QDate>>("besides");     // day files beside those of 1 to 10 March 2024
        QTest::addColumn<QList<QDateTime>>("wakeUps"); // with a cab and ICP data: one line each
        QTest::addColumn<QStringList>("kept");         // the day files left, oldest first
        const QTime noon(12, 0);
        QTest::newRow("ordinary days")
            << QList<QDate>{} << QList<QDateTime>{{QDate(2024, 3, 10), noon}, {QDate(2024, 3, 11), QTime(0, 0, 1)}}
            << QStringList{"08_03_2024", "09_03_2024", "10_03_2024", "11_03_2024"};
        QTest::newRow("years ahead, then the next midnight")
            << QList<QDate>{}
            << QList<QDateTime>{{QDate(2024, 3, 10), noon},
                                {QDate(2027, 6, 1), noon},
                                {QDate(2027, 6, 2), QTime(0, 0, 1)}}
            << QStringList{"01_03_2024", "02_03_2024", "03_03_2024", "04_03_2024", "05_03_2024", "06_03_2024",
                           "07_03_2024", "08_03_2024", "09_03_2024", "10_03_2024", "01_06_2027", "02_06_2027"};
        QTest::newRow("years ahead for a week")
            << QList<QDate>{}
            << QList<QDateTime>{{QDate(2027, 6, 1), noon},
                                {QDate(2027, 6, 2), QTime(11, 0)},
                                {QDate(2027, 6, 3), QTime(10, 0)},
                                {QDate(2027, 6, 4), QTime(9, 0)},
                                {QDate(2027, 6, 5), QTime(8, 0)}}
            << QStringList{"01_03_2024", "02_03_2024", "03_03_2024", "04_03_2024", "05_03_2024",
                           "06_03_2024", "07_03_2024", "08_03_2024", "09_03_2024", "10_03_2024",
                           "02_06_2027", "03_06_2027", "04_06_2027", "05_06_2027"};
        QTest::newRow("set back within the month, then the next day")
            << QList<QDate>{} << QList<QDateTime>{{QDate(2024, 3, 5), noon}, {QDate(2024, 3, 6), QTime(8, 0)}}
            << QStringList{"03_03_2024", "04_03_2024", "05_03_2024", "06_03_2024", "07_03_2024",
                           "08_03_2024", "09_03_2024", "10_03_2024"};
        QTest::newRow("set back a year, then the next day")
            << QList<QDate>{} << QList<QDateTime>{{QDate(2023, 3, 10), noon}, {QDate(2023, 3, 11), noon}}
            << QStringList{"10_03_2023", "11_03_2023", "01_03_2024", "02_03_2024", "03_03_2024", "04_03_2024",
                           "05_03_2024", "06_03_2024", "07_03_2024", "08_03_2024", "09_03_2024", "10_03_2024"};
        QTest::newRow("files of the next two days, written before the clock went back")
            << QList<QDate>{{2024, 3, 12}, {2024, 3, 13}}
            << QList<QDateTime>{{QDate(2024, 3, 10), noon}, {QDate(2024, 3, 11), QTime(0, 0, 1)}}
            << QStringList{"08_03_2024", "09_03_2024", "10_03_2024", "11_03_2024", "12_03_2024", "13_03_2024"};
        QTest::newRow("files of 2099")
            << QList<QDate>{{2099, 12, 1}, {2099, 12, 2}, {2099, 12, 3}, {2099, 12, 4}, {2099, 12, 5}}
            << QList<QDateTime>{{QDate(2024, 3, 10), noon}, {QDate(2024, 3, 11), QTime(0, 0, 1)}}
            << QStringList{"08_03_2024", "09_03_2024", "10_03_2024", "11_03_2024", "01_12_2099",
                           "02_12_2099", "03_12_2099", "04_12_2099", "05_12_2099"};
    }
    void cleanUpFollowsTheFilesOwnDates()
    {
        QFETCH(QList<QDate>, besides);
        QFETCH(QList<QDateTime>, wakeUps);
        QFETCH(QStringList, kept);
        for (int day = 1; day <= 10; ++day)
            QVERIFY(touch(dayFile(QDate(2024, 3, day))));
        for (const QDate &day : besides)
            QVERIFY(touch(dayFile(day)));
        QVERIFY(listedLongAgo());
        DDU_Select = 3;
        publishIcpNode(3);
        locodata_update_thread logger;
        for (const QDateTime &moment : wakeUps) {
            platform::setFixedNow(moment);
            logger.write_loco_data();
            QVERIFY(QFile::exists(dayFile(moment.date())));
        }
        QStringList left;
        for (const QDate &day : dayFileDates())
            left << day.toString("dd_MM_yyyy");
        QCOMPARE(left, kept);
    }

    // Clocks of every kind drive one run of the logger over real day files,
    // one wake-up (so one line) a step, and the day files left are compared
    // after each step. Whatever the clock did, a date change removes only
    // the logs of the fourth to the tenth day back by the clock's date:
    // today's and the three days' before it stay whatever else stands beside
    // them; the files the run wrote to stay (a second of running a step:
    // all within its last 72 hours); of the files from before the run, which
    // the record does not know (listed long ago, so no longer spared by
    // their first listing), those of the newest four dates named stay
    // (the unit's newest logs after its clock was set back, or the files of
    // a clock once ahead), and so do those outside the window by the date
    // the steady clock gives. Here that clock moves a second a step, so it
    // stays on the date of the run's first line: a date the clock reaches
    // by a set or by jumps of days takes only files of both windows, and a
    // file older than the last four real days may stay longer.
    void recentDayLogsSurviveEveryClock_data()
    {
        QTest::addColumn<QString>("before");    // day files before the run
        QTest::addColumn<QStringList>("steps"); // "<clock> | <day files left after a wake-up then>"
        QTest::newRow("10 to 11 March 2024")
            << "2024-03-01..2024-03-10"
            << QStringList{"2024-03-10 23:59:59 | 2024-03-01..2024-03-10",
                           "2024-03-11 00:00:01 | 2024-03-08..2024-03-11"};
        QTest::newRow("29 February to 1 March 2024")
            << "2024-02-20..2024-02-29"
            << QStringList{"2024-02-29 23:59:59 | 2024-02-20..2024-02-29",
                           "2024-03-01 00:00:01 | 2024-02-27..2024-03-01"};
        QTest::newRow("28 February to 1 March 2023")
            << "2023-02-20..2023-02-28"
            << QStringList{"2023-02-28 23:59:59 | 2023-02-20..2023-02-28",
                           "2023-03-01 00:00:01 | 2023-02-26..2023-03-01"};
        QTest::newRow("31 December to 1 January")
            << "2024-12-20..2024-12-31"
            << QStringList{"2024-12-31 23:59:59 | 2024-12-20..2024-12-31",
                           "2025-01-01 00:00:01 | 2024-12-20..2024-12-21, 2024-12-29..2025-01-01"};
        QTest::newRow("set back five days")
            << "2024-03-01..2024-03-10"
            << QStringList{"2024-03-10 12:00:00 | 2024-03-01..2024-03-10",
                           "2024-03-05 12:00:00 | 2024-03-02..2024-03-10",
                           "2024-03-06 08:00:00 | 2024-03-03..2024-03-10",
                           "2024-03-11 12:00:00 | 2024-03-05..2024-03-11"};
        QTest::newRow("set back a year")
            << "2024-03-01..2024-03-10"
            << QStringList{"2024-03-10 12:00:00 | 2024-03-01..2024-03-10",
                           "2023-03-10 12:00:00 | 2023-03-10, 2024-03-01..2024-03-10",
                           "2023-03-11 12:00:00 | 2023-03-10..2023-03-11, 2024-03-01..2024-03-10",
                           "2023-03-14 12:00:00 | 2023-03-10..2023-03-11, 2023-03-14, 2024-03-01..2024-03-10"};
        // The days ahead remove none of the real year; once put right, the
        // date change removes the files from before the run of the fourth
        // day back and older by both the clock and the steady clock (these
        // ten steps are ten seconds of it), and the real days logged since
        // stay beside the files of the year ahead. Each morning comes a
        // little earlier than the one before, so the clock came past
        // midnight: the night before the set is no midnight passed, so the
        // days logged before it stay a day longer than four real days.
        QTest::newRow("set ahead a year for four days, then put right")
            << "2024-12-05..2024-12-09"
            << QStringList{"2024-12-09 20:00:00 | 2024-12-05..2024-12-09",
                           "2025-12-10 08:00:00 | 2024-12-05..2024-12-09, 2025-12-10",
                           "2025-12-11 07:00:00 | 2024-12-05..2024-12-09, 2025-12-10..2025-12-11",
                           "2025-12-12 06:00:00 | 2024-12-05..2024-12-09, 2025-12-10..2025-12-12",
                           "2025-12-13 05:00:00 | 2024-12-05..2024-12-09, 2025-12-10..2025-12-13",
                           "2024-12-13 20:00:00 | 2024-12-06..2024-12-09, 2024-12-13, 2025-12-10..2025-12-13",
                           "2024-12-14 08:00:00 | 2024-12-06..2024-12-09, 2024-12-13..2024-12-14, "
                           "2025-12-10..2025-12-13",
                           "2024-12-15 07:00:00 | 2024-12-06..2024-12-09, 2024-12-13..2024-12-15, "
                           "2025-12-10..2025-12-13",
                           "2024-12-16 06:00:00 | 2024-12-06..2024-12-09, 2024-12-13..2024-12-16, "
                           "2025-12-10..2025-12-13",
                           "2024-12-17 05:00:00 | 2024-12-06..2024-12-09, 2024-12-13..2024-12-17, "
                           "2025-12-10..2025-12-13"};
        QTest::newRow("files of four days a year ahead")
            << "2024-12-01..2024-12-13, 2025-12-10..2025-12-13"
            << QStringList{"2024-12-13 23:59:59 | 2024-12-01..2024-12-13, 2025-12-10..2025-12-13",
                           "2024-12-14 00:00:01 | 2024-12-01..2024-12-03, 2024-12-11..2024-12-14, "
                           "2025-12-10..2025-12-13"};
        // The one write a year ahead removes nothing of the real year; the
        // date change back removes the real fourth to tenth days back, but
        // the days logged before the jump ahead, kept four days after it.
        // The two midnights after come seconds of steady time later: the
        // files from before the run they would take stay.
        QTest::newRow("a vehicle clock a year ahead for one write")
            << "2024-12-01..2024-12-12"
            << QStringList{"2024-12-13 12:00:00 | 2024-12-01..2024-12-13",
                           "2025-12-13 12:00:01 | 2024-12-01..2024-12-13, 2025-12-13",
                           "2024-12-13 12:00:02 | 2024-12-01..2024-12-02, 2024-12-10..2024-12-13, 2025-12-13",
                           "2024-12-14 00:00:01 | 2024-12-01..2024-12-02, 2024-12-10..2024-12-14, 2025-12-13",
                           "2024-12-15 00:00:01 | 2024-12-01..2024-12-02, 2024-12-10..2024-12-15, 2025-12-13"};
        QTest::newRow("no clock set")
            << "2017-12-01, 2024-03-01..2024-03-10"
            << QStringList{"unset | 2017-12-01, 2024-03-01..2024-03-10",
                           "2024-03-10 12:00:00 | 2017-12-01, 2024-03-01..2024-03-10",
                           "unset | 2017-12-01, 2024-03-01..2024-03-10",
                           "2024-03-11 00:00:01 | 2017-12-01, 2024-03-07..2024-03-11"};
    }
    void recentDayLogsSurviveEveryClock()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, steps);
        for (const QDate &day : datesOf(before))
            QVERIFY(touch(dayFile(day)));
        QVERIFY(listedLongAgo());
        locodata_update_thread logger;
        qint64 steady = 0;
        for (const QString &step : steps) {
            // One wake-up after the other: a second of running a step.
            platform::setFixedSteadyMs(steady += 1000);
            const QStringList parts = step.split('|');
            QCOMPARE(parts.size(), 2);
            const QDateTime clock = clockOf(parts[0].trimmed());
            QVERIFY2(clock.isValid(), qPrintable(step));
            platform::setFixedNow(clock);
            const qsizetype linesBefore = lines(dayFile(clock.date())).size();
            logger.write_loco_data();
            if (platform::isClockSet(clock.toSecsSinceEpoch()))
                QVERIFY2(lines(dayFile(clock.date())).size() == linesBefore + 1, qPrintable(step));
            QVERIFY2(dayFileDates() == datesOf(parts[1]), qPrintable(step + " | left: " + datesText(dayFileDates())));
        }
    }

    // Clocks as a unit meets them drive the logger over real day files,
    // through power cycles (a new logger over the same folder), one line a
    // wake-up; the steady clock runs with the real time while the unit is
    // on, and every line carries the real day it was written on, whatever
    // day file the clock sends it to. After every wake-up no line of the
    // last four days the unit really ran is gone: the clean-ups go by the
    // order in which the unit wrote its files, which no clock moves. At the
    // end, the day files left.
    void daysTheUnitRanStayWhateverTheClock_data()
    {
        // Day files before the first wake-up, unknown to the record; after
        // "listed long ago: " listed by a record long ago (listedLongAgo()).
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("linesADay");            // lines in each of them
        QTest::addColumn<qint64>("fileSystem");        // bytes; the share is 5 %
        QTest::addColumn<QList<ClockedWake>>("wakes"); // one line each
        QTest::addColumn<QString>("left");             // the day files at the end
        const qint64 roomy = 4000000;
        const qint64 hour = 3600;
        const qint64 day = 24 * hour;

        // A clock set one day ahead to an hour earlier, for ten minutes, in
        // a run through four midnights: no midnight, whatever the two
        // readings look like.
        Schedule dayAhead;
        for (QDate d(2026, 12, 10); d <= QDate(2026, 12, 13); d = d.addDays(1))
            dayAhead.run(QDateTime(d, QTime(8, 0)), 10).run(QDateTime(d, QTime(23, 59, 50)), 10);
        dayAhead.run(moment("2026-12-14 08:00:00"), 10)
            .run(moment("2026-12-14 09:59:50"), 10)
            .run(moment("2026-12-14 10:00:00"), 20, 30, day - hour)
            .run(moment("2026-12-14 10:10:00"), 10)
            .powerCycle()
            .days({2026, 12, 15}, {2026, 12, 16}, QTime(8, 0), 10);
        QTest::newRow("a day ahead to an earlier hour for ten minutes")
            << "2026-12-01..2026-12-09" << 20 << roomy << dayAhead.wakes << "2026-12-01..2026-12-02, 2026-12-11..2026-12-16";

        // Five days ahead, then four sets a minute apart, each a day ahead
        // to an hour earlier; put right.
        Schedule fiveSets;
        fiveSets.days({2026, 12, 10}, {2026, 12, 13}, QTime(8, 0), 20).run(moment("2026-12-14 08:00:00"), 20);
        for (int set = 0; set < 5; ++set)
            fiveSets.run(moment("2026-12-14 10:00:00").addSecs(set * 60), 20, 3, (5 + set) * day - set * hour);
        fiveSets.run(moment("2026-12-14 10:06:00"), 20).powerCycle().days({2026, 12, 15}, {2026, 12, 16}, QTime(8, 0), 10);
        QTest::newRow("five days ahead, then four sets a day ahead a minute apart")
            << "" << 0 << roomy << fiveSets.wakes << "2026-12-10..2026-12-16, 2026-12-19..2026-12-23";

        // The clock set to just before midnight and past it, five times in
        // two minutes, then put right.
        Schedule hops;
        hops.days({2026, 12, 10}, {2026, 12, 13}, QTime(8, 0), 20);
        for (int hop = 0; hop < 5; ++hop) {
            const QDateTime real = moment("2026-12-14 10:00:00").addSecs(hop * 24);
            const QDateTime clock = moment("2026-12-14 23:59:50").addDays(hop);
            for (int second = 0; second < 20; second += 2)
                hops.wrong(real.addSecs(second), clock.addSecs(second));
        }
        hops.run(moment("2026-12-14 10:02:00"), 10).powerCycle().days({2026, 12, 15}, {2026, 12, 16}, QTime(8, 0), 10);
        QTest::newRow("five hops across midnight within two minutes")
            << "" << 0 << roomy << hops.wakes << "2026-12-10..2026-12-19";

        // A vehicle clock a year behind, the unit switched off every night
        // and switched on an hour later each day than the day before; put
        // right. The share holds four of its days and a little more: the
        // newest lines of the day before them stay, its head cut.
        Schedule behindLater;
        for (int d = 0; d < 7; ++d) {
            const QDateTime real = QDateTime(QDate(2026, 12, 10).addDays(d), QTime(8 + d, 0));
            behindLater.run(real, 50, 1, real.secsTo(real.addYears(-1))).powerCycle();
        }
        behindLater.run(moment("2026-12-17 16:00:00"), 50).powerCycle().run(moment("2026-12-18 17:00:00"), 50);
        QTest::newRow("a restart later each day, after days logged a year behind")
            << "2025-11-20..2025-11-29" << 50 << qint64(360000) << behindLater.wakes
            << "2025-12-13..2025-12-16, 2026-12-17..2026-12-18";

        // The clock set to another date every five minutes for eight hours,
        // a line or two each time; put right. The share holds four days.
        Schedule everyFive;
        everyFive.days({2026, 12, 10}, {2026, 12, 13}, QTime(8, 0), 40, PowerUp::Cut);
        for (int set = 0; set < 96; ++set) {
            const QDateTime real = moment("2026-12-14 08:00:00").addSecs(set * 300);
            everyFive.run(real, 2, 1, (set % 2 ? 1 : -1) * (set + 1) * day);
        }
        everyFive.run(moment("2026-12-14 16:00:00"), 10).powerCycle().days({2026, 12, 15}, {2026, 12, 15}, QTime(8, 0), 40);
        // Left: the files of the sets and of the days logged; of the older
        // files the record does not know (listed long ago: a unit that ran
        // 40 s a day since its first listing would keep them, then lose
        // whole the files written longest ago to the share, as the sets
        // write to the older ones), those no set wrote to went first.
        QList<QDate> everyFiveLeft = datesOf("2026-12-10..2026-12-16");
        for (int set = 0; set < 96; ++set)
            everyFiveLeft << QDate(2026, 12, 14).addDays((set % 2 ? 1 : -1) * (set + 1));
        std::sort(everyFiveLeft.begin(), everyFiveLeft.end());
        everyFiveLeft.erase(std::unique(everyFiveLeft.begin(), everyFiveLeft.end()), everyFiveLeft.end());
        // Some 250 wake-ups over a hundred files: the steps of the rows
        // around it, left to the plain build under a sanitizer.
        if (testsupport::kRunsRepeatRows)
            QTest::newRow("a set every five minutes for eight hours")
                << "listed long ago: 2026-12-01..2026-12-09" << 40 << qint64(600000) << everyFive.wakes
                << datesText(everyFiveLeft);

        // Set a week back for twenty seconds, then a power cut: the record
        // as last saved does not hold those lines; the next run finds them
        // by the file's size. The set's window by the steady clock holds
        // none of the older files the record does not know: they stay.
        Schedule cutAfterASet;
        cutAfterASet.days({2026, 12, 10}, {2026, 12, 13}, QTime(8, 0), 20)
            .run(moment("2026-12-14 19:58:00"), 100)
            .run(moment("2026-12-14 19:59:40"), 20, 1, -7 * day)
            .powerCycle()
            .run(moment("2026-12-15 23:59:59"), 1)
            .run(moment("2026-12-16 00:00:01"), 1);
        QTest::newRow("a week back for twenty seconds before a power cut")
            << "2026-12-01..2026-12-09" << 20 << roomy << cutAfterASet.wakes
            << "2026-12-01..2026-12-16";

        // Ordinary days, the unit stopped every night.
        QTest::newRow("ordinary days, stopped every night")
            << "2026-12-01..2026-12-09" << 20 << roomy
            << Schedule().days({2026, 12, 10}, {2026, 12, 16}, QTime(8, 0), 20, PowerUp::Stopped).wakes << "2026-12-01..2026-12-16";

        // Days the record does not know (a first start, or the record lost
        // over a power cycle) are the unit's last days all the same, spared
        // for 72 hours of running from the start that lists them: a clock
        // then set a day ahead to an hour earlier takes none of them.
        Schedule firstStartDayAhead;
        firstStartDayAhead.run(moment("2026-12-14 08:00:00"), 10)
            .run(moment("2026-12-14 10:00:00"), 10, 30, day - hour)
            .run(moment("2026-12-14 10:10:00"), 10);
        // Day files of the three days before an update that brings the
        // record: its first run sets the clock six days ahead, and the
        // clock stays ahead across a power cycle and the two real midnights
        // after. The days before the update were first listed under 72
        // hours of running ago: none goes, whatever both dates say.
        for (const PowerUp cycle : {PowerUp::Cut, PowerUp::Stopped}) {
            Schedule aheadAfterUpdate;
            aheadAfterUpdate.run(moment("2026-12-14 08:00:00"), 10)
                .run(moment("2026-12-14 09:00:00"), 10, 1, 6 * day)
                .powerCycle(cycle)
                .run(moment("2026-12-14 20:00:00"), 10, 1, 6 * day)
                .run(moment("2026-12-14 23:59:55"), 10, 1, 6 * day)
                .run(moment("2026-12-15 23:59:55"), 10, 1, 6 * day);
            QTest::newRow(cycle == PowerUp::Cut ? "an update, six days ahead, a power cut, two real midnights"
                                                : "an update, six days ahead, a stop, two real midnights")
                << "2026-12-11..2026-12-13" << 20 << roomy << aheadAfterUpdate.wakes
                << "2026-12-11..2026-12-14, 2026-12-20..2026-12-22";
        }

        QTest::newRow("a first start, then a day ahead to an earlier hour")
            << "2026-12-05..2026-12-13" << 20 << roomy << firstStartDayAhead.wakes << "2026-12-05..2026-12-15";
        Schedule lostDayAhead;
        lostDayAhead.days({2026, 12, 10}, {2026, 12, 13}, QTime(8, 0), 20)
            .powerCycle(PowerUp::RecordLost)
            .run(moment("2026-12-14 08:00:00"), 10)
            .run(moment("2026-12-14 10:00:00"), 10, 30, day - hour)
            .run(moment("2026-12-14 10:10:00"), 10);
        QTest::newRow("the record lost, then a day ahead to an earlier hour")
            << "" << 0 << roomy << lostDayAhead.wakes << "2026-12-10..2026-12-15";

        // Clocks of the rules before the record.
        // Ordinary days from a first start (no record): running through
        // three nights, then switched off every night.
        Schedule ordinary;
        for (QDate d(2026, 12, 11); d <= QDate(2026, 12, 17); d = d.addDays(1)) {
            ordinary.right(QDateTime(d, QTime(8, 0, 0))).right(QDateTime(d, QTime(8, 0, 1)));
            ordinary.right(QDateTime(d, QTime(20, 0, 0)));
            if (d >= QDate(2026, 12, 14))
                ordinary.powerCycle();
        }
        QTest::newRow("a first start, then ordinary days") << "2026-12-01..2026-12-10" << 100 << roomy
                                                           << ordinary.wakes << "2026-12-01..2026-12-03, 2026-12-11..2026-12-17";

        // The clock set one day forward at 10:00 and again every five
        // minutes, ten times, then put right; the days that follow.
        Schedule forward;
        forward.days({2026, 12, 4}, {2026, 12, 13}, QTime(8, 0), 100).right(moment("2026-12-14 08:00:00")).right(moment("2026-12-14 09:59:59"));
        for (int set = 0; set < 10; ++set) {
            const QDateTime real = moment("2026-12-14 10:00:00").addSecs(set * 300);
            forward.wrong(real, real.addDays(set + 1)).wrong(real.addSecs(1), real.addDays(set + 1).addSecs(1));
        }
        forward.right(moment("2026-12-14 11:00:00")).right(moment("2026-12-14 20:00:00"));
        for (QDate d(2026, 12, 15); d <= QDate(2026, 12, 19); d = d.addDays(1))
            forward.right(QDateTime(d, QTime(8, 0))).right(QDateTime(d, QTime(20, 0)));
        QTest::newRow("one day forward every five minutes, ten times")
            << "" << 0 << roomy << forward.wakes << "2026-12-04..2026-12-06, 2026-12-16..2026-12-24";

        // A clock that moves between three dates at every wake-up: the real
        // one, a week back and three days ahead, for four days.
        Schedule three;
        three.days({2026, 12, 7}, {2026, 12, 13}, QTime(8, 0), 100);
        int turn = 0;
        for (QDate d(2026, 12, 14); d <= QDate(2026, 12, 17); d = d.addDays(1))
            for (int h = 8; h <= 20; ++h, ++turn) {
                const QDateTime real(d, QTime(h, 0));
                three.wrong(real, real.addDays(QList<int>{0, -7, 3}[turn % 3])).powerCycle(h == 20 ? PowerUp::Cut : PowerUp::None);
            }
        QTest::newRow("a clock between three dates") << "" << 0 << roomy << three.wakes << "2026-12-07..2026-12-20";

        // Set a week back and put right, then switched off; the next morning
        // it runs on past midnight.
        Schedule weekBack;
        weekBack.right(moment("2026-12-10 08:00:00"))
            .wrong(moment("2026-12-10 10:00:00"), moment("2026-12-03 10:00:00"))
            .wrong(moment("2026-12-10 10:00:01"), moment("2026-12-03 10:00:01"))
            .right(moment("2026-12-10 10:05:00"))
            .right(moment("2026-12-10 20:00:00"))
            .powerCycle()
            .right(moment("2026-12-11 08:00:00"))
            .right(moment("2026-12-11 20:00:00"))
            .right(moment("2026-12-12 08:00:00"))
            .right(moment("2026-12-13 08:00:00"))
            .right(moment("2026-12-14 08:00:00"))
            .right(moment("2026-12-15 08:00:00"));
        QTest::newRow("a week back, put right, a power cycle")
            << "2026-12-01..2026-12-09" << 100 << roomy << weekBack.wakes << "2026-12-01..2026-12-03, 2026-12-12..2026-12-15";

        // Two clock sets in one run: five days ahead, running on for two
        // days, then set to the 21st; put right two days later.
        Schedule twoSets;
        twoSets.days({2026, 12, 4}, {2026, 12, 10}, QTime(8, 0), 100).right(moment("2026-12-11 08:00:00"))
            .wrong(moment("2026-12-11 10:00:00"), moment("2026-12-16 10:00:00"))
            .wrong(moment("2026-12-11 20:00:00"), moment("2026-12-16 20:00:00"))
            .powerCycle()
            .wrong(moment("2026-12-12 08:00:00"), moment("2026-12-17 08:00:00"))
            .powerCycle()
            .wrong(moment("2026-12-13 08:00:00"), moment("2026-12-18 08:00:00"))
            .wrong(moment("2026-12-13 10:00:00"), moment("2026-12-21 10:00:00"))
            .wrong(moment("2026-12-13 20:00:00"), moment("2026-12-21 20:00:00"))
            .powerCycle()
            .wrong(moment("2026-12-14 08:00:00"), moment("2026-12-22 08:00:00"))
            .powerCycle()
            .wrong(moment("2026-12-15 08:00:00"), moment("2026-12-23 08:00:00"))
            .right(moment("2026-12-15 10:00:00"))
            .powerCycle()
            .right(moment("2026-12-16 08:00:00"))
            .powerCycle()
            .right(moment("2026-12-17 08:00:00"));
        QTest::newRow("two clock sets in one run") << "" << 0 << roomy << twoSets.wakes << "2026-12-04..2026-12-11, 2026-12-15..2026-12-18, 2026-12-21..2026-12-23";

        // A vehicle clock a year behind for a week, the unit switched off
        // every night, put right across a power cycle; the share holds four
        // of its days beside the three files named newest, which the record
        // does not know.
        Schedule behind;
        for (QDate d(2026, 12, 14); d <= QDate(2026, 12, 21); d = d.addDays(1)) {
            for (int second = 0; second < 50; ++second) {
                const QDateTime real(d, QTime(8, 0, second));
                behind.wrong(real, d.day() < 21 ? real.addYears(-1) : real);
            }
            behind.powerCycle();
        }
        // 400 wake-ups: the steps of the restarts a year behind above, left
        // to the plain build under a sanitizer.
        if (testsupport::kRunsRepeatRows)
            QTest::newRow("a year behind for a week, switched off every night")
                << "2026-12-10..2026-12-13" << 50 << qint64(340000) << behind.wakes << "2025-12-17..2025-12-20, 2026-12-21";

        // The record damaged or lost over a power cycle: the run starts as
        // at a first start, and a clock set after it (a week back) is kept
        // across the next power cycle.
        for (const PowerUp damage : {PowerUp::RecordCut, PowerUp::RecordLost}) {
            Schedule damaged;
            damaged.right(moment("2026-12-10 08:00:00"))
                .right(moment("2026-12-10 20:00:00"))
                .powerCycle(damage)
                .right(moment("2026-12-11 08:00:00"))
                .wrong(moment("2026-12-11 10:00:00"), moment("2026-12-04 10:00:00"))
                .right(moment("2026-12-11 10:05:00"))
                .right(moment("2026-12-11 20:00:00"))
                .powerCycle()
                .right(moment("2026-12-12 08:00:00"))
                .right(moment("2026-12-12 20:00:00"))
                .right(moment("2026-12-13 08:00:00"))
                .right(moment("2026-12-14 08:00:00"));
            QTest::newRow(damage == PowerUp::RecordCut ? "the record cut short" : "the record lost")
                << "2026-12-01..2026-12-09" << 100 << roomy << damaged.wakes << "2026-12-01..2026-12-14";
        }

        QTest::newRow("10 to 11 March 2024")
            << "listed long ago: 2024-03-01..2024-03-10" << 100 << roomy
            << Schedule().right(moment("2024-03-10 23:59:59")).right(moment("2024-03-11 00:00:01")).wakes
            << "2024-03-08..2024-03-11";

        // A cab 2 display sets its clock from the vehicle's time: a vehicle
        // clock a year ahead on every other line, morning and evening.
        Schedule cab2;
        cab2.days({2024, 12, 1}, {2024, 12, 10}, QTime(8, 0), 100);
        for (QDate d(2024, 12, 11); d <= QDate(2024, 12, 17); d = d.addDays(1))
            for (const QTime &time : {QTime(8, 0, 0), QTime(8, 0, 1), QTime(8, 0, 2), QTime(8, 0, 3),
                                      QTime(20, 0, 0), QTime(20, 0, 1)}) {
                const QDateTime real(d, time);
                if (time.second() % 2 == 0)
                    cab2.right(real);
                else
                    cab2.wrong(real, real.addYears(1));
            }
        QTest::newRow("a vehicle clock a year ahead on every other line for a week")
            << "" << 0 << roomy << cab2.wakes << "2024-12-01..2024-12-03, 2024-12-14..2024-12-17, 2025-12-14..2025-12-17";

        Schedule yearBehind;
        yearBehind.days({2025, 12, 1}, {2025, 12, 9}, QTime(8, 0), 100);
        for (QDate d(2025, 12, 10); d <= QDate(2025, 12, 16); d = d.addDays(1))
            for (const QTime &time : {QTime(8, 0, 0), QTime(8, 0, 1), QTime(20, 0, 0)})
                yearBehind.wrong(QDateTime(d, time), QDateTime(d, time).addYears(-1));
        yearBehind.right(moment("2025-12-17 08:00:00")).right(moment("2025-12-17 08:00:01"));
        yearBehind.right(moment("2025-12-18 08:00:00"));
        QTest::newRow("a year behind for a week, then put right")
            << "" << 0 << roomy << yearBehind.wakes << "2024-12-13..2024-12-16, 2025-12-01..2025-12-06, 2025-12-17..2025-12-18";

        // A year mistyped on the date page and put right a second later, on
        // four days running.
        Schedule slips;
        slips.days({2024, 12, 1}, {2024, 12, 9}, QTime(8, 0), 100);
        for (QDate d(2024, 12, 10); d <= QDate(2024, 12, 13); d = d.addDays(1)) {
            slips.right(QDateTime(d, QTime(8, 0))).right(QDateTime(d, QTime(12, 0, 0)));
            slips.wrong(QDateTime(d, QTime(12, 0, 1)), QDateTime(d, QTime(12, 0, 1)).addYears(1));
            slips.right(QDateTime(d, QTime(12, 0, 2))).right(QDateTime(d, QTime(20, 0)));
        }
        QTest::newRow("a one-second slip a year ahead, four times")
            << "" << 0 << roomy << slips.wakes << "2024-12-01..2024-12-02, 2024-12-10..2024-12-13, 2025-12-10..2025-12-13";

        QTest::newRow("set five days ahead, then put right")
            << "" << 0 << roomy
            << Schedule()
                   .days({2024, 3, 1}, {2024, 3, 9}, QTime(8, 0), 100)
                   .right(moment("2024-03-10 08:00:00"))
                   .wrong(moment("2024-03-10 10:00:00"), moment("2024-03-15 10:00:00"))
                   .wrong(moment("2024-03-10 10:00:01"), moment("2024-03-15 10:00:01"))
                   .right(moment("2024-03-10 10:05:00"))
                   .right(moment("2024-03-10 20:00:00"))
                   .right(moment("2024-03-11 08:00:00"))
                   .wakes
            << "2024-03-01..2024-03-11, 2024-03-15";
        QTest::newRow("set five days ahead over midnight, then put right")
            << "" << 0 << roomy
            << Schedule()
                   .days({2024, 3, 1}, {2024, 3, 9}, QTime(8, 0), 100)
                   .right(moment("2024-03-10 08:00:00"))
                   .wrong(moment("2024-03-10 20:00:00"), moment("2024-03-15 20:00:00"))
                   .wrong(moment("2024-03-11 00:00:01"), moment("2024-03-16 00:00:01"))
                   .right(moment("2024-03-11 08:00:00"))
                   .right(moment("2024-03-12 08:00:00"))
                   .wakes
            << "2024-03-01..2024-03-12, 2024-03-15..2024-03-16";
        // One line at a clock past the year 9999 (a file name and a record
        // date of five digits): the record must still be read at the next
        // start, so the lines of a week set back stay at the next midnight.
        QTest::newRow("set a week back, one line past the year 9999, a power cut, a midnight")
            << "" << 0 << roomy
            << Schedule()
                   .days({2024, 3, 1}, {2024, 3, 9}, QTime(8, 0), 10)
                   .right(moment("2024-03-10 08:00:00"))
                   .wrong(moment("2024-03-10 10:00:00"), moment("2024-03-03 10:00:00"))
                   .wrong(moment("2024-03-10 10:00:01"), QDateTime(QDate(10000, 1, 1), QTime(10, 0, 1)))
                   .right(moment("2024-03-10 10:05:00"))
                   .powerCycle()
                   .right(moment("2024-03-11 08:00:00"))
                   .right(moment("2024-03-11 23:59:59"))
                   .right(moment("2024-03-12 00:00:01"))
                   .wakes
            << "2024-03-01..2024-03-12";
        QTest::newRow("set a week back, then put right")
            << "" << 0 << roomy
            << Schedule()
                   .days({2024, 3, 1}, {2024, 3, 9}, QTime(8, 0), 100)
                   .right(moment("2024-03-10 08:00:00"))
                   .wrong(moment("2024-03-10 10:00:00"), moment("2024-03-03 10:00:00"))
                   .wrong(moment("2024-03-10 10:00:01"), moment("2024-03-03 10:00:01"))
                   .right(moment("2024-03-10 10:05:00"))
                   .right(moment("2024-03-10 20:00:00"))
                   .right(moment("2024-03-11 08:00:00"))
                   .right(moment("2024-03-12 08:00:00"))
                   .wakes
            << "2024-03-01..2024-03-12";

        // Fourteen days logged, then the unit off for 20 days. The share
        // (85,000 bytes) holds ten of the old files: at the start the four
        // oldest go; the date changes remove none of the rest.
        QTest::newRow("a unit off for 20 days")
            << "2024-02-01..2024-02-14" << 100 << qint64(1700000)
            << Schedule()
                   .right(moment("2024-03-06 08:00:00"))
                   .right(moment("2024-03-06 20:00:00"))
                   .right(moment("2024-03-07 08:00:00"))
                   .right(moment("2024-03-08 08:00:00"))
                   .wakes
            << "2024-02-05..2024-02-14, 2024-03-06..2024-03-08";
    }
    void daysTheUnitRanStayWhateverTheClock()
    {
        QFETCH(QString, before);
        QFETCH(int, linesADay);
        QFETCH(qint64, fileSystem);
        QFETCH(QList<ClockedWake>, wakes);
        QFETCH(QString, left);
        QMap<QDate, int> written; // lines by real day
        const QString listedPrefix = "listed long ago: ";
        const bool listed = before.startsWith(listedPrefix);
        for (const QDate &day : datesOf(before.mid(listed ? listedPrefix.size() : 0))) {
            QVERIFY(writeMarkedDayFile(day, linesADay));
            written[day] = linesADay;
        }
        if (listed)
            QVERIFY(listedLongAgo());
        const FileSystemOfBytes size(fileSystem);
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        auto logger = std::make_unique<locodata_update_thread>();
        for (const ClockedWake &wake : wakes) {
            const QString step = wake.real.toString(Qt::ISODate) + " clock " + wake.clock.toString(Qt::ISODate);
            // The steady clock runs with the real time.
            platform::setFixedSteadyMs(wake.real.toMSecsSinceEpoch());
            if (wake.powerUp != PowerUp::None) {
                if (wake.powerUp == PowerUp::Stopped) {
                    logger->start();
                    logger->stop();
                    QVERIFY(logger->wait(testsupport::scaledMs(5000)));
                }
                logger.reset();
                if (wake.powerUp == PowerUp::RecordCut) {
                    const QByteArray bytes = testsupport::RelocatedTree::read(record);
                    QVERIFY2(!bytes.isEmpty(), qPrintable(step + ": no record to cut"));
                    // Within the first line of its save: no slot whole.
                    QVERIFY(testsupport::RelocatedTree::write(record, bytes.left(bytes.indexOf("\nsave ") + 8)));
                }
                if (wake.powerUp == PowerUp::RecordLost)
                    QVERIFY(QFile::remove(record) || !QFile::exists(record));
                logger = std::make_unique<locodata_update_thread>();
            }
            busImage().Loco_parameter.word[0] = realDayMark(wake.real.date());
            publishImage();
            platform::setFixedNow(wake.clock);
            const qsizetype linesBefore = lines(dayFile(wake.clock.date())).size();
            logger->write_loco_data();
            // A clock past what a line's 32-bit time carries writes no line
            // (its date would name a file of a five-digit year).
            const bool carried = wake.clock.toSecsSinceEpoch() <= qint64(std::numeric_limits<quint32>::max());
            QVERIFY2(lines(dayFile(wake.clock.date())).size() == linesBefore + (carried ? 1 : 0), qPrintable(step));
            if (carried)
                ++written[wake.real.date()];

            // The last four days the unit ran, up to this one.
            const QMap<QDate, int> leftLines = linesByRealDay();
            const QList<QDate> ran = written.keys();
            for (const QDate &day : ran.mid(qMax(0, int(ran.size()) - locodata_update_thread::kKeptDays)))
                QVERIFY2(leftLines.value(day) == written.value(day),
                         qPrintable(step + QString(": %1 of %2 lines of ").arg(leftLines.value(day)).arg(written.value(day))
                                    + day.toString(Qt::ISODate) + " left; day files: " + datesText(dayFileDates())));
        }
        QVERIFY2(dayFileDates() == datesOf(left), qPrintable("day files left: " + datesText(dayFileDates())));
    }

    // Through the midnights of one run the date change removes what the
    // window names: at the first line of 11 March the file last written on
    // 7 March goes (72 hours of running and more ago), that of 8 March
    // stays. A unit switched off every night but the last has run less
    // since 7 March: that file stays too. Files the record listed long ago
    // without knowing their time go by their names.
    void theDateChangeSparesWhatTheUnitWroteInItsLast72Hours_data()
    {
        QTest::addColumn<QList<ClockedWake>>("wakes");
        QTest::addColumn<QString>("left");
        Schedule through;
        for (QDate d(2024, 3, 7); d <= QDate(2024, 3, 10); d = d.addDays(1))
            through.right(QDateTime(d, QTime(8, 0))).right(QDateTime(d, QTime(23, 59, 59)));
        through.right(moment("2024-03-11 00:00:01"));
        QTest::newRow("running through every midnight") << through.wakes << "2024-03-08..2024-03-11";
        Schedule nights;
        for (QDate d(2024, 3, 7); d <= QDate(2024, 3, 9); d = d.addDays(1))
            nights.right(QDateTime(d, QTime(8, 0))).right(QDateTime(d, QTime(20, 0))).powerCycle();
        nights.right(moment("2024-03-10 08:00:00")).right(moment("2024-03-10 23:59:59"));
        nights.right(moment("2024-03-11 00:00:01"));
        QTest::newRow("switched off every night but the last") << nights.wakes << "2024-03-07..2024-03-11";
    }
    void theDateChangeSparesWhatTheUnitWroteInItsLast72Hours()
    {
        QFETCH(QList<ClockedWake>, wakes);
        QFETCH(QString, left);
        for (const QDate &day : datesOf("2024-03-01..2024-03-06"))
            QVERIFY(touch(dayFile(day)));
        QVERIFY(listedLongAgo());
        auto logger = std::make_unique<locodata_update_thread>();
        for (const ClockedWake &wake : wakes) {
            platform::setFixedSteadyMs(wake.real.toMSecsSinceEpoch());
            if (wake.powerUp != PowerUp::None)
                logger = std::make_unique<locodata_update_thread>();
            platform::setFixedNow(wake.clock);
            logger->write_loco_data();
        }
        QVERIFY2(dayFileDates() == datesOf(left), qPrintable("left: " + datesText(dayFileDates())));
    }

    // Runs cut short by a power cut (no stop), one after the other: each
    // counts as later than every run before it, however short (the record
    // holds its number from its first wake-up on), and on the running clock
    // but for what it ran since the record's last save, at most 15 s in
    // its first minute and kSaveIntervalMs after it (and one wake-up more,
    // as a save comes at a wake-up), whether the unit logs or not.
    void everyRunCountsOnTheRunningClock_data()
    {
        QTest::addColumn<int>("runMs");
        QTest::addColumn<bool>("logging");
        QTest::newRow("runs of 50 s") << 50000 << true;
        QTest::newRow("runs of 50 s, no cab chosen") << 50000 << false;
        QTest::newRow("runs of 5 s") << 5000 << true;
        QTest::newRow("runs of 14 s") << 14000 << true;
        QTest::newRow("runs of 150 s") << 150000 << true;
        QTest::newRow("runs of 10 minutes") << 600000 << true;
    }
    void everyRunCountsOnTheRunningClock()
    {
        QFETCH(int, runMs);
        QFETCH(bool, logging);
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        DDU_Select = logging ? 3 : 0;
        const qint64 allowedLossMs = (runMs < locodata_update_thread::kFirstSavesMs
                                          ? locodata_update_thread::kFirstMinuteSaveMs
                                          : locodata_update_thread::kSaveIntervalMs)
            + locodata_update_thread::kWakeMs;
        const QDateTime start = moment("2026-12-14 08:00:00");
        qint64 steady = 0;
        qint64 running = 0;
        for (int run = 0; run < 30; ++run) {
            auto logger = std::make_unique<locodata_update_thread>();
            for (int ms = 0; ms <= runMs; ms += locodata_update_thread::kWakeMs) {
                platform::setFixedSteadyMs(steady + ms);
                platform::setFixedNow(start.addMSecs(steady + ms));
                logger->write_loco_data();
            }
            logger.reset(); // a power cut
            steady += runMs + 3600000;
            const std::optional<DayLogWriteOrder> order =
                WriteOrderFile(record).load();
            QVERIFY2(order.has_value(), qPrintable(QString("no record after run %1").arg(run)));
            QCOMPARE(order->run(), qint64(run + 1));
            const qint64 counted = order->savedRunningMs() - running;
            QVERIFY2(counted >= runMs - allowedLossMs && counted <= runMs,
                     qPrintable(QString("run %1 of %2 ms counted %3 ms").arg(run).arg(runMs).arg(counted)));
            running = order->savedRunningMs();
        }
    }

    // A clock that flips between two dates at every line costs no save of
    // the record a line: past a run's first minute it is saved at most once
    // every kSaveIntervalMs of steady time, and once more at the stop, and
    // then knows both files. The older program's record of clock sets goes at the
    // first wake-up.
    void theRecordIsSavedAtAPaceWhileTheClockFlips()
    {
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        const QString oldRecord = platform::unitfiles::faultFile(platform::unitfiles::kOldDayLogClockSets);
        QVERIFY(testsupport::RelocatedTree::write(oldRecord, "day-log clock sets 1\n"));
        const QDateTime start = moment("2026-12-14 10:00:00");
        const QDate other(2025, 3, 1);
        platform::setFixedSteadyMs(0);
        locodata_update_thread logger;
        QList<qint64> saves; // steady times
        QByteArray saved;
        const int wakes = 700; // over ten minutes
        for (int wake = 0; wake < wakes; ++wake) {
            const qint64 steady = qint64(wake) * locodata_update_thread::kWakeMs;
            const QDateTime real = start.addMSecs(steady);
            platform::setFixedSteadyMs(steady);
            platform::setFixedNow(wake % 2 ? QDateTime(other, real.time()) : real);
            logger.write_loco_data();
            const QByteArray now = testsupport::RelocatedTree::read(record);
            if (now != saved)
                saves << steady;
            saved = now;
        }
        QVERIFY(!QFile::exists(oldRecord));
        const auto savesText = [&] {
            QStringList texts;
            for (const qint64 at : saves)
                texts << QString::number(at);
            return texts.join(", ");
        };
        // At the first wake-up, then no more in the first minute than the
        // allowance a run starts with (the second file, new to the record,
        // and the quarters of the minute).
        QVERIFY2(!saves.isEmpty() && saves.first() == 0, qPrintable(savesText()));
        const qint64 inFirstMinute = std::count_if(saves.begin(), saves.end(), [](qint64 at) {
            return at < locodata_update_thread::kFirstSavesMs;
        });
        QVERIFY2(inFirstMinute <= 1 + SaveAllowance::kStartSaves, qPrintable(savesText()));
        for (qsizetype i = 1; i < saves.size(); ++i)
            if (saves[i - 1] >= locodata_update_thread::kFirstSavesMs)
                QVERIFY2(saves[i] - saves[i - 1] >= locodata_update_thread::kSaveIntervalMs, qPrintable(savesText()));

        logger.start();
        logger.stop();
        QVERIFY(logger.wait(testsupport::scaledMs(5000)));
        const QByteArray atStop = testsupport::RelocatedTree::read(record);
        QVERIFY(atStop != saved);
        const std::optional<DayLogWriteOrder> order = WriteOrderFile(record).load();
        QVERIFY(order.has_value());
        QVERIFY(order->knows(start.date()) && order->knows(other));
        QCOMPARE(order->size(), 2);
    }

    // The card is spared: over a day of 16 hours of running, powered but
    // logging nothing or logging a line every 9 s, the record is saved
    // (each a synced write) at most 300 times and with at most 2 MB,
    // also at its largest (a thousand day files held, each of two parts).
    // The first save makes the file whole at its full size (the record
    // before was of the older form); each after it writes one slot in
    // place, under a number of its own.
    void theRecordIsSavedWithinItsBudgetOverADay_data()
    {
        QTest::addColumn<bool>("logging");
        QTest::addColumn<int>("held"); // day files held at the start, listed by the record
        QTest::newRow("powered, logging nothing") << false << 0;
        QTest::newRow("logging") << true << 0;
        QTest::newRow("logging, the record at its largest") << true << DayLogWriteOrder::kMaxFiles;
    }
    void theRecordIsSavedWithinItsBudgetOverADay()
    {
        QFETCH(bool, logging);
        QFETCH(int, held);
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        if (held > 0) {
            QByteArray bytes = "day-log write order 2\nrunning 999999999999\nrun 99999\ncomplete 1\n";
            for (int n = 0; n < held; ++n) {
                const QDate day = QDate(2000, 1, 1).addDays(n);
                QVERIFY(testsupport::RelocatedTree::write(dayFile(day), numberedLines(quint32(n) * 2, 2)));
                bytes += day.toString(Qt::ISODate).toLatin1() + " 999999999999 158 99999 79/99998/999999999998\n";
            }
            QVERIFY(testsupport::RelocatedTree::write(record, bytes));
            QVERIFY(DayLogWriteOrder::fromBytes(bytes).has_value());
        }
        const FileSystemOfBytes size(4000000000LL);
        DDU_Select = logging ? 3 : 0;
        const QDateTime start = moment("2026-12-14 06:00:00");
        // The file's number and size, and the save line of each slot.
        struct Saved {
            qint64 inode = -1;
            qint64 size = 0;
            QList<QByteArray> saveLines{{}, {}};
            bool operator!=(const Saved &other) const
            {
                return inode != other.inode || size != other.size || saveLines != other.saveLines;
            }
        };
        const auto savedNow = [&] {
            Saved now;
            QFile file(record);
            if (!file.open(QIODevice::ReadOnly))
                return now;
            struct stat status {};
            if (::fstat(file.handle(), &status) != 0)
                return now;
            now.inode = qint64(status.st_ino);
            now.size = qint64(status.st_size);
            for (int slot = 0; slot < 2; ++slot) {
                if (!file.seek(slot * WriteOrderFile::kSlotBytes))
                    return now;
                const QList<QByteArray> lines = file.read(128).split('\n');
                now.saveLines[slot] = lines.value(1);
            }
            return now;
        };
        int saves = 0;
        qint64 bytes = 0;
        Saved last = savedNow();
        const auto count = [&] {
            const Saved now = savedNow();
            if (now != last && now.inode >= 0) {
                ++saves;
                if (now.inode != last.inode) {
                    bytes += now.size;
                } else {
                    // "save <number> <bytes> <checksum>", the record after it.
                    const int slot = now.saveLines[0] != last.saveLines[0] ? 0 : 1;
                    bytes += now.saveLines[slot].split(' ').value(2).toLongLong() + 128;
                }
            }
            last = now;
        };
        locodata_update_thread logger;
        const qint64 day = SaveAllowance::kDayMs;
        for (qint64 ms = 0; ms <= day; ms += 9000) {
            platform::setFixedSteadyMs(ms);
            platform::setFixedNow(start.addMSecs(ms));
            logger.write_loco_data();
            count();
        }
        logger.start();
        logger.stop();
        QVERIFY(logger.wait(testsupport::scaledMs(5000)));
        count();
        QVERIFY2(saves <= 300 && bytes <= 2000000, qPrintable(QString("%1 saves, %2 bytes").arg(saves).arg(bytes)));
        // And yet the record follows the day: saved at least every hour.
        QVERIFY2(saves >= 16, qPrintable(QString("%1 saves").arg(saves)));
        const std::optional<DayLogWriteOrder> order = WriteOrderFile(record).load();
        QVERIFY(order.has_value());
        QVERIFY(!logging || order->knows(start.date()));
    }

    // A day file removed during a run (the event records' deletion takes
    // the day files) leaves the record at its next save, whether or not
    // the logger lists the folder meanwhile (here it logs nothing).
    void theRecordDropsTheEntriesOfFilesGone()
    {
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        QVERIFY(writeDayFile(QDate(2026, 12, 10), 790));
        QVERIFY(writeDayFile(QDate(2026, 12, 11), 790));
        QVERIFY(testsupport::RelocatedTree::write(record, "day-log write order 1\nrunning 6000\n"
                                                          "2026-12-11 5000 790\n2026-12-10 4000 790\n"));
        DDU_Select = 0;
        platform::setFixedNow(moment("2026-12-14 08:00:00"));
        platform::setFixedSteadyMs(0);
        locodata_update_thread logger;
        logger.write_loco_data();
        QCOMPARE(WriteOrderFile(record).load()->size(), 2);
        QVERIFY(QFile::remove(dayFile(QDate(2026, 12, 10))));
        platform::setFixedSteadyMs(locodata_update_thread::kFirstMinuteSaveMs);
        logger.write_loco_data();
        const std::optional<DayLogWriteOrder> order = WriteOrderFile(record).load();
        QVERIFY(order.has_value());
        QCOMPARE(order->savedRunningMs(), 6000 + locodata_update_thread::kFirstMinuteSaveMs);
        QCOMPARE(order->days(), std::vector<QDate>{QDate(2026, 12, 11)});
    }

    // The record is read whole or not at all: anything but exactly its form
    // is no record, and what is read is written back the same.
    void aWriteOrderRecordIsReadWholeOrNotAtAll_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        const QByteArray header = "day-log write order 1\n";
        const QByteArray running = "running 90000\n";
        QByteArray most;
        for (int n = 0; n < DayLogWriteOrder::kMaxFiles; ++n)
            most += QDate(2026, 12, 14).addDays(-n).toString(Qt::ISODate).toLatin1() + " 90000 999999999999999\n";
        QTest::newRow("files") << header + running + "2026-12-14 89000 4000\n2026-12-01 -40000 79\n" << true;
        QTest::newRow("no file") << header + running << true;
        QTest::newRow("a first save") << header + "running 0\n2026-12-14 0 79\n" << true;
        QTest::newRow("as many files as it holds, at their longest") << header + "running 999999999999999\n" + most
                                                                      << true;
        QByteArray mostUnknown;
        for (int n = 0; n < DayLogWriteOrder::kMaxFiles; ++n)
            mostUnknown += QDate(2026, 12, 14).addDays(-n).toString(Qt::ISODate).toLatin1()
                + " -999999999999999 999999999999999\n";
        QTest::newRow("as many files of unknown time as it holds, at their longest")
            << header + "running 999999999999999\ncomplete 1\n" + mostUnknown << true;
        QTest::newRow("one file more") << header + running + most + "2020-01-01 1 1\n" << false;
        QTest::newRow("not every file listed, under the cap")
            << header + running + "complete 0\n2026-12-14 89000 4000\n" << true;
        QTest::newRow("every file listed, at the cap") << header + running + "complete 1\n" + most << true;
        QTest::newRow("a completeness the count tells") << header + running + "complete 1\n" << false;
        QTest::newRow("a completeness of another form") << header + running + "complete yes\n" << false;
        QTest::newRow("a completeness after the files")
            << header + running + "2026-12-14 89000 4000\ncomplete 0\n" << false;
        QTest::newRow("one file more, every file listed")
            << header + running + "complete 1\n" + most + "2020-01-01 1 1\n" << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("another form") << "day-log write order 2\n" + running << false;
        QTest::newRow("the old record of clock sets") << QByteArray("day-log clock sets 1\n") << false;
        QTest::newRow("no running time") << header << false;
        QTest::newRow("cut in a line") << header + running + "2026-12-14 890" << false;
        QTest::newRow("no last line feed") << header + running + "2026-12-14 89000 4000" << false;
        QTest::newRow("a date that is none") << header + running + "2026-02-30 89000 4000\n" << false;
        QTest::newRow("a date spelled otherwise") << header + running + "2026-2-3 89000 4000\n" << false;
        QTest::newRow("a file twice") << header + running + "2026-12-14 89000 4000\n2026-12-14 - 4000\n" << false;
        QTest::newRow("written after the save") << header + running + "2026-12-14 90001 4000\n" << false;
        QTest::newRow("first listed after the save") << header + running + "2026-12-14 -90001 4000\n" << false;
        QTest::newRow("first listed, a leading zero") << header + running + "2026-12-14 -090000 4000\n" << false;
        QTest::newRow("first listed, sixteen digits")
            << header + running + "2026-12-14 -1000000000000000 4000\n" << false;
        QTest::newRow("unknown twice") << header + running + "2026-12-14 --1 4000\n" << false;
        QTest::newRow("a leading zero") << header + running + "2026-12-14 089000 4000\n" << false;
        QTest::newRow("a sign") << header + running + "2026-12-14 89000 -4000\n" << false;
        QTest::newRow("sixteen digits") << header + "running 1000000000000000\n" << false;
        QTest::newRow("a missing size") << header + running + "2026-12-14 89000\n" << false;
        QTest::newRow("a carriage return") << header + running + "2026-12-14 89000 4000\r\n" << false;
        QTest::newRow("an empty line") << header + running + "\n2026-12-14 89000 4000\n" << false;
        QTest::newRow("two spaces") << header + running + "2026-12-14  89000 4000\n" << false;
        QTest::newRow("over its bound") << header + running + QByteArray(DayLogWriteOrder::kMaxBytes, ' ') + "\n"
                                        << false;

        // The form written now: the run, and the parts of each file.
        const QByteArray header2 = "day-log write order 2\n" + running + "run 7\n";
        const QByteArray unknownFile = "2026-12-01 -40000 79\n";
        const auto withParts = [&](const QByteArray &parts) {
            return header2 + "2026-12-14 89000 4000 7" + parts + "\n" + unknownFile;
        };
        QTest::newRow("new: parts") << withParts(" 79/- 1580/5/80000 3000/7/80000") << true;
        QTest::newRow("new: one part a file") << withParts("") << true;
        QTest::newRow("new: no file") << header2 << true;
        QTest::newRow("new: every file listed, at the cap")
            << header2 + "complete 1\n" + QByteArray(most).replace(" 999999999999999\n", " 999999999999999 7\n") << true;
        QByteArray mostParts;
        for (int n = 1; n < DayLogWriteOrder::kMaxPartsPerFile; ++n)
            mostParts += " " + QByteArray::number(n * 79) + "/7/" + QByteArray::number(80000 + n);
        QTest::newRow("new: as many parts as a file holds") << withParts(mostParts) << true;
        QTest::newRow("new: a part more") << withParts(mostParts + " 3950/7/89000") << false;
        // Every count at its longest, every file and part the record holds.
        const QByteArray largest = "999999999999999";
        QByteArray longest = "day-log write order 2\nrunning " + largest + "\nrun " + largest + "\ncomplete 1\n";
        for (int n = 0, parts = 0; n < DayLogWriteOrder::kMaxFiles; ++n) {
            longest += QDate(2026, 12, 14).addDays(-n).toString(Qt::ISODate).toLatin1() + " " + largest + " " + largest
                + " " + largest;
            for (int p = 1; p < DayLogWriteOrder::kMaxPartsPerFile && parts < DayLogWriteOrder::kMaxExtraParts; ++p, ++parts)
                longest += " " + QByteArray::number(100000000000000LL + p) + "/" + largest + "/" + largest;
            longest += "\n";
        }
        QTest::newRow("new: at its longest") << longest << true;
        const QByteArray lastEntry = QDate(2026, 12, 14).addDays(1 - DayLogWriteOrder::kMaxFiles).toString(Qt::ISODate).toLatin1()
            + " " + largest + " " + largest + " " + largest;
        QTest::newRow("new: a part more than the record holds")
            << QByteArray(longest).replace(lastEntry + "\n", lastEntry + " 1/0/0\n") << false;
        QTest::newRow("new: no run") << "day-log write order 2\n" + running + unknownFile << false;
        QTest::newRow("new: an entry without its run") << header2 + "2026-12-14 89000 4000\n" << false;
        QTest::newRow("new: a run after the record's") << header2 + "2026-12-14 89000 4000 8\n" << false;
        QTest::newRow("new: unknown time with a run") << header2 + "2026-12-01 -40000 79 7\n" << false;
        QTest::newRow("new: not known after the head") << withParts(" 79/5/100 158/-") << false;
        QTest::newRow("new: ends not ascending") << withParts(" 158/5/100 79/5/200") << false;
        QTest::newRow("new: a part to the file's end") << withParts(" 4000/5/100") << false;
        QTest::newRow("new: a part at its head") << withParts(" 0/5/100") << false;
        QTest::newRow("new: a part newer than the next") << withParts(" 79/6/100 158/5/200") << false;
        QTest::newRow("new: a part newer than the last line") << withParts(" 79/7/89001") << false;
        QTest::newRow("new: a part of a run after the record's") << withParts(" 79/8/100") << false;
        QTest::newRow("new: a part after the save") << withParts(" 79/6/90001") << false;
        QTest::newRow("new: a part of another spelling") << withParts(" 79/5") << false;
        QTest::newRow("new: a part with a leading zero") << withParts(" 079/5/100") << false;
        QTest::newRow("first form with a run") << header + running + "2026-12-14 89000 4000 7\n" << false;
        QTest::newRow("first form with a run line") << header + running + "run 7\n" << false;
    }
    void aWriteOrderRecordIsReadWholeOrNotAtAll()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        const std::optional<DayLogWriteOrder> record = DayLogWriteOrder::fromBytes(bytes);
        QCOMPARE(record.has_value(), read);
        if (!record)
            return;
        const QByteArray written = record->toBytes(record->savedRunningMs());
        if (bytes.startsWith("day-log write order 2\n")) {
            QCOMPARE(written, bytes);
            return;
        }
        // A record of the first form (a unit updated in the field) is
        // written in the new form, all it knows of run 0.
        const std::optional<DayLogWriteOrder> again = DayLogWriteOrder::fromBytes(written);
        QVERIFY2(again.has_value(), written.constData());
        QVERIFY(written.startsWith("day-log write order 2\n"));
        QCOMPARE(again->run(), qint64(0));
        QCOMPARE(again->savedRunningMs(), record->savedRunningMs());
        QCOMPARE(again->listsEveryHeldFile(), record->listsEveryHeldFile());
        QCOMPARE(again->days(), record->days());
        for (const QDate &day : record->days()) {
            QCOMPARE(again->lastWrittenMs(day), record->lastWrittenMs(day));
            QCOMPARE(again->firstListedMs(day), record->firstListedMs(day));
            QCOMPARE(again->partsOf(day, 1000).size(), size_t(1));
        }
    }

    // Each file keeps where the lines of each stretch the unit wrote to it
    // begin and when they were written: a write to another file, or a new
    // run, begins a part; a cut takes the parts at the head; lines found
    // after the save at the next start are a part stamped as the save; a
    // file holds at most kMaxPartsPerFile parts.
    void theRecordKeepsEachFilesParts()
    {
        const QDate a(2026, 12, 14);
        const QDate b(2026, 12, 15);
        const auto partsText = [](const std::vector<FilePart> &parts) {
            QStringList texts;
            for (const FilePart &part : parts)
                texts << QString::number(part.bytes) + "@"
                        + (part.newest ? QString("%1/%2").arg(part.newest->run).arg(part.newest->ms) : QString("-"));
            return texts.join(' ');
        };
        DayLogWriteOrder order;
        order.takeHeldFiles({{a, 790}}); // held, not known
        order.beginRun();
        QCOMPARE(order.run(), qint64(1));
        order.wrote(a, 869, 1000, 790);
        order.wrote(a, 948, 2000, 869);
        order.wrote(b, 79, 3000, 0);
        order.wrote(a, 1027, 4000, 948);
        QCOMPARE(partsText(order.partsOf(a, 1027)), QString("790@- 158@1/2000 79@1/4000"));
        QCOMPARE(partsText(order.partsOf(b, 79)), QString("79@1/3000"));
        order.cutTo(a, 158); // the head and the first run's first part
        QCOMPARE(partsText(order.partsOf(a, 158)), QString("79@1/2000 79@1/4000"));
        QCOMPARE(partsText(order.partsOf(a, 237)), QString("79@1/2000 158@1/4000")); // grown unlisted

        // Saved, then the file grown after the save: a part of its own,
        // stamped as the save, before the next run's lines.
        std::optional<DayLogWriteOrder> next = DayLogWriteOrder::fromBytes(order.toBytes(5000));
        QVERIFY(next.has_value());
        next->takeHeldFiles({{a, 316}, {b, 79}});
        next->beginRun();
        QCOMPARE(next->run(), qint64(2));
        next->wrote(b, 158, 5100, 79);
        QCOMPARE(partsText(next->partsOf(a, 316)), QString("79@1/2000 79@1/4000 158@1/5000"));
        QCOMPARE(partsText(next->partsOf(b, 158)), QString("79@1/3000 79@2/5100"));
        // Found smaller than saved: cut at its head before the save, the
        // lines left keep their stamps.
        std::optional<DayLogWriteOrder> cut = DayLogWriteOrder::fromBytes(order.toBytes(5000));
        QVERIFY(cut.has_value());
        cut->takeHeldFiles({{a, 79}, {b, 79}});
        QCOMPARE(partsText(cut->partsOf(a, 79)), QString("79@1/4000"));

        // A clock flipping between two dates every line: parts merge, the
        // newest kept.
        for (int n = 0; n < 40; ++n)
            next->wrote(n % 2 ? a : b, 1000 + n * 79, 6000 + n, -1);
        QCOMPARE(next->partsOf(a, 100000).size(), size_t(DayLogWriteOrder::kMaxPartsPerFile));
        QCOMPARE(next->partsOf(b, 100000).back().newest, std::optional<WriteStamp>(WriteStamp{2, 6038}));
        QVERIFY(DayLogWriteOrder::fromBytes(next->toBytes(7000)).has_value());

        // At the largest counts a record carries a span is still the
        // longest: parts of runs 1 to 15, then the last line and a new
        // part at the largest run. Of the pairs spanning two runs the
        // oldest merges (the older on a tie), not one reaching the largest.
        const QByteArray largest = "999999999999999";
        QByteArray longRuns = "day-log write order 2\nrunning " + largest + "\nrun " + largest + "\n2026-12-14 " + largest
            + " 1264 " + largest;
        QString expected;
        for (int n = 1; n < DayLogWriteOrder::kMaxPartsPerFile; ++n) {
            longRuns += " " + QByteArray::number(n * 79) + "/" + QByteArray::number(n) + "/0";
            expected += n == 2 ? QString() : QString("%1@%2/0 ").arg(n == 3 ? 158 : 79).arg(n);
        }
        std::optional<DayLogWriteOrder> atLargest = DayLogWriteOrder::fromBytes(longRuns + "\n");
        QVERIFY(atLargest.has_value());
        atLargest->takeHeldFiles({{a, 1264}});
        atLargest->beginRun();
        atLargest->wrote(a, 1343, DayLogWriteOrder::kMaxCount, 1264);
        const QString atTheLargest = "79@" + largest + "/" + largest;
        QCOMPARE(partsText(atLargest->partsOf(a, 1343)), expected + atTheLargest + " " + atTheLargest);
    }

    // What a file held before the record knew it is a head of unknown time,
    // ranked before every line known: past the parts of a file, or of the
    // record, it is merged last, so its lines never rank as a newer part's.
    // Files first written in a run with lines held before, then written in
    // turn, a part each write.
    void aHeadOfUnknownTimeStaysThroughMerges_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("rounds");
        QTest::newRow("past the parts of a file") << 2 << 3 * DayLogWriteOrder::kMaxPartsPerFile;
        // 15 parts beyond the head in each of 70 files: 1,050 beyond one a
        // file, no file past its own bound.
        QTest::newRow("past the parts of the record") << 70 << DayLogWriteOrder::kMaxPartsPerFile - 1;
    }
    void aHeadOfUnknownTimeStaysThroughMerges()
    {
        QFETCH(int, files);
        QFETCH(int, rounds);
        const qint64 headBytes = 790;
        const qint64 line = 79;
        DayLogWriteOrder order;
        order.takeHeldFiles({});
        order.beginRun();
        std::vector<qint64> sizes(size_t(files), headBytes);
        qint64 running = 1000;
        for (int round = 0; round < rounds; ++round)
            for (int f = 0; f < files; ++f, running += 1000) {
                sizes[size_t(f)] += line;
                order.wrote(QDate(2026, 12, 1).addDays(f), sizes[size_t(f)], running, sizes[size_t(f)] - line);
            }
        const std::optional<DayLogWriteOrder> saved = DayLogWriteOrder::fromBytes(order.toBytes(running));
        QVERIFY(saved.has_value());
        int extra = 0;
        for (int f = 0; f < files; ++f) {
            const QDate day = QDate(2026, 12, 1).addDays(f);
            const std::vector<FilePart> parts = saved->partsOf(day, sizes[size_t(f)]);
            QVERIFY(parts.size() >= 2 && parts.size() <= size_t(DayLogWriteOrder::kMaxPartsPerFile));
            QVERIFY2(!parts.front().newest && parts.front().bytes == headBytes,
                     qPrintable(day.toString(Qt::ISODate) + QString(": a head of %1 bytes, %2")
                                                                .arg(parts.front().bytes)
                                                                .arg(parts.front().newest ? "known" : "not known")));
            QCOMPARE(parts.back().newest, std::optional<WriteStamp>(WriteStamp{1, running - 1000 * (files - f)}));
            extra += int(parts.size()) - 1;
        }
        QVERIFY(extra <= DayLogWriteOrder::kMaxExtraParts);
    }

    // Where no file has a pair of known span left, the record's bound
    // merges a file's head, and a head of unknown time only after every
    // known one: a thousand files of two parts, half of them a head held
    // before the record knew the file and a part written after, written
    // first; the other half of two parts written after. One more part in
    // a file of unknown head merges a known head, however much older the
    // unknown heads' parts.
    void aHeadOfUnknownTimeMergesAfterEveryKnownHead()
    {
        const qint64 headBytes = 790;
        const qint64 line = 79;
        const int half = DayLogWriteOrder::kMaxExtraParts / 2;
        const QDate unknownHeads(2020, 1, 1);
        const QDate knownHeads(2023, 1, 1);
        DayLogWriteOrder order;
        order.takeHeldFiles({});
        order.beginRun();
        qint64 running = 0;
        for (int f = 0; f < half; ++f)
            order.wrote(unknownHeads.addDays(f), headBytes + line, running += 1000, headBytes);
        for (int pass = 1; pass <= 2; ++pass)
            for (int f = 0; f < half; ++f)
                order.wrote(knownHeads.addDays(f), pass * line, running += 1000, (pass - 1) * line);
        order.wrote(unknownHeads, headBytes + 2 * line, running += 1000, headBytes + line);
        for (int f = 0; f < half; ++f) {
            const QDate day = unknownHeads.addDays(f);
            const std::vector<FilePart> parts = order.partsOf(day, headBytes + (f == 0 ? 2 : 1) * line);
            QVERIFY2(!parts.front().newest && parts.front().bytes == headBytes,
                     qPrintable(day.toString(Qt::ISODate) + QString(": a head of %1 bytes, %2")
                                                                .arg(parts.front().bytes)
                                                                .arg(parts.front().newest ? "known" : "not known")));
        }
        QCOMPARE(order.partsOf(knownHeads, 2 * line).size(), size_t(1));
    }

    // A merge is chosen by the span of the pair's lines: the merged lines
    // rank as the newer's, after every line other files hold between the
    // two, so the pair that spans the least misranks the fewest. File A
    // holds lines of 1 and 3 s, C one of 10 h later; then A and B are
    // written in turn a second apart, a part of A each, until A passes its
    // parts. Merging A's 3 s line with the first line after C's would rank
    // it after C's: A's lines of 1 and 3 s must still go before C's. In
    // one run the running time tells the spans; where every write is a run
    // of its own and the running clock never moved, the runs do.
    void aMergeTakesThePairThatSpansTheLeast_data()
    {
        QTest::addColumn<bool>("aRunAWrite");
        QTest::newRow("by running time, in one run") << false;
        QTest::newRow("by runs, the running clock still") << true;
    }
    void aMergeTakesThePairThatSpansTheLeast()
    {
        QFETCH(bool, aRunAWrite);
        const qint64 line = 79;
        const QDate a(2026, 12, 14);
        const QDate b(2026, 12, 15);
        const QDate c(2026, 12, 16);
        DayLogWriteOrder order;
        order.takeHeldFiles({});
        order.beginRun();
        std::map<QDate, qint64> sizes;
        qint64 running = 0;
        // `steps` seconds of running, or as many runs with nothing written.
        const auto pass = [&](int steps) {
            if (!aRunAWrite) {
                running += qint64(steps) * 1000;
                return;
            }
            std::vector<DayLogWriteOrder::HeldFile> held;
            for (const auto &[day, bytes] : sizes)
                held.push_back({day, bytes});
            for (int n = 0; n < steps; ++n)
                QVERIFY(startNextRun(&order, running, held));
        };
        const auto write = [&](const QDate &day, int afterSteps) {
            pass(afterSteps);
            sizes[day] += line;
            order.wrote(day, sizes[day], running, sizes[day] - line);
        };
        write(a, 1);
        write(b, 1);
        write(a, 1);
        write(c, aRunAWrite ? 100 : 36000);
        for (int round = 0; round < 3 * DayLogWriteOrder::kMaxPartsPerFile; ++round) {
            write(a, 1);
            write(b, 1);
        }
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(order.partsOf(a, sizes[a]).size(), size_t(DayLogWriteOrder::kMaxPartsPerFile));
        // The lines of A that rank before C's, by the share's order.
        qint64 aBeforeC = 0;
        for (const DayFilePart &part : partsOldestFirst({{a, sizes[a]}, {b, sizes[b]}, {c, sizes[c]}}, order)) {
            if (part.day == c)
                break;
            aBeforeC += part.day == a ? part.bytes / line : 0;
        }
        QVERIFY2(aBeforeC >= 2, qPrintable(QString("%1 of A's lines of 1 and 3 s rank before C's line").arg(aBeforeC)));
    }

    // A run cut short leaves the writes since the record's last save out of
    // it; the next run finds them by the day files' sizes and counts them
    // as written at the running time saved; a file smaller than recorded
    // was cut, and keeps its time. Any other file the record does not list
    // is of unknown time: written before all it knows.
    void theNextRunFindsTheWritesSinceTheLastSave_data()
    {
        QTest::addColumn<QByteArray>("record"); // "" no record
        QTest::addColumn<int>("heldBytes");     // the size of the file of 14 December now
        QTest::addColumn<QString>("writtenAt"); // its running time then: a number or "unknown"
        const QByteArray header = "day-log write order 1\nrunning 90000\n2026-12-13 50000 79\n";
        QTest::newRow("as saved") << header + "2026-12-14 80000 158\n" << 158 << "80000";
        QTest::newRow("grown since the save") << header + "2026-12-14 80000 158\n" << 237 << "90000";
        QTest::newRow("shorter: cut before the save") << header + "2026-12-14 80000 158\n" << 79 << "80000";
        QTest::newRow("unknown then, grown since") << header + "2026-12-14 -60000 158\n" << 237 << "90000";
        QTest::newRow("unknown then and since") << header + "2026-12-14 -60000 158\n" << 158
                                                << "unknown since 60000";
        // A record saved before the first listings were kept: listed no
        // later than its save.
        QTest::newRow("unknown in a record without first listings") << header + "2026-12-14 - 158\n" << 158
                                                                     << "unknown since 90000";
        QTest::newRow("made after the save") << header << 79 << "90000";
        QTest::newRow("no record") << QByteArray() << 79 << "unknown since 0";
        QByteArray full = "day-log write order 1\nrunning 90000\n";
        for (int n = 0; n < DayLogWriteOrder::kMaxFiles; ++n)
            full += QDate(2020, 1, 1).addDays(n).toString(Qt::ISODate).toLatin1() + " 1000 79\n";
        QTest::newRow("not listed by a record at its cap") << full << 79 << "unknown since 90000";
    }
    void theNextRunFindsTheWritesSinceTheLastSave()
    {
        QFETCH(QByteArray, record);
        QFETCH(int, heldBytes);
        QFETCH(QString, writtenAt);
        DayLogWriteOrder order;
        if (!record.isEmpty()) {
            const std::optional<DayLogWriteOrder> read = DayLogWriteOrder::fromBytes(record);
            QVERIFY(read.has_value());
            order = *read;
        }
        const QDate today(2026, 12, 14);
        order.takeHeldFiles({{today, heldBytes}, {QDate(2026, 12, 12), 79}});
        const std::optional<qint64> at = order.lastWrittenMs(today);
        const std::optional<qint64> listed = order.firstListedMs(today);
        QCOMPARE(at ? QString::number(*at) : "unknown since " + (listed ? QString::number(*listed) : "-"), writtenAt);
        QVERIFY(!order.knows(QDate(2026, 12, 13))); // no longer held
        // What is taken is saved and read again as it is.
        const std::optional<DayLogWriteOrder> again = DayLogWriteOrder::fromBytes(order.toBytes(90000));
        QVERIFY(again.has_value());
        QCOMPARE(again->lastWrittenMs(today), at);
        QCOMPARE(again->firstListedMs(today), listed);
    }

    // The running clock counts on from the record read, and the record it
    // saves is one the next run reads, however long the unit has run: at
    // the largest running time a record carries the clock stops.
    void theRunningTimeSavedIsReadAgain_data()
    {
        QTest::addColumn<qint64>("savedMs");
        QTest::addColumn<qint64>("stepMs"); // steady time since the record was read
        QTest::addColumn<qint64>("runningMs");
        const qint64 largest = 999999999999999;
        QTest::newRow("a first start") << qint64(0) << qint64(1000) << qint64(1000);
        QTest::newRow("short of the largest") << largest - 10 << qint64(5) << largest - 5;
        QTest::newRow("to the largest") << largest - 10 << qint64(10) << largest;
        QTest::newRow("past the largest") << largest - 10 << qint64(3600000) << largest;
        QTest::newRow("from the largest") << largest << qint64(1) << largest;
    }
    void theRunningTimeSavedIsReadAgain()
    {
        QFETCH(qint64, savedMs);
        QFETCH(qint64, stepMs);
        QFETCH(qint64, runningMs);
        const std::optional<DayLogWriteOrder> read =
            DayLogWriteOrder::fromBytes("day-log write order 1\nrunning " + QByteArray::number(savedMs) + "\n");
        QVERIFY(read.has_value());
        DayLogWriteOrder order = *read;
        platform::setFixedSteadyMs(1000);
        RunningClock running;
        running.resumeFrom(order.savedRunningMs());
        platform::setFixedSteadyMs(1000 + stepMs);
        const qint64 now = running.nowMs();
        QCOMPARE(now, runningMs);
        const QDate day(2026, 12, 14);
        order.wrote(day, 79, now);
        const std::optional<DayLogWriteOrder> again = DayLogWriteOrder::fromBytes(order.toBytes(now));
        QVERIFY2(again.has_value(), order.toBytes(now).constData());
        QCOMPARE(again->savedRunningMs(), runningMs);
        QCOMPARE(again->lastWrittenMs(day), std::optional<qint64>(runningMs));
    }

    // The record holds at most one entry a day file and at most kMaxFiles:
    // a new file past them pushes out the one written longest ago, one of
    // unknown time first.
    void theRecordStaysWithinItsBound()
    {
        DayLogWriteOrder order;
        order.takeHeldFiles({{QDate(2019, 1, 1), 79}});
        const QDate first(2020, 1, 1);
        for (int n = 0; n < DayLogWriteOrder::kMaxFiles; ++n)
            order.wrote(first.addDays(n), 79, 1000 + n);
        QCOMPARE(order.size(), DayLogWriteOrder::kMaxFiles);
        QVERIFY(!order.knows(QDate(2019, 1, 1)));
        QVERIFY(order.knows(first));
        order.wrote(first.addDays(5), 158, 5000); // written again: no new entry
        order.wrote(first.addDays(-1), 79, 6000);
        QCOMPARE(order.size(), DayLogWriteOrder::kMaxFiles);
        QVERIFY(!order.knows(first));
        QVERIFY(order.knows(first.addDays(-1)) && order.knows(first.addDays(5)));
        const QByteArray bytes = order.toBytes(7000);
        QVERIFY(bytes.size() <= DayLogWriteOrder::kMaxBytes);
        QVERIFY(DayLogWriteOrder::fromBytes(bytes).has_value());

        // A run that finds more files held than the record lists keeps the
        // most recently written: those of unknown time go first (here the
        // record is at its cap, so the files it does not list are of
        // unknown time), the oldest named first.
        DayLogWriteOrder read = *DayLogWriteOrder::fromBytes(bytes);
        std::vector<DayLogWriteOrder::HeldFile> held;
        for (int n = -1; n < DayLogWriteOrder::kMaxFiles; ++n)
            held.push_back({first.addDays(n), n == 5 ? 158 : 79});
        held.push_back({QDate(2018, 1, 1), 79});
        held.push_back({QDate(2030, 1, 1), 79});
        read.takeHeldFiles(held);
        QCOMPARE(read.size(), DayLogWriteOrder::kMaxFiles);
        QVERIFY(!read.knows(first) && !read.knows(QDate(2018, 1, 1)) && !read.knows(QDate(2030, 1, 1)));
        QVERIFY(read.knows(first.addDays(-1)) && read.knows(first.addDays(5)) && read.knows(first.addDays(999)));
        QCOMPARE(read.lastWrittenMs(first.addDays(1)), std::optional<qint64>(1001));
        QCOMPARE(read.writtenBefore(first.addDays(1), first.addDays(2)), true);

        DayLogWriteOrder none;
        held.clear();
        for (int n = 0; n < DayLogWriteOrder::kMaxFiles + 2; ++n)
            held.push_back({first.addDays(n), 79});
        none.takeHeldFiles(held);
        QCOMPARE(none.size(), DayLogWriteOrder::kMaxFiles);
        // Of unknown time all: the two oldest named went.
        QVERIFY(none.toBytes(0).contains("\n2020-01-03 -0 79\n"));
        QVERIFY(!none.toBytes(0).contains("\n2020-01-02 "));
        QVERIFY(!none.toBytes(0).contains("\n2020-01-01 "));
    }

    // When the day files pass their share, those written longest ago go
    // first, whatever their names: first those the record does not know,
    // the oldest named first (those of the newest four named and today's
    // four days last, and only to make room for files the record knows),
    // then those it knows by when the unit last wrote to them. Today's file
    // never goes, even when written longest ago of all (the clock has just
    // been set to its date).
    void spaceBoundRemovesTheFilesWrittenLongestAgoFirst_data()
    {
        QTest::addColumn<qint64>("fileSystem"); // the share is 5 %; day files of 1,000 bytes
        QTest::addColumn<QString>("left");
        QTest::newRow("within the share") << qint64(180000)
                                          << "2025-06-01, 2026-11-01..2026-11-03, 2026-12-10..2026-12-11, 2026-12-14, "
                                             "2026-12-19..2026-12-20";
        QTest::newRow("those it does not know go first, the oldest named first")
            << qint64(140000) << "2025-06-01, 2026-11-03, 2026-12-10..2026-12-11, 2026-12-14, 2026-12-19..2026-12-20";
        QTest::newRow("then those the names keep, to make room for those it knows")
            << qint64(100000) << "2025-06-01, 2026-12-10, 2026-12-14, 2026-12-19..2026-12-20";
        QTest::newRow("then those written longest ago, whatever their names")
            << qint64(60000) << "2025-06-01, 2026-12-14, 2026-12-20";
        QTest::newRow("never today's, even written longest ago") << qint64(20000) << "2026-12-14";
    }
    void spaceBoundRemovesTheFilesWrittenLongestAgoFirst()
    {
        QFETCH(qint64, fileSystem);
        QFETCH(QString, left);
        for (const QDate &day : datesOf("2025-06-01, 2026-11-01..2026-11-03, 2026-12-10..2026-12-11, 2026-12-14, "
                                        "2026-12-19..2026-12-20"))
            QVERIFY(writeDayFile(day, 1000));
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        QVERIFY(testsupport::RelocatedTree::write(record, "day-log write order 1\nrunning 6000\n"
                                                          "2026-12-20 5000 1000\n2025-06-01 4000 1000\n"
                                                          "2026-12-10 3000 1000\n2026-12-19 1000 1000\n"
                                                          "2026-12-14 500 1000\n2026-11-01 - 1000\n"
                                                          "2026-11-02 - 1000\n2026-11-03 - 1000\n"
                                                          "2026-12-11 - 1000\n"));
        const FileSystemOfBytes size(fileSystem);
        DDU_Select = 0; // powered up, no line: only the share is checked
        platform::setFixedNow(moment("2026-12-14 08:00:00"));
        locodata_update_thread logger;
        logger.write_loco_data();
        QVERIFY2(dayFileDates() == datesOf(left), qPrintable("left: " + datesText(dayFileDates())));
    }

    // The file the logger appends to today never goes for space, also when
    // the record does not know it: here the clock, a day behind at power-up
    // (no cab chosen yet, so no line), names a day file the record lists of
    // unknown time, beside one it knows.
    void todaysFileNeverGoesThoughTheRecordDoesNotKnowIt()
    {
        QVERIFY(writeDayFile(QDate(2026, 12, 13), 1000));
        QVERIFY(writeDayFile(QDate(2026, 12, 14), 1000));
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        QVERIFY(testsupport::RelocatedTree::write(record, "day-log write order 1\nrunning 6000\n"
                                                          "2026-12-14 5000 1000\n2026-12-13 - 1000\n"));
        const FileSystemOfBytes size(20000); // a share of 1,000 bytes
        DDU_Select = 0;
        platform::setFixedNow(moment("2026-12-13 08:00:00"));
        locodata_update_thread logger;
        logger.write_loco_data();
        QVERIFY2(QFile::exists(dayFile(QDate(2026, 12, 13))), qPrintable("left: " + datesText(dayFileDates())));
    }

    // Without a record (a unit updated from a program without it, a lost
    // record) the files of today's four days stay by their names, as
    // without a record, and may pass the share: today's own lines, newer
    // than all of them, are then not cut to make room they would not make.
    // Today's file is cut only by what it holds over the share itself.
    void todaysLinesAreNotCutWhileOlderUnknownFilesStay_data()
    {
        QTest::addColumn<int>("select");  // 0: powered up, no line; 3: a line written
        QTest::addColumn<int>("heldLines"); // today's lines before the start
        QTest::addColumn<int>("keptLines"); // today's lines after the check
        // A share of 1,000 bytes: 12 lines of 79 bytes.
        QTest::newRow("no line yet") << 0 << 10 << 10;
        QTest::newRow("a line written") << 3 << 10 << 11;
        QTest::newRow("today's own lines over the share") << 0 << 40 << 11;
    }
    void todaysLinesAreNotCutWhileOlderUnknownFilesStay()
    {
        QFETCH(int, select);
        QFETCH(int, heldLines);
        QFETCH(int, keptLines);
        const QDate today(2024, 3, 13);
        for (int back = 1; back <= 3; ++back)
            QVERIFY(writeDayFile(today.addDays(-back), 1000));
        const QByteArray line = QByteArray("$") + QByteArray(76, '0') + "#\n";
        QVERIFY(testsupport::RelocatedTree::write(dayFile(today), line.repeated(heldLines)));
        const FileSystemOfBytes size(20000);
        DDU_Select = select;
        platform::setFixedNow(QDateTime(today, QTime(8, 0)));
        locodata_update_thread logger;
        logger.write_loco_data();
        QCOMPARE(dayFileDates().size(), 4);
        QCOMPARE(QFileInfo(dayFile(today)).size(), qint64(keptLines) * line.size());
    }

    // A save of the record cut short at any byte (a power cut): the next
    // start reads the record saved before it, and once the save is whole
    // the new one. So for the first save over a record of the older form
    // (saved whole by an older program; the save writes the second slot,
    // the file growing into it), and for the save after, written over the
    // older text in the first slot.
    void aSaveOfTheRecordCutAtAnyByteLeavesTheRecordBefore()
    {
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        const QByteArray older = "day-log write order 1\nrunning 6000\n2026-12-11 5000 790\n2026-12-10 4000 790\n";
        std::optional<DayLogWriteOrder> order = DayLogWriteOrder::fromBytes(older);
        QVERIFY(order.has_value());
        QVERIFY(testsupport::RelocatedTree::write(record, older));
        const auto runningRead = [&] {
            const std::optional<DayLogWriteOrder> read = WriteOrderFile(record).load();
            return read ? read->savedRunningMs() : qint64(-1);
        };
        qint64 runningBefore = 6000;
        for (const qint64 runningAfter : {qint64(7000), qint64(8000)}) {
            const QString where = QStringLiteral("the save of running %1: ").arg(runningAfter);
            const QByteArray before = testsupport::RelocatedTree::read(record);
            // The save, whole, on a copy: what it writes, and where.
            const QString copy = record + ".copy";
            QVERIFY(testsupport::RelocatedTree::write(copy, before));
            WriteOrderFile copied(copy);
            QVERIFY(copied.load().has_value());
            int error = 0;
            QVERIFY(copied.save(order->toBytes(runningAfter), &error));
            const QByteArray after = testsupport::RelocatedTree::read(copy);
            QVERIFY(QFile::remove(copy));
            QVERIFY(after.size() >= before.size());
            // The bytes the save changed: from the first that differs to
            // the last, the file grown with zeros up to the slot it writes.
            QByteArray padded = before;
            padded.append(after.size() - before.size(), '\0');
            qint64 first = 0;
            while (first < after.size() && padded[first] == after[first])
                ++first;
            qint64 end = after.size();
            while (end > first && padded[end - 1] == after[end - 1])
                --end;
            QVERIFY2(first < end, qPrintable(where + "nothing written"));
            for (qint64 cut = 0; cut <= end - first; ++cut) {
                // The file as the power cut leaves it: the save's bytes up
                // to the cut, the file grown as far as they reach.
                QByteArray torn = padded.left(std::max<qint64>(before.size(), first + cut));
                torn.replace(first, cut, after.mid(first, cut));
                QVERIFY(testsupport::RelocatedTree::write(record, torn));
                const qint64 read = runningRead();
                QVERIFY2(read == (cut < end - first ? runningBefore : runningAfter),
                         qPrintable(where + QStringLiteral("cut after %1 of %2 bytes: running %3 read")
                                                .arg(cut)
                                                .arg(end - first)
                                                .arg(read)));
            }
            runningBefore = runningAfter;
        }
    }

    // A replacement of the record cut short (a power cut or a kill between
    // its temporary file and the rename) leaves the temporary beside it;
    // the next run removes it, so what the record costs stays bounded.
    void aSaveOfTheRecordCutShortLeavesNothingBehind()
    {
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        const QString left = record + QStringLiteral(".0123abcd.tmp");
        QVERIFY(testsupport::RelocatedTree::write(left, "day-log write order 1\nrunning 6000\n2026-12"));
        platform::setFixedNow(moment("2026-12-14 08:00:00"));
        locodata_update_thread logger;
        logger.write_loco_data();
        QVERIFY(QFile::exists(record));
        QVERIFY(!QFile::exists(left));
    }

    // A clock that names a new date at every line makes the record reach
    // its cap. What it then pushes out, or leaves out at the next start,
    // keeps its true place: written before what the record still lists,
    // and, for the date change, written when it was. After every row the
    // lines of the last four days the unit really ran are all there.
    //  - In one run: the days before such a clock are pushed out, and a
    //    clock then set a day ahead to an hour earlier must not take the
    //    oldest of them, written 58 hours of running before; nor a clock
    //    put right take a file it named days back minutes before.
    //  - Across a power cut: files pushed out while the record was at its
    //    cap, once the date change has taken a file from it (so it lists
    //    fewer than its cap), must not be taken at the next start for
    //    files written after the last save, the most recent of all.
    void theRecordAtItsCapKeepsEveryFileInItsPlace_data()
    {
        QTest::addColumn<QList<ClockedWake>>("wakes");
        QTest::addColumn<QString>("pushedOut"); // files pushed out, never after a real day in the record
        const qint64 hour = 3600;
        const qint64 day = 24 * hour;
        // Distinct dates 11 days apart, each a set clock: no date change's
        // window holds another.
        const auto burst = [](Schedule &s, const QDateTime &real, const QDate &first, int count) {
            for (int i = 0; i < count; ++i)
                s.wrong(real.addSecs(i), QDateTime(first.addDays(qint64(i) * 11), real.addSecs(i).time()));
        };

        Schedule inARun;
        for (QDate d(2026, 12, 10); d <= QDate(2026, 12, 13); d = d.addDays(1))
            inARun.run(QDateTime(d, QTime(8, 0)), 5).run(QDateTime(d, QTime(23, 59, 55)), 5);
        inARun.run(moment("2026-12-14 08:00:00"), 5);
        burst(inARun, moment("2026-12-14 10:00:00"), QDate(2040, 1, 1), DayLogWriteOrder::kMaxFiles);
        inARun.run(moment("2026-12-14 10:20:00"), 5)
            .run(moment("2026-12-14 10:30:00"), 5, 1, day - hour)
            .run(moment("2026-12-14 10:40:00"), 5);
        QTest::newRow("a thousand dates, then a day ahead to an earlier hour") << inARun.wakes << "";
        // A file named five days back by a set, pushed out, is in the
        // window by both dates when the clock is put right.
        Schedule setBack;
        setBack.run(moment("2026-12-14 08:00:00"), 5).run(moment("2026-12-14 08:10:00"), 5, 1, -5 * day);
        burst(setBack, moment("2026-12-14 10:00:00"), QDate(2040, 1, 1), DayLogWriteOrder::kMaxFiles);
        setBack.run(moment("2026-12-14 10:20:00"), 5);
        // The start of the power cut's row below: left to the plain build
        // under a sanitizer.
        if (testsupport::kRunsRepeatRows)
            QTest::newRow("five days back, a thousand dates, then put right") << setBack.wakes << "";

        Schedule acrossACut;
        acrossACut.run(moment("2026-12-10 08:00:00"), 1);
        burst(acrossACut, moment("2026-12-10 08:01:00"), QDate(2030, 1, 1), 5);
        acrossACut.run(moment("2026-12-10 08:05:00"), 1);
        burst(acrossACut, moment("2026-12-10 09:00:00"), QDate(2031, 1, 1), DayLogWriteOrder::kMaxFiles - 7);
        acrossACut.run(moment("2026-12-10 23:59:59"), 1);
        for (QDate d(2026, 12, 11); d <= QDate(2026, 12, 13); d = d.addDays(1))
            acrossACut.run(QDateTime(d, QTime(8, 0)), 2).run(QDateTime(d, QTime(23, 59, 59)), 1);
        acrossACut.run(moment("2026-12-14 00:00:01"), 1)
            .run(moment("2026-12-14 00:01:30"), 1)
            .run(moment("2026-12-14 00:03:00"), 1)
            .powerCycle(PowerUp::Cut)
            .run(moment("2026-12-14 08:00:00"), 2);
        QStringList pushed;
        for (int i = 0; i < 3; ++i)
            pushed << QDate(2030, 1, 1).addDays(qint64(i) * 11).toString(Qt::ISODate);
        QTest::newRow("pushed out, then a file taken by the date change, then a power cut")
            << acrossACut.wakes << pushed.join(", ");
        // A file pushed out at the cap in one run stays unlisted in the
        // next: the entries the record kept were all written after it, so
        // while the oldest of them is recent, so is it.
        Schedule nextRun;
        nextRun.run(moment("2026-12-14 08:00:00"), 5).run(moment("2026-12-14 08:10:00"), 5, 1, -5 * day);
        burst(nextRun, moment("2026-12-14 10:00:00"), QDate(2040, 1, 1), DayLogWriteOrder::kMaxFiles);
        nextRun.run(moment("2026-12-14 10:20:00"), 5)
            .run(moment("2026-12-14 10:30:00"), 5, 1, day)
            .run(moment("2026-12-14 10:40:00"), 5)
            .powerCycle(PowerUp::Cut)
            .run(moment("2026-12-14 23:59:58"), 2)
            .run(moment("2026-12-15 00:00:00"), 2);
        QTest::newRow("five days back, a thousand dates, a power cut, then a real midnight") << nextRun.wakes << "";
    }
    void theRecordAtItsCapKeepsEveryFileInItsPlace()
    {
        QFETCH(QList<ClockedWake>, wakes);
        QFETCH(QString, pushedOut);
        const FileSystemOfBytes size(4000000000LL);
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        QMap<QDate, int> written; // lines by real day
        auto logger = std::make_unique<locodata_update_thread>();
        for (const ClockedWake &wake : wakes) {
            platform::setFixedSteadyMs(wake.real.toMSecsSinceEpoch());
            if (wake.powerUp != PowerUp::None)
                logger = std::make_unique<locodata_update_thread>();
            busImage().Loco_parameter.word[0] = realDayMark(wake.real.date());
            publishImage();
            platform::setFixedNow(wake.clock);
            logger->write_loco_data();
            ++written[wake.real.date()];
        }
        const QMap<QDate, int> leftLines = linesByRealDay();
        const QList<QDate> ran = written.keys();
        for (const QDate &day : ran.mid(qMax(0, int(ran.size()) - locodata_update_thread::kKeptDays)))
            QVERIFY2(leftLines.value(day) == written.value(day),
                     qPrintable(QString("%1 of %2 lines of ").arg(leftLines.value(day)).arg(written.value(day))
                                + day.toString(Qt::ISODate) + " left"));
        if (pushedOut.isEmpty())
            return;
        // The record as the run's first line saved it.
        const std::optional<DayLogWriteOrder> order =
            WriteOrderFile(record).load();
        QVERIFY(order.has_value());
        for (const QDate &file : datesOf(pushedOut))
            for (const QDate &day : ran.mid(qMax(0, int(ran.size()) - locodata_update_thread::kKeptDays)))
                QVERIFY2(!order->knows(file) || order->writtenBefore(file, day),
                         qPrintable(file.toString(Qt::ISODate) + ", pushed out, taken for written after "
                                    + day.toString(Qt::ISODate)));
    }

    void noCleanUpWhileTheClockIsNotSet()
    {
        QVERIFY(touch(dayFile(QDate(2017, 12, 1))));
        platform::setFixedNow(at(platform::kLastUnsetClockSecs));
        locodata_update_thread logger;
        logger.write_loco_data();
        QVERIFY(QFile::exists(dayFile(QDate(2017, 12, 1))));
    }

    // At the run's first wake-up with a set clock (here with no cab chosen,
    // as when the unit is powered up for an export), day files over their
    // share of the file system go until they fit, the oldest by the dates in
    // their names first; the newest four by those dates stay whatever the
    // share, those dated after the clock's date among them.
    void dayFilesOverTheirShareGoAtStart_data()
    {
        QTest::addColumn<QList<QDate>>("afterToday"); // 1000 bytes each, beside 1 to 10 March
        QTest::addColumn<qint64>("fileSystem");       // bytes; -1: cannot be asked
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QList<QDate>>("left");
        const QDateTime set(QDate(2024, 3, 13), QTime(8, 0));
        const auto march = [](int from, int to) {
            QList<QDate> days;
            for (int day = from; day <= to; ++day)
                days << QDate(2024, 3, day);
            return days;
        };
        const QList<QDate> later{{2099, 12, 1}, {2099, 12, 2}};
        // The share is 5 % of the file system: 200,000 bytes give 10,000.
        QTest::newRow("within the share") << QList<QDate>{} << qint64(1000000) << set << march(1, 10);
        QTest::newRow("at the share") << QList<QDate>{} << qint64(200000) << set << march(1, 10);
        QTest::newRow("over it: the oldest go") << QList<QDate>{} << qint64(140000) << set << march(4, 10);
        QTest::newRow("never the newest four") << QList<QDate>{} << qint64(20000) << set << march(7, 10);
        QTest::newRow("files dated after the clock's date count by their dates")
            << later << qint64(200000) << set << march(3, 10) + later;
        QTest::newRow("never the newest four by their dates") << later << qint64(20000) << set << march(9, 10) + later;
        QTest::newRow("file system size unknown") << later << qint64(-1) << set << march(1, 10) + later;
        QTest::newRow("clock not set")
            << later << qint64(20000) << at(platform::kLastUnsetClockSecs) << march(1, 10) + later;
    }
    void dayFilesOverTheirShareGoAtStart()
    {
        QFETCH(QList<QDate>, afterToday);
        QFETCH(qint64, fileSystem);
        QFETCH(QDateTime, start);
        QFETCH(QList<QDate>, left);
        for (int day = 1; day <= 10; ++day)
            QVERIFY(writeDayFile(QDate(2024, 3, day), 1000));
        for (const QDate &day : afterToday)
            QVERIFY(writeDayFile(day, 1000));
        const FileSystemOfBytes size(fileSystem);
        DDU_Select = 0;
        platform::setFixedNow(start);
        locodata_update_thread logger;
        logger.write_loco_data();
        QCOMPARE(dayFileDates(), left);
    }

    // During a run the day's own file grows; once the day files pass their
    // share, the oldest beyond the newest four go, only as many as needed,
    // within kShareCheckLines lines.
    void dayFilesOverTheirShareGoDuringARun()
    {
        for (int day = 3; day <= 9; ++day)
            QVERIFY(writeDayFile(QDate(2024, 3, day), 1000));
        // A share of 53,000 bytes: passed at the 583rd line of 79 bytes.
        const FileSystemOfBytes size(1060000);
        const qint64 share = 53000;
        platform::setFixedNow(QDateTime(QDate(2024, 3, 10), QTime(8, 0)));
        locodata_update_thread logger;
        int linesOverTheShare = 0;
        while (QFile::exists(dayFile(QDate(2024, 3, 3)))) {
            QVERIFY2(linesOverTheShare <= locodata_update_thread::kShareCheckLines,
                     "the day files stayed over their share");
            const qint64 before = QFileInfo(dayFile(QDate(2024, 3, 10))).size();
            logger.write_loco_data();
            platform::advanceFixedNow(1000);
            if (7000 + before + 79 > share)
                ++linesOverTheShare;
        }
        QVERIFY(linesOverTheShare > 0); // not removed before the share was passed
        QList<QDate> left;
        for (int day = 5; day <= 10; ++day)
            left << QDate(2024, 3, day);
        QCOMPARE(dayFileDates(), left);
        qint64 total = 0;
        for (const QDate &day : left)
            total += QFileInfo(dayFile(day)).size();
        QVERIFY(total <= share);
    }

    // Fourteen real day files of 300 kB for 1 to 14 December on a file
    // system of 40 MB (a share of 2 MB): the space bound removes the oldest
    // by their names until the rest fit, whatever the clock says. A DDU2
    // takes its time from the other cab, so its clock may be set back: the
    // newest four by name stay, and a clock set back never makes the newest
    // real files go first. Today's and the three days' before it by the
    // clock stay too, so the files of a clock once a year ahead, newest by
    // name, never make the days just logged go; the files left may then
    // pass the share. Without a set clock nothing is written or removed.
    void spaceBoundKeepsTheNewestByNameWhateverTheClock_data()
    {
        QTest::addColumn<QList<QDate>>("ahead"); // 300 kB each, beside 1 to 14 December 2024
        QTest::addColumn<QDateTime>("clock");
        QTest::addColumn<QList<QDate>>("left"); // oldest first
        QTest::addColumn<bool>("fits");
        QList<QDate> ninthOn;
        for (int day = 9; day <= 14; ++day)
            ninthOn << QDate(2024, 12, day);
        QList<QDate> all;
        for (int day = 1; day <= 14; ++day)
            all << QDate(2024, 12, day);
        const QList<QDate> yearAhead{{2025, 12, 10}, {2025, 12, 11}, {2025, 12, 12}, {2025, 12, 13}};
        const QTime evening(18, 0);
        QTest::newRow("at the real date") << QList<QDate>{} << QDateTime(QDate(2024, 12, 14), evening) << ninthOn
                                          << true;
        QTest::newRow("set back within the month")
            << QList<QDate>{} << QDateTime(QDate(2024, 12, 12), evening) << ninthOn << true;
        QTest::newRow("set back a year")
            << QList<QDate>{} << QDateTime(QDate(2023, 12, 12), evening) << QList<QDate>{{2023, 12, 12}} + ninthOn
            << true;
        QTest::newRow("set ahead") << QList<QDate>{} << QDateTime(QDate(2026, 6, 1), evening)
                                   << ninthOn + QList<QDate>{{2026, 6, 1}} << true;
        QTest::newRow("put right after four days a year ahead")
            << yearAhead << QDateTime(QDate(2024, 12, 14), evening) << all.mid(10) + yearAhead << false;
        QTest::newRow("no clock") << QList<QDate>{} << at(platform::kLastUnsetClockSecs) << all << false;
    }
    void spaceBoundKeepsTheNewestByNameWhateverTheClock()
    {
        QFETCH(QList<QDate>, ahead);
        QFETCH(QDateTime, clock);
        QFETCH(QList<QDate>, left);
        QFETCH(bool, fits);
        const int fileBytes = 300 * 1024;
        for (int day = 1; day <= 14; ++day)
            QVERIFY(writeDayFile(QDate(2024, 12, day), fileBytes));
        for (const QDate &day : ahead)
            QVERIFY(writeDayFile(day, fileBytes));
        const qint64 fileSystem = qint64(40) * 1024 * 1024;
        const FileSystemOfBytes size(fileSystem);
        platform::setFixedNow(clock);
        locodata_update_thread logger;
        logger.write_loco_data();

        QVERIFY2(dayFileDates() == left, qPrintable("left: " + datesText(dayFileDates())));
        qint64 total = 0;
        for (const QDate &day : left)
            total += QFileInfo(dayFile(day)).size();
        QCOMPARE(total <= fileSystem / 100 * locodata_update_thread::kDayFilesSharePercent, fits);
    }

    // The share is a bound whatever the clock: over it, what goes is what
    // the unit wrote longest ago, down to the line. Clocks drive the logger
    // through power cycles at a share of 30,000 bytes (380 lines), every
    // line numbered, the steady clock running with the real time. After
    // every wake-up the day files hold at most the share and one check's
    // lines, the newest line, and whole lines only; a file removed whole
    // held only lines older than every line left; a file cut lost only its
    // oldest lines, and the files then hold the share less the cut's spare
    // (they keep the newest lines). A date stuck at every power-up appends
    // to one file; one that passes midnight in each run swaps two files'
    // parts; with a right clock the files written over 72 hours of running
    // ago go whole and none is cut while they can go.
    void theDayFilesHoldTheNewestLinesWithinTheShare_data()
    {
        QTest::addColumn<QList<ClockedWake>>("wakes");
        QTest::addColumn<bool>("cuts"); // whether a file may be cut
        // Runs of 900 lines at a date stuck at 10:00; runs of 500 lines at
        // a date stuck at 23:56:40, 200 lines before midnight: each run's
        // first check finds the lines of the run before in both files.
        const QDateTime stuck = moment("2026-12-14 10:00:00");
        const QDateTime beforeMidnight = moment("2026-12-14 23:56:40");
        Schedule stuckDate;
        Schedule pastMidnight;
        Schedule pastMidnightStopped;
        for (int day = 0; day < 6; ++day) {
            const QDateTime real = moment("2026-12-20 14:00:00").addDays(day);
            if (day < 4)
                stuckDate.run(real, 900, 1, real.secsTo(stuck)).powerCycle();
            pastMidnight.run(real, 500, 1, real.secsTo(beforeMidnight)).powerCycle();
            pastMidnightStopped.run(real, 500, 1, real.secsTo(beforeMidnight)).powerCycle(PowerUp::Stopped);
        }
        QTest::newRow("a date stuck at every power-up") << stuckDate.wakes << true;
        QTest::newRow("a stuck date that passes midnight in each run") << pastMidnight.wakes << true;
        QTest::newRow("a stuck date that passes midnight, stopped each run") << pastMidnightStopped.wakes << true;
        // Eight hours a day, a line every 20 minutes: 72 hours of running
        // are nine days, 17,064 bytes, the share over fifteen days.
        Schedule rightClock;
        for (int day = 0; day < 30; ++day)
            rightClock.run(QDateTime(QDate(2026, 12, 1).addDays(day), QTime(8, 0)), 24, 1200).powerCycle();
        QTest::newRow("a right clock") << rightClock.wakes << false;
        // A line a minute: a day passes the share, so yesterday's file,
        // written moments ago, is cut at its head once today's grows.
        QTest::newRow("a right clock, a day over the share")
            << Schedule().run(moment("2026-12-13 20:00:00"), 1440, 60).wakes << true;
    }
    void theDayFilesHoldTheNewestLinesWithinTheShare()
    {
        QFETCH(QList<ClockedWake>, wakes);
        QFETCH(bool, cuts);
        const qint64 share = 30000;
        const FileSystemOfBytes size(share * 100 / locodata_update_thread::kDayFilesSharePercent);
        const qint64 line = 79;
        const qint64 spare = share / 100 * locodata_update_thread::kCutSparePercent;
        auto logger = std::make_unique<locodata_update_thread>();
        std::map<QDate, NumberedFile> before;
        quint32 serial = 0;
        int removedWhole = 0;
        int cut = 0;
        for (const ClockedWake &wake : wakes) {
            platform::setFixedSteadyMs(wake.real.toMSecsSinceEpoch());
            if (wake.powerUp != PowerUp::None) {
                if (wake.powerUp == PowerUp::Stopped) {
                    logger->start();
                    logger->stop();
                    QVERIFY(logger->wait(testsupport::scaledMs(5000)));
                }
                logger = std::make_unique<locodata_update_thread>();
            }
            markLine(++serial);
            platform::setFixedNow(wake.clock);
            logger->write_loco_data();

            const QString step = QString("line %1, clock %2").arg(serial).arg(wake.clock.toString(Qt::ISODate));
            const std::map<QDate, NumberedFile> after = numberedDayFiles();
            qint64 total = 0;
            quint32 oldest = serial;
            for (const auto &[day, file] : after) {
                QVERIFY2(file.whole, qPrintable(step + ": a part of a line in " + day.toString(Qt::ISODate)));
                total += file.bytes;
                oldest = std::min(oldest, file.first);
            }
            QVERIFY2(total <= share + locodata_update_thread::kShareCheckLines * line,
                     qPrintable(step + QString(": %1 bytes held").arg(total)));
            QVERIFY2(after.count(wake.clock.date()) && after.at(wake.clock.date()).last == serial,
                     qPrintable(step + ": the newest line is not held"));
            bool cutNow = false;
            for (const auto &[day, file] : before) {
                const auto left = after.find(day);
                if (left == after.end()) {
                    ++removedWhole;
                    QVERIFY2(file.last < oldest, qPrintable(step + ": " + day.toString(Qt::ISODate)
                                                            + " removed whole while older lines stay"));
                } else if (left->second.first != file.first) {
                    cutNow = true;
                    ++cut;
                    QVERIFY2(left->second.last >= file.last, qPrintable(step + ": newest lines cut"));
                }
            }
            if (cutNow)
                QVERIFY2(total >= share - spare - line, qPrintable(step + QString(": %1 bytes kept").arg(total)));
            before = after;
        }
        QVERIFY2(cuts ? cut > 0 : cut == 0 && removedWhole > 0,
                 qPrintable(QString("%1 cuts, %2 files removed whole").arg(cut).arg(removedWhole)));
    }

    // Over the share the line that goes is the one the unit wrote longest
    // ago, across every file and whatever the clock, down to the line, so
    // what stays is the newest lines the share holds. Every line is
    // numbered in the order written; runs are ended by power cuts (no
    // stop), the steady clock running with the real time. After every
    // wake-up no line held is older than a line the share removed, the
    // files hold at most the share and the lines between two checks, and,
    // where the share holds them, every line of the last `keptHours` hours
    // of running stays, whatever removed it (the date change removes the
    // files of its window of names written over 72 hours of running ago,
    // whatever older lines other files hold).
    void theShareTakesTheOldestLineFirstAcrossFiles_data()
    {
        QTest::addColumn<QList<ClockedWake>>("wakes");
        QTest::addColumn<qint64>("share");
        QTest::addColumn<int>("keptHours"); // 0: none asked
        const QDateTime firstRun = moment("2026-12-01 14:00:00");
        // Runs of 16 hours, a line every ten minutes (72 hours: 432 lines,
        // 34,128 bytes), over 20 days, each run from 14:00 of one date:
        // ten hours to its file, six to the next date's.
        Schedule stuck;
        for (int day = 0; day < 20; ++day) {
            const QDateTime real = firstRun.addDays(day);
            stuck.run(real, 96, 600, real.secsTo(moment("2026-12-14 14:00:00"))).powerCycle();
        }
        QTest::newRow("a date stuck at 14:00 at every power-up, runs past midnight")
            << stuck.wakes << qint64(60000) << 72;
        // The same runs with the clock right for ten days, then set back
        // five days, then a year: the runs append to files that hold the
        // lines of days before at their heads, then write files named
        // oldest.
        Schedule setBack;
        for (int day = 0; day < 20; ++day) {
            const QDateTime real = firstRun.addDays(day);
            const QDateTime clock = day < 10 ? real : day < 15 ? real.addDays(-5) : real.addYears(-1);
            setBack.run(real, 96, 600, real.secsTo(clock)).powerCycle();
        }
        QTest::newRow("a clock set back five days, then a year, runs past midnight")
            << setBack.wakes << qint64(60000) << 72;
        // Runs of 5 and 14 s, a line a second, each ended by a power cut
        // before the running clock's first save within the run, an hour
        // apart; half way the clock is set back a year.
        Schedule shortRuns;
        for (int run = 0; run < 80; ++run) {
            const QDateTime real = moment("2026-12-01 08:00:00").addSecs(qint64(run) * 3600);
            shortRuns.run(real, run % 2 ? 14 : 5, 1, run < 40 ? 0 : real.secsTo(real.addYears(-1))).powerCycle();
        }
        QTest::newRow("runs of 5 and 14 s cut by power, then a clock set back a year")
            << shortRuns.wakes << qint64(3000) << 0;
    }
    void theShareTakesTheOldestLineFirstAcrossFiles()
    {
        QFETCH(QList<ClockedWake>, wakes);
        QFETCH(qint64, share);
        QFETCH(int, keptHours);
        shareTakesTheOldestLinesFirst(wakes, share, keptHours, 0);
    }

    // Past its parts a file makes one of two, whose lines then rank as the
    // newer's: those of the older are kept longer than they should be. The
    // merge chosen spans the least running time, each run in it counted as
    // the 15 s it may not have saved, the head (its first line not known)
    // last, so each file's parts stay of like spans and a merge misranks
    // only the lines of about one part a file. Runs cut by power before
    // their running time is saved past their start leave every part at one
    // running time, told apart only by the runs, whether all runs are so
    // or only the older ones; runs of equal length leave parts equally far
    // apart. Each run passes midnight, so every run adds a part to both
    // files. No more than an eighth of the lines kept (two parts a file)
    // may be older than a line removed.
    void mergedPartsMisrankOnlyAFewLines_data()
    {
        QTest::addColumn<QList<ClockedWake>>("wakes");
        QTest::addColumn<qint64>("share");
        // Runs of 14 s every ten minutes from 23:59:50 of one date, the
        // share some 180 runs.
        Schedule beforeMidnight;
        for (int run = 0; run < 400; ++run) {
            const QDateTime real = moment("2026-12-01 08:00:00").addSecs(qint64(run) * 600);
            beforeMidnight.run(real, 14, 1, real.secsTo(moment("2023-05-10 23:59:50"))).powerCycle();
        }
        QTest::newRow("runs of 14 s from 23:59:50 of one date at every power-up")
            << beforeMidnight.wakes << qint64(200000);
        // A first run of 8 hours, then runs of 2 hours, a line every four
        // minutes, each from 23:00 of one date, the share some 40 runs.
        Schedule equalRuns;
        for (int run = 0; run < 123; ++run) {
            const QDateTime real = moment("2026-12-01 08:00:00").addDays(run);
            equalRuns.run(real, run == 0 ? 120 : 30, 240, real.secsTo(moment("2023-05-10 23:00:00"))).powerCycle();
        }
        QTest::newRow("a first run of 8 h, then runs of 2 h, from 23:00 of one date")
            << equalRuns.wakes << qint64(100000);
        // A hundred runs of 14 s, cut before the first save of their
        // running time, then runs of 16 s, saved 15 s in, from 23:59:48 of
        // one date, the share some 1,650 lines: the first runs leave the
        // running clock where it was, though each wrote 14 lines, so by
        // running time alone they span nothing and merge into one part a
        // file, which the share then cuts into.
        Schedule unsavedThenSaved;
        for (int run = 0; run < 140; ++run) {
            const QDateTime real = moment("2026-12-01 08:00:00").addSecs(qint64(run) * 600);
            unsavedThenSaved.run(real, run < 100 ? 14 : 16, 1, real.secsTo(moment("2023-05-10 23:59:48")))
                .powerCycle();
        }
        QTest::newRow("runs of 14 s, then of 16 s, from 23:59:48 of one date")
            << unsavedThenSaved.wakes << qint64(130000);
    }
    void mergedPartsMisrankOnlyAFewLines()
    {
        QFETCH(QList<ClockedWake>, wakes);
        QFETCH(qint64, share);
        shareTakesTheOldestLinesFirst(wakes, share, 0, 100 / 8);
    }

    // Past the record's bound beyond one part a file the cheapest merge of
    // any file is made, so the more files hold parts the fewer each keeps:
    // about 1 + kMaxExtraParts / files, 11 with 100 files, 6 with 200, a
    // part then that much larger a share of its file. Of each file only
    // its first part kept can hold lines older than a line removed: no
    // more lines than those of one part a file may be.
    void mergedPartsAtTheRecordBoundMisrankAPartAFile_data()
    {
        addRecordBoundRows({{100, 4, 10000000}, {200, 3, 8000000}});
    }
    void mergedPartsAtTheRecordBoundMisrankAPartAFile() { misrankAtTheRecordBoundIsAPartAFile(); }
    // The same steps again over other spans, an entry of their own so that
    // the two run side by side: each row takes some 10 s on a quiet PC and
    // several times that under load.
    void mergedPartsAtTheRecordBoundMisrankAPartAFileOverOtherSpans_data()
    {
        addRecordBoundRows({{100, 3, 8000000}, {200, 4, 10000000}});
    }
    void mergedPartsAtTheRecordBoundMisrankAPartAFileOverOtherSpans()
    {
        if (!testsupport::kRunsRepeatRows)
            QSKIP("the steps of mergedPartsAtTheRecordBoundMisrankAPartAFile over other spans: left to the plain "
                  "build");
        misrankAtTheRecordBoundIsAPartAFile();
    }

    // A power cut during a cut of a day file leaves either the whole old
    // file or the whole cut one, never one that lost its newest lines. A
    // helper process checks the share once over a day file of 4,000 lines
    // written moments ago (so it is cut, not removed) and is killed at each
    // point of the cut: after each part copied, before the rename, and
    // after the rename but before the record of the write order is saved.
    // The next start removes the temporary a kill left and cuts the file
    // itself; a file cut, its cut saved or not, keeps the time of its last
    // line, at that start and the one after.
    void aPowerCutDuringACutLeavesTheOldOrTheCutFileWhole()
    {
        const QDate day(2026, 12, 13);
        const QByteArray old = numberedLines(1, 4000);
        const qint64 fileSystem = 4000000; // a share of 200,000 bytes
        const qint64 share = fileSystem / 100 * locodata_update_thread::kDayFilesSharePercent;
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        const QByteArray saved = "day-log write order 1\nrunning 6000\n2026-12-13 5000 " + QByteArray::number(old.size())
            + "\n";
        const auto cutOf = [&](const QByteArray &bytes) {
            return bytes.size() < old.size() && bytes.size() <= share && bytes.size() % 79 == 0 && !bytes.isEmpty()
                && old.endsWith(bytes);
        };
        const FileSystemOfBytes size(fileSystem);
        DDU_Select = 0; // powered up, no line: only the share is checked
        platform::setFixedNow(moment("2026-12-14 08:00:00"));
        int asks = -1;
        for (int killAt = 0; asks < 0 || killAt <= asks + 1; ++killAt) {
            const QString round = QString("killed at %1: ").arg(killAt);
            QVERIFY(testsupport::RelocatedTree::write(dayFile(day), old));
            QVERIFY(testsupport::RelocatedTree::write(record, saved));
            QProcess child;
            child.start(QStringLiteral(DAY_LOG_CUT_CHILD),
                        {tree->path(), QString::number(fileSystem), "2026-12-14", "6000", QString::number(killAt)});
            QVERIFY2(child.waitForFinished(testsupport::scaledMs(20000)), qPrintable(round + "the helper hangs"));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            const QByteArray now = testsupport::RelocatedTree::read(dayFile(day));
            if (killAt == 0) { // not killed in the cut: how often it asks
                asks = child.readAllStandardOutput().trimmed().toInt();
                QVERIFY2(asks >= 3 && cutOf(now), qPrintable(QString("%1 asks").arg(asks)));
                continue;
            }
            const bool renamed = killAt > asks;
            QVERIFY2(renamed ? cutOf(now) : now == old, qPrintable(round + QString("%1 bytes").arg(now.size())));
            QCOMPARE(cutTemporaries().isEmpty(), renamed);

            locodata_update_thread logger;
            logger.write_loco_data();
            QVERIFY2(cutTemporaries().isEmpty(), qPrintable(round + cutTemporaries().join(", ")));
            const QByteArray next = testsupport::RelocatedTree::read(dayFile(day));
            QVERIFY2(cutOf(next), qPrintable(round + QString("%1 bytes after the next start").arg(next.size())));
            std::optional<DayLogWriteOrder> order = WriteOrderFile(record).load();
            QVERIFY(order.has_value());
            QCOMPARE(order->lastWrittenMs(day), std::optional<qint64>(5000));
            locodata_update_thread after;
            after.write_loco_data();
            order = WriteOrderFile(record).load();
            QVERIFY(order.has_value());
            QCOMPARE(order->lastWrittenMs(day), std::optional<qint64>(5000));
        }

        // A stop asked during a cut leaves the file as it was and no
        // temporary.
        QVERIFY(testsupport::RelocatedTree::write(dayFile(day), old));
        DayLogWriteOrder order = *DayLogWriteOrder::fromBytes(saved);
        int asked = 0;
        locodata_update_thread::keepDayFilesInShare(QDate(2026, 12, 14), order, 6000, [&] { return ++asked == 2; });
        QCOMPARE(asked, 2);
        QVERIFY(testsupport::RelocatedTree::read(dayFile(day)) == old);
        QVERIFY(cutTemporaries().isEmpty());
    }

    // A cut the record has not yet saved survives a power cut: the file cut
    // keeps its lines' stamps, less the part cut, so the next check takes
    // its lines left, the oldest held, before the newer lines of the other
    // files. The unit holds 500 day files besides the oldest (a record of
    // 23 kB); the oldest, of two parts, is cut at its head by a run's
    // first check (in the run, or in a helper killed between the cut and
    // the record's save), the power goes, and the next start finds the
    // share smaller.
    void aCutNotYetSavedKeepsItsPlaceThroughAPowerCut_data()
    {
        QTest::addColumn<bool>("inHelper");
        QTest::newRow("cut by the run's first check") << false;
        QTest::newRow("cut, then killed before the record's save") << true;
    }
    void aCutNotYetSavedKeepsItsPlaceThroughAPowerCut()
    {
        QFETCH(bool, inHelper);
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        const qint64 running = 100000000000;
        const qint64 hour = 3600 * 1000;
        const WriteStamp headStamp{1, running - 20 * hour};
        const WriteStamp tailStamp{1, running - 10 * hour};
        const QDate oldest(2001, 6, 1);
        const qint64 oldestBytes = 4000 * 79;
        const qint64 tailBytes = 2000 * 79;
        // The oldest file holds lines 1 to 4000, the others two lines each
        // from 4001 on, written after it; the run writes 5001, the next 5002.
        QVERIFY(testsupport::RelocatedTree::write(dayFile(oldest), numberedLines(1, 4000)));
        QByteArray saved = "day-log write order 2\nrunning " + QByteArray::number(running) + "\nrun 1\n"
            + oldest.toString(Qt::ISODate).toLatin1() + ' ' + QByteArray::number(tailStamp.ms) + ' '
            + QByteArray::number(oldestBytes) + " 1 " + QByteArray::number(oldestBytes - tailBytes) + "/1/"
            + QByteArray::number(headStamp.ms) + "\n";
        for (int n = 0; n < 500; ++n) {
            const QDate day = QDate(2000, 1, 1).addDays(n);
            const qint64 ms = tailStamp.ms + hour + n * 1000;
            QVERIFY(testsupport::RelocatedTree::write(dayFile(day), numberedLines(4001 + quint32(n) * 2, 2)));
            saved += day.toString(Qt::ISODate).toLatin1() + ' ' + QByteArray::number(ms) + " 158 1 79/1/"
                + QByteArray::number(ms - 500) + "\n";
        }
        QVERIFY(saved.size() > 16 * 1024 && DayLogWriteOrder::fromBytes(saved).has_value());
        QVERIFY(testsupport::RelocatedTree::write(record, saved));
        platform::setFixedNow(moment("2026-12-14 08:00:00"));
        platform::setFixedSteadyMs(0);

        // Shares of 340,000 bytes, then 290,000: each check cuts the
        // oldest file within its first part.
        const qint64 firstFileSystem = 6800000;
        if (inHelper) {
            QProcess child;
            child.start(QStringLiteral(DAY_LOG_CUT_CHILD), {tree->path(), QString::number(firstFileSystem),
                                                             "2026-12-14", QString::number(running), "1000000"});
            QVERIFY2(child.waitForFinished(testsupport::scaledMs(20000)), "the helper hangs");
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QVERIFY(testsupport::RelocatedTree::read(record) == saved);
        } else {
            const FileSystemOfBytes size(firstFileSystem);
            locodata_update_thread logger;
            markLine(5001);
            logger.write_loco_data();
        } // the power goes: no stop
        const qint64 cutOnce = QFileInfo(dayFile(oldest)).size();
        QVERIFY2(cutOnce < oldestBytes && cutOnce > tailBytes, qPrintable(QString("%1 bytes").arg(cutOnce)));
        const std::set<quint32> beforeNextStart = heldSerials();

        const FileSystemOfBytes smaller(5800000);
        locodata_update_thread next;
        markLine(5002);
        next.write_loco_data();
        const std::set<quint32> held = heldSerials();
        QVERIFY(held.count(5002));
        for (const quint32 serial : beforeNextStart)
            QVERIFY2(held.count(serial) || serial < *held.begin(),
                     qPrintable(QString("line %1 removed while line %2 stays").arg(serial).arg(*held.begin())));
        QVERIFY2(QFileInfo(dayFile(oldest)).size() < cutOnce, "the next check cut nothing of the oldest file");

        const std::optional<DayLogWriteOrder> order = WriteOrderFile(record).load();
        QVERIFY(order.has_value());
        QCOMPARE(order->lastWrittenMs(oldest), std::optional<qint64>(tailStamp.ms));
        const std::vector<FilePart> parts = order->partsOf(oldest, QFileInfo(dayFile(oldest)).size());
        QCOMPARE(parts.size(), size_t(2));
        QCOMPARE(parts[0].newest, std::optional<WriteStamp>(headStamp));
        QCOMPARE(parts[1].newest, std::optional<WriteStamp>(tailStamp));
        QCOMPARE(parts[1].bytes, tailBytes);
    }

    // A cut by a later check of the run, whose save waits for the
    // allowance (a record of 46 kB), then lines appended to the cut file,
    // then a power cut: the next start ranks no line older than a line
    // written before it, and its first check takes the oldest lines. Today's
    // file holds the oldest lines; 999 other files, of two parts each, hold
    // newer ones; the run's lines go on today's file. The file ends
    // smaller than, as large as, or larger than the record's entry of it.
    void linesAppendedAfterACutKeepTheirRankThroughAPowerCut_data()
    {
        QTest::addColumn<int>("endsBeyondEntry"); // lines past the entry's size, negative: short of it
        QTest::newRow("ends smaller") << -150;
        QTest::newRow("ends as large") << 0;
        QTest::newRow("ends larger") << 50;
    }
    void linesAppendedAfterACutKeepTheirRankThroughAPowerCut()
    {
        QFETCH(int, endsBeyondEntry);
        const qint64 line = 79;
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        const qint64 running = 100000000000;
        const qint64 hour = 3600 * 1000;
        const QDateTime start = moment("2026-12-14 08:00:00");
        const QDate today = start.date();
        const qint64 oldMs = running - 100 * hour;
        QVERIFY(testsupport::RelocatedTree::write(dayFile(today), numberedLines(1, 1200)));
        QByteArray saved = "day-log write order 2\nrunning " + QByteArray::number(running) + "\nrun 1\n"
            + today.toString(Qt::ISODate).toLatin1() + ' ' + QByteArray::number(oldMs) + ' '
            + QByteArray::number(1200 * line) + " 1\n";
        for (int n = 0; n < DayLogWriteOrder::kMaxFiles - 1; ++n) {
            const QDate day = QDate(2000, 1, 1).addDays(n);
            const qint64 ms = running - 90 * hour + n * 3000;
            QVERIFY(testsupport::RelocatedTree::write(dayFile(day), numberedLines(4001 + quint32(n) * 3, 3)));
            saved += day.toString(Qt::ISODate).toLatin1() + ' ' + QByteArray::number(ms + 2000) + " 237 1 79/1/"
                + QByteArray::number(ms) + "\n";
        }
        QVERIFY(saved.size() > 45000 && DayLogWriteOrder::fromBytes(saved).has_value());
        QVERIFY(testsupport::RelocatedTree::write(record, saved));

        // The run: under the share at its first check, over it at the next
        // (a share of 354,500 bytes), under it again after the cut.
        NumberedWakes wake{start, 8000};
        qint64 entryBytes = 0;
        qint64 cutBytes = 0;
        {
            std::optional<FileSystemOfBytes> size;
            size.emplace(100000000);
            locodata_update_thread logger;
            for (int n = 0; n < locodata_update_thread::kShareCheckLines + 1 && !cutBytes; ++n) {
                if (n == locodata_update_thread::kShareCheckLines / 2) {
                    size.reset();
                    size.emplace(7090000);
                }
                const qint64 before = QFileInfo(dayFile(today)).size();
                wake(logger);
                if (QFileInfo(dayFile(today)).size() < before)
                    cutBytes = QFileInfo(dayFile(today)).size();
            }
            QVERIFY2(cutBytes > 0, "the run's second check cut nothing");
            // The save after the cut waits for the allowance: the record
            // still holds today's file as it was before the cut.
            const std::optional<DayLogWriteOrder> saved = WriteOrderFile(record).load();
            QVERIFY(saved.has_value());
            for (const QByteArray &entry : saved->toBytes(0).split('\n'))
                if (entry.startsWith(today.toString(Qt::ISODate).toLatin1() + ' '))
                    entryBytes = entry.split(' ').value(2).toLongLong();
            QVERIFY2(entryBytes > cutBytes, qPrintable(QString("an entry of %1 bytes").arg(entryBytes)));
            size.reset();
            size.emplace(100000000);
            const qint64 appended = (entryBytes - cutBytes) / line + endsBeyondEntry;
            QVERIFY2(appended > 0 && appended < locodata_update_thread::kShareCheckLines,
                     qPrintable(QString("%1 lines to append").arg(appended)));
            for (qint64 n = 0; n < appended; ++n)
                wake(logger);
        } // the power goes: no stop
        const qint64 endBytes = QFileInfo(dayFile(today)).size();
        QCOMPARE(endBytes - entryBytes, endsBeyondEntry * line);
        const std::set<quint32> beforeNextStart = heldSerials();

        // As the next start takes the files held: no line ranked older than
        // one written before it.
        std::optional<DayLogWriteOrder> order = WriteOrderFile(record).load();
        QVERIFY(order.has_value());
        std::vector<DayLogWriteOrder::HeldFile> held;
        for (const auto &file : numberedDayFiles())
            held.push_back({file.first, file.second.bytes});
        order->takeHeldFiles(held);
        std::map<quint32, std::optional<WriteStamp>> rank;
        for (const auto &file : numberedDayFiles()) {
            quint32 next = file.second.first;
            for (const FilePart &part : order->partsOf(file.first, file.second.bytes)) {
                const QStringList fileLines = lines(dayFile(file.first));
                for (qint64 n = 0; n < part.bytes / line; ++n) {
                    const qint64 at = qint64(next - file.second.first);
                    const QString text = fileLines.value(int(at));
                    rank[text.mid(1, 4).toUInt(nullptr, 16) | (text.mid(13, 4).toUInt(nullptr, 16) << 16)] = part.newest;
                    ++next;
                }
            }
        }
        QCOMPARE(rank.size(), beforeNextStart.size());
        std::optional<WriteStamp> newestBefore;
        quint32 newestBeforeSerial = 0;
        for (const auto &[lineSerial, stamp] : rank) {
            QVERIFY2(!newestBefore || (stamp && !(*stamp < *newestBefore)),
                     qPrintable(QString("line %1 ranked older than line %2").arg(lineSerial).arg(newestBeforeSerial)));
            if (stamp && (!newestBefore || *newestBefore < *stamp)) {
                newestBefore = stamp;
                newestBeforeSerial = lineSerial;
            }
        }

        // The next run's first check takes the oldest lines first.
        const FileSystemOfBytes smaller(6090000);
        locodata_update_thread next;
        wake(next);
        const std::set<quint32> after = heldSerials();
        QVERIFY(after.count(wake.serial));
        QVERIFY2(after.size() < beforeNextStart.size(), "the next check removed nothing");
        for (const quint32 gone : beforeNextStart)
            QVERIFY2(after.count(gone) || gone < *after.begin(),
                     qPrintable(QString("line %1 removed while line %2 stays").arg(gone).arg(*after.begin())));
    }


    // The event records' deletion removes today's file while the logger
    // runs; the logger begins it again (the record saved first), then the
    // power goes before the next save. The next start ranks the new lines
    // no older than the save, and the record it saves is read again by
    // the start after.
    void aFileBegunAgainKeepsItsRankThroughAPowerCut()
    {
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        const QDateTime start = moment("2026-12-14 08:00:00");
        const QDate today = start.date();
        QVERIFY(testsupport::RelocatedTree::write(dayFile(today), numberedLines(1, 10)));
        QVERIFY(testsupport::RelocatedTree::write(record, "day-log write order 2\nrunning 6000\nrun 1\n"
                                                          "2026-12-14 5000 790 1\n"));
        NumberedWakes wake{start, 100};
        qint64 savedBeforeAppend = 0;
        {
            locodata_update_thread logger;
            wake(logger);
            QVERIFY(QFile::remove(dayFile(today)));
            wake(logger);
            const std::optional<DayLogWriteOrder> order =
                WriteOrderFile(record).load();
            QVERIFY(order.has_value());
            savedBeforeAppend = order->savedRunningMs();
            for (int n = 0; n < 3; ++n)
                wake(logger);
        } // the power goes: no stop
        QCOMPARE(heldSerials(), (std::set<quint32>{102, 103, 104, 105}));

        // What the next start takes of the record and the file.
        std::optional<DayLogWriteOrder> order = WriteOrderFile(record).load();
        QVERIFY(order.has_value());
        const qint64 held = QFileInfo(dayFile(today)).size();
        order->takeHeldFiles({{today, held}});
        for (const FilePart &part : order->partsOf(today, held)) {
            QVERIFY2(part.bytes > 0, "a part of no lines");
            QVERIFY2(part.newest && part.newest->ms >= savedBeforeAppend,
                     qPrintable(QString("lines ranked as of %1, the save at %2")
                                    .arg(part.newest ? part.newest->ms : -1)
                                    .arg(savedBeforeAppend)));
        }

        // Two starts: the second reads what the first saved.
        for (int run = 0; run < 2; ++run) {
            locodata_update_thread next;
            wake(next);
            QVERIFY2(WriteOrderFile(record).load().has_value(),
                     qPrintable("the record saved at start " + QString::number(run + 1) + " is not read again:\n"
                                + QString::fromLatin1(testsupport::RelocatedTree::read(record))));
        }
        const std::optional<qint64> last =
            WriteOrderFile(record).load()->lastWrittenMs(today);
        QVERIFY(last && *last >= savedBeforeAppend);
    }
    // The share is taken of the real file system's size when no test figure
    // is set: at least its free space, and unknown for a missing folder.
    void fileSystemSizeOfARealFolder()
    {
        const qint64 size = platform::fileSystemBytes(platform::faultDir());
        QVERIFY(size > 0);
        QVERIFY(size >= platform::freeBytes(platform::faultDir()));
        QCOMPARE(platform::fileSystemBytes(platform::faultDir() + "missing/"), qint64(-1));
    }

    void stopEndsTheWaitAtOnce()
    {
        DDU_Select = 0; // the thread's wake-ups log nothing
        ReusedLogger logger;
        logger->start();
        QVERIFY(logger->isRunning());
        QElapsedTimer clock;
        clock.start();
        logger->stop();
        // Promises, so bounds that no time scale stretches: the logger
        // stops within 2 s (a sanitizer build allows its own slowdown), and
        // a stop ends the wait at once, not after the rest of the wake-up
        // period (a bound that a slowdown factor would blur, so plain).
        QVERIFY2(logger->wait(testsupport::promiseMs(2000)), qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < locodata_update_thread::kWakeMs, qPrintable(QString::number(clock.elapsed())));

        // requestInterruption() alone ends it within one wait slice.
        ReusedLogger other;
        other->start();
        other->requestInterruption();
        QVERIFY(other->wait(5000));

        // A thread that ended before its owner waited (the waits above
        // mostly find it still running, and Qt's wait then hands its end
        // over where the thread sanitizer sees it): only the logger's own
        // hand-over orders its last acts before the destruction (nothing
        // else of the logger's is touched after the end here: a stop
        // would take the same mutex).
        ReusedLogger ended;
        ended->start();
        ended->stop();
        QTRY_VERIFY_WITH_TIMEOUT(ended->isFinished(), testsupport::scaledMs(5000));
        QVERIFY(ended->wait(0));
    }

private:
    // A logger in memory that the test writes over once the logger is
    // destroyed, as the next frames write over one that lived on the
    // stack: under the thread sanitizer, a thread's end that the logger
    // does not hand over is a race with what the thread touched last (its
    // wait's mutex).
    class ReusedLogger {
    public:
        ReusedLogger() : logger_(new (storage_) locodata_update_thread) {}
        ~ReusedLogger()
        {
            logger_->~locodata_update_thread();
            for (unsigned char &byte : storage_)
                *static_cast<volatile unsigned char *>(&byte) = 0;
        }
        ReusedLogger(const ReusedLogger &) = delete;
        ReusedLogger &operator=(const ReusedLogger &) = delete;
        locodata_update_thread *operator->() { return logger_; }

    private:
        alignas(locodata_update_thread) unsigned char storage_[sizeof(locodata_update_thread)];
        locodata_update_thread *logger_;
    };
};

QTEST_GUILESS_MAIN(LocodataUpdateThreadTest)
#include "test_locodata_update_thread.moc"
