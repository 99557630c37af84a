// The parameter log: line format, the gates, one line per second, the day
// files and their clean-up, and a bounded stop. The clock is fixed and each
// wake-up is driven directly with write_loco_data().
#include "bus/locodata_update_thread.h"
#include "bus/day_log_clock_sets.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/clock.h"
#include "platform/free_space.h"
#include "platform/paths.h"
#include "platform/unit_files.h"
#include "support/log_capture.h"
#include "support/promise_time.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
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

// One wake-up of a clocks table: the real moment, and what the unit's clock
// says then.
// How the unit came to the wake-up: running on, or powered up again (a new
// logger over the same folder), its record of clock sets as it was, cut to
// half its length, or gone.
enum class PowerUp { None, RecordKept, RecordCut, RecordLost };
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
    // The unit is switched off after the last wake-up and on before the next.
    Schedule &powerCycle(PowerUp record = PowerUp::RecordKept)
    {
        next = record;
        return *this;
    }
};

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

// The lines left in all day files, counted by the real day in field 0.
QMap<QDate, int> linesByRealDay()
{
    QMap<QDate, int> count;
    for (const QDate &named : dayFileDates())
        for (const QString &line : lines(dayFile(named)))
            if (line.size() == 78)
                ++count[kMarkEpoch.addDays(line.mid(1, 4).toUShort(nullptr, 16))];
    return count;
}

qint64 dayFilesBytes()
{
    qint64 total = 0;
    for (const QDate &day : dayFileDates())
        total += QFileInfo(dayFile(day)).size();
    return total;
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
    // only when the day files need room).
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
    // them, and so do those of the newest four dates named (the unit's newest
    // logs after its clock was set back, or the files of a clock once ahead)
    // and, after the clock was set, the date logged before and the three
    // days before it.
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
                           "2024-03-11 12:00:00 | 2024-03-03..2024-03-11"};
        QTest::newRow("set back a year")
            << "2024-03-01..2024-03-10"
            << QStringList{"2024-03-10 12:00:00 | 2024-03-01..2024-03-10",
                           "2023-03-10 12:00:00 | 2023-03-10, 2024-03-01..2024-03-10",
                           "2023-03-11 12:00:00 | 2023-03-10..2023-03-11, 2024-03-01..2024-03-10",
                           "2023-03-14 12:00:00 | 2023-03-10..2023-03-11, 2023-03-14, 2024-03-01..2024-03-10"};
        // The days ahead remove none of the real year; once put right, the
        // date change removes the real files of the fourth day back and
        // older, and the real days logged since stay beside the files of the
        // year ahead until they are four days old. Each morning comes a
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
                           "2024-12-14 08:00:00 | 2024-12-13..2024-12-14, 2025-12-10..2025-12-13",
                           "2024-12-15 07:00:00 | 2024-12-13..2024-12-15, 2025-12-10..2025-12-13",
                           "2024-12-16 06:00:00 | 2024-12-13..2024-12-16, 2025-12-10..2025-12-13",
                           "2024-12-17 05:00:00 | 2024-12-14..2024-12-17, 2025-12-10..2025-12-13"};
        QTest::newRow("files of four days a year ahead")
            << "2024-12-01..2024-12-13, 2025-12-10..2025-12-13"
            << QStringList{"2024-12-13 23:59:59 | 2024-12-01..2024-12-13, 2025-12-10..2025-12-13",
                           "2024-12-14 00:00:01 | 2024-12-01..2024-12-03, 2024-12-11..2024-12-14, "
                           "2025-12-10..2025-12-13"};
        // The one write a year ahead removes nothing of the real year; the
        // date change back removes the real fourth to tenth days back, but
        // the days logged before the jump ahead, kept four days after it.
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
                           "2024-03-11 00:00:01 | 2017-12-01, 2024-03-08..2024-03-11"};
    }
    void recentDayLogsSurviveEveryClock()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, steps);
        for (const QDate &day : datesOf(before))
            QVERIFY(touch(dayFile(day)));
        locodata_update_thread logger;
        for (const QString &step : steps) {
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

    // Clocks as a unit meets them drive one run of the logger over real day
    // files of 100 lines each; every line carries the real day it was
    // written on, whatever day file the clock sends it to. After each
    // wake-up the lines of the real day and of the three days before it are
    // all there and the day files stay within their share; at the end, the
    // real days whose lines all stay.
    // A date change removes the files of the fourth to the tenth day before
    // the new date; when the clock did not come past midnight (it was set,
    // or a vehicle clock is wrong), the date logged before the move and the
    // three days before that stay too, until four midnights have passed. A
    // clock that flips at every line never comes past midnight: its sets
    // age out only by the bound of sixteen. Older files stay until the
    // space bound needs their room.
    void realDaysLogsStayWhateverTheClock_data()
    {
        QTest::addColumn<QString>("before");           // real day files before the run
        QTest::addColumn<qint64>("fileSystem");        // bytes; the share is 5 %
        QTest::addColumn<QList<ClockedWake>>("wakes"); // one line each
        QTest::addColumn<QString>("whole");            // real days whose lines all stay at the end
        QTest::addColumn<QString>("partly");           // real days some of whose lines stay

        // A share of 200,000 bytes: every row's files fit.
        const qint64 roomy = 4000000;
        QTest::newRow("10 to 11 March 2024")
            << "2024-03-01..2024-03-10" << roomy
            << Schedule().right(moment("2024-03-10 23:59:59")).right(moment("2024-03-11 00:00:01")).wakes
            << "2024-03-08..2024-03-11" << "";

        // A cab 2 display sets its clock from the vehicle's time: a vehicle
        // clock a year ahead on every other line, morning and evening.
        Schedule cab2;
        for (QDate day(2024, 12, 11); day <= QDate(2024, 12, 17); day = day.addDays(1))
            for (const QTime &time : {QTime(8, 0, 0), QTime(8, 0, 1), QTime(8, 0, 2), QTime(8, 0, 3),
                                      QTime(20, 0, 0), QTime(20, 0, 1)}) {
                const QDateTime real(day, time);
                if (time.second() % 2 == 0)
                    cab2.right(real);
                else
                    cab2.wrong(real, real.addYears(1));
            }
        QTest::newRow("a vehicle clock a year ahead on every other line for a week")
            << "2024-12-01..2024-12-10" << roomy << cab2.wakes << "2024-12-08..2024-12-17" << "";

        Schedule behind;
        for (QDate day(2025, 12, 10); day <= QDate(2025, 12, 16); day = day.addDays(1))
            for (const QTime &time : {QTime(8, 0, 0), QTime(8, 0, 1), QTime(20, 0, 0)})
                behind.wrong(QDateTime(day, time), QDateTime(day, time).addYears(-1));
        behind.right(moment("2025-12-17 08:00:00")).right(moment("2025-12-17 08:00:01"));
        behind.right(moment("2025-12-18 08:00:00"));
        QTest::newRow("a year behind for a week, then put right")
            << "2025-12-01..2025-12-09" << roomy << behind.wakes << "2025-12-01..2025-12-09, 2025-12-13..2025-12-18"
            << "";

        // A year mistyped on the date page and put right a second later, on
        // four days running.
        Schedule slips;
        for (QDate day(2024, 12, 10); day <= QDate(2024, 12, 13); day = day.addDays(1)) {
            slips.right(QDateTime(day, QTime(8, 0))).right(QDateTime(day, QTime(12, 0, 0)));
            slips.wrong(QDateTime(day, QTime(12, 0, 1)), QDateTime(day, QTime(12, 0, 1)).addYears(1));
            slips.right(QDateTime(day, QTime(12, 0, 2))).right(QDateTime(day, QTime(20, 0)));
        }
        QTest::newRow("a one-second slip a year ahead, four times")
            << "2024-12-01..2024-12-09" << roomy << slips.wakes << "2024-12-07..2024-12-13" << "";

        QTest::newRow("set five days ahead, then put right")
            << "2024-03-01..2024-03-09" << roomy
            << Schedule()
                   .right(moment("2024-03-10 08:00:00"))
                   .wrong(moment("2024-03-10 10:00:00"), moment("2024-03-15 10:00:00"))
                   .wrong(moment("2024-03-10 10:00:01"), moment("2024-03-15 10:00:01"))
                   .right(moment("2024-03-10 10:05:00"))
                   .right(moment("2024-03-10 20:00:00"))
                   .right(moment("2024-03-11 08:00:00"))
                   .wakes
            << "2024-03-07..2024-03-11" << "";
        QTest::newRow("set five days ahead over midnight, then put right")
            << "2024-03-01..2024-03-09" << roomy
            << Schedule()
                   .right(moment("2024-03-10 08:00:00"))
                   .wrong(moment("2024-03-10 20:00:00"), moment("2024-03-15 20:00:00"))
                   .wrong(moment("2024-03-11 00:00:01"), moment("2024-03-16 00:00:01"))
                   .right(moment("2024-03-11 08:00:00"))
                   .right(moment("2024-03-12 08:00:00"))
                   .wakes
            << "2024-03-07..2024-03-12" << "";
        QTest::newRow("set a week back, then put right")
            << "2024-03-01..2024-03-09" << roomy
            << Schedule()
                   .right(moment("2024-03-10 08:00:00"))
                   .wrong(moment("2024-03-10 10:00:00"), moment("2024-03-03 10:00:00"))
                   .wrong(moment("2024-03-10 10:00:01"), moment("2024-03-03 10:00:01"))
                   .right(moment("2024-03-10 10:05:00"))
                   .right(moment("2024-03-10 20:00:00"))
                   .right(moment("2024-03-11 08:00:00"))
                   .right(moment("2024-03-12 08:00:00"))
                   .wakes
            << "2024-03-01..2024-03-03, 2024-03-07..2024-03-12" << "";

        // Fourteen days logged, then the unit off for 20 days. The share
        // (85,000 bytes) holds ten of the old files: at the start the four
        // oldest go; the date changes remove none of the rest.
        QTest::newRow("a unit off for 20 days")
            << "2024-02-01..2024-02-14" << qint64(1700000)
            << Schedule()
                   .right(moment("2024-03-06 08:00:00"))
                   .right(moment("2024-03-06 20:00:00"))
                   .right(moment("2024-03-07 08:00:00"))
                   .right(moment("2024-03-08 08:00:00"))
                   .wakes
            << "2024-02-05..2024-02-14, 2024-03-06..2024-03-08" << "";
    }
    void realDaysLogsStayWhateverTheClock()
    {
        QFETCH(QString, before);
        QFETCH(qint64, fileSystem);
        QFETCH(QList<ClockedWake>, wakes);
        QFETCH(QString, whole);
        QFETCH(QString, partly);
        constexpr int kLinesADay = 100;
        QMap<QDate, int> written;
        for (const QDate &day : datesOf(before)) {
            QVERIFY(writeMarkedDayFile(day, kLinesADay));
            written[day] = kLinesADay;
        }
        const FileSystemOfBytes size(fileSystem);
        const qint64 share = fileSystem / 100 * locodata_update_thread::kDayFilesSharePercent;
        locodata_update_thread logger;
        for (const ClockedWake &wake : wakes) {
            const QString step = wake.real.toString(Qt::ISODate) + " clock " + wake.clock.toString(Qt::ISODate);
            busImage().Loco_parameter.word[0] = realDayMark(wake.real.date());
            publishImage();
            platform::setFixedNow(wake.clock);
            const qsizetype linesBefore = lines(dayFile(wake.clock.date())).size();
            logger.write_loco_data();
            QVERIFY2(lines(dayFile(wake.clock.date())).size() == linesBefore + 1, qPrintable(step));
            ++written[wake.real.date()];

            const QMap<QDate, int> left = linesByRealDay();
            for (QDate day = wake.real.date().addDays(1 - locodata_update_thread::kKeptDays);
                 day <= wake.real.date(); day = day.addDays(1))
                QVERIFY2(left.value(day) == written.value(day),
                         qPrintable(step + ": lines of " + day.toString(Qt::ISODate)
                                    + " lost; day files left: " + datesText(dayFileDates())));
            QVERIFY2(dayFilesBytes() <= share, qPrintable(step + QString(": %1 bytes").arg(dayFilesBytes())));
        }
        const QMap<QDate, int> left = linesByRealDay();
        QList<QDate> wholeDays;
        QList<QDate> partDays;
        for (auto day = written.cbegin(); day != written.cend(); ++day) {
            if (left.value(day.key()) == day.value())
                wholeDays << day.key();
            else if (left.value(day.key()) > 0)
                partDays << day.key();
        }
        const QString got = "whole: " + datesText(wholeDays) + "; partly: " + datesText(partDays)
            + "; day files: " + datesText(dayFileDates());
        QVERIFY2(wholeDays == datesOf(whole), qPrintable(got));
        QVERIFY2(partDays == datesOf(partly), qPrintable(got));
    }

    // A move of the date is a day passing only when the clock came past
    // midnight: one day forward to an earlier time of day than the line
    // before. Any other move is a clock set.
    void aDayPassesOnlyPastMidnight_data()
    {
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QDateTime>("next");
        QTest::addColumn<int>("move");
        const int none = int(DayLogClockSets::Move::None);
        const int midnight = int(DayLogClockSets::Move::Midnight);
        const int set = int(DayLogClockSets::Move::Set);
        QTest::newRow("the next second") << moment("2026-12-14 10:00:00") << moment("2026-12-14 10:00:01") << none;
        QTest::newRow("back within the day") << moment("2026-12-14 10:00:00") << moment("2026-12-14 08:00:00")
                                             << none;
        QTest::newRow("past midnight") << moment("2026-12-14 23:59:59") << moment("2026-12-15 00:00:01")
                                       << midnight;
        QTest::newRow("over a night off") << moment("2026-12-14 20:00:00") << moment("2026-12-15 08:00:00")
                                          << midnight;
        QTest::newRow("past the year's end") << moment("2026-12-31 23:59:59") << moment("2027-01-01 00:00:01")
                                             << midnight;
        QTest::newRow("one day forward, later in the day")
            << moment("2026-12-14 10:00:00") << moment("2026-12-15 10:05:00") << set;
        QTest::newRow("one day forward, the same time of day")
            << moment("2026-12-14 10:00:00") << moment("2026-12-15 10:00:00") << set;
        QTest::newRow("two days forward") << moment("2026-12-14 20:00:00") << moment("2026-12-16 08:00:00") << set;
        QTest::newRow("a day back") << moment("2026-12-14 00:00:01") << moment("2026-12-13 23:59:59") << set;
        QTest::newRow("a year ahead") << moment("2026-12-14 10:00:00") << moment("2027-12-14 09:00:00") << set;
    }
    void aDayPassesOnlyPastMidnight()
    {
        QFETCH(QDateTime, last);
        QFETCH(QDateTime, next);
        QFETCH(int, move);
        QCOMPARE(int(DayLogClockSets::moveBetween(last.date(), last.time(), next.date(), next.time())), move);
    }

    // The record of clock sets is read whole or not at all: anything but
    // exactly its form is no record, and what is read is written back the
    // same.
    void aClockSetRecordIsReadWholeOrNotAtAll_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        const QByteArray header = "day-log clock sets 1\n";
        const QByteArray last = "last 2026-12-14 20:00:00\n";
        QByteArray sixteen;
        for (int day = 1; day <= 16; ++day)
            sixteen += "set 2026-11-" + QByteArray::number(day).rightJustified(2, '0') + " 3\n";
        QTest::newRow("sets") << header + last + "set 2026-12-14 0\nset 2025-12-20 3\n" << true;
        QTest::newRow("no set") << header + last << true;
        QTest::newRow("nothing yet") << header << true;
        QTest::newRow("sixteen sets") << header + last + sixteen << true;
        QTest::newRow("seventeen sets") << header + last + sixteen + "set 2026-12-01 0\n" << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("another form") << "day-log clock sets 2\n" + last << false;
        QTest::newRow("cut in a line") << header + last + "set 2026-12-1" << false;
        QTest::newRow("no last line feed") << header + last + "set 2026-12-14 0" << false;
        QTest::newRow("a date that is none") << header + last + "set 2026-02-30 0\n" << false;
        QTest::newRow("a date spelled otherwise") << header + last + "set 2026-2-3 0\n" << false;
        QTest::newRow("a time that is none") << header + "last 2026-12-14 24:00:00\n" << false;
        QTest::newRow("four midnights passed") << header + last + "set 2026-12-14 4\n" << false;
        QTest::newRow("a count of two digits") << header + last + "set 2026-12-14 00\n" << false;
        QTest::newRow("a carriage return") << header + last + "set 2026-12-14 0\r\n" << false;
        QTest::newRow("an empty line") << header + last + "\nset 2026-12-14 0\n" << false;
        QTest::newRow("the last line after a set") << header + "set 2026-12-14 0\n" + last << false;
        QTest::newRow("over 1 KiB") << header + last + QByteArray(1024, ' ') + "\n" << false;
    }
    void aClockSetRecordIsReadWholeOrNotAtAll()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        const std::optional<DayLogClockSets> record = DayLogClockSets::fromBytes(bytes);
        QCOMPARE(record.has_value(), read);
        if (record)
            QCOMPARE(record->toBytes(), bytes);
    }

    // Clocks as a unit meets them drive the logger over real day files,
    // through power cycles (a new logger over the same folder), one line a
    // wake-up; every line carries the real day it was written on, whatever
    // day file the clock sends it to. After every wake-up no line of the
    // last four days the unit really ran is gone: a move of the date that is
    // not the clock coming past midnight is a clock set, and the days logged
    // before it stay until four midnights have passed after it, through
    // further sets and across power cycles. At the end, the day files left.
    void daysTheUnitRanStayThroughClockSetsAndPowerCycles_data()
    {
        QTest::addColumn<QString>("before");           // real day files before the first wake-up
        QTest::addColumn<int>("linesADay");            // lines in each of them
        QTest::addColumn<qint64>("fileSystem");        // bytes; the share is 5 %
        QTest::addColumn<QList<ClockedWake>>("wakes"); // one line each
        QTest::addColumn<QString>("left");             // the day files at the end
        const qint64 roomy = 4000000;

        // Ordinary days from a first start (no record): running through
        // three nights, then switched off every night.
        Schedule ordinary;
        for (QDate day(2026, 12, 11); day <= QDate(2026, 12, 17); day = day.addDays(1)) {
            ordinary.right(QDateTime(day, QTime(8, 0, 0))).right(QDateTime(day, QTime(8, 0, 1)));
            ordinary.right(QDateTime(day, QTime(20, 0, 0)));
            if (day >= QDate(2026, 12, 14))
                ordinary.powerCycle();
        }
        QTest::newRow("a first start, then ordinary days") << "2026-12-01..2026-12-10" << 100 << roomy
                                                           << ordinary.wakes << "2026-12-01, 2026-12-11..2026-12-17";

        // The clock set one day forward at 10:00 and again every five
        // minutes, ten times, then put right; the days that follow.
        Schedule forward;
        forward.right(moment("2026-12-14 08:00:00")).right(moment("2026-12-14 09:59:59"));
        for (int set = 0; set < 10; ++set) {
            const QDateTime real = moment("2026-12-14 10:00:00").addSecs(set * 300);
            forward.wrong(real, real.addDays(set + 1)).wrong(real.addSecs(1), real.addDays(set + 1).addSecs(1));
        }
        forward.right(moment("2026-12-14 11:00:00")).right(moment("2026-12-14 20:00:00"));
        for (QDate day(2026, 12, 15); day <= QDate(2026, 12, 19); day = day.addDays(1))
            forward.right(QDateTime(day, QTime(8, 0))).right(QDateTime(day, QTime(20, 0)));
        QTest::newRow("one day forward every five minutes, ten times")
            << "2026-12-04..2026-12-13" << 100 << roomy << forward.wakes << "2026-12-16..2026-12-24";

        // A clock that moves between three dates at every wake-up: the real
        // one, a week back and three days ahead, for four days.
        Schedule three;
        int turn = 0;
        for (QDate day(2026, 12, 14); day <= QDate(2026, 12, 17); day = day.addDays(1))
            for (int hour = 8; hour <= 20; ++hour, ++turn) {
                const QDateTime real(day, QTime(hour, 0));
                three.wrong(real, real.addDays(QList<int>{0, -7, 3}[turn % 3]));
            }
        QTest::newRow("a clock between three dates") << "2026-12-07..2026-12-13" << 100 << roomy << three.wakes << "2026-12-07..2026-12-20";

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
            << "2026-12-01..2026-12-09" << 100 << roomy << weekBack.wakes
            << "2026-12-01..2026-12-03, 2026-12-07..2026-12-15";

        // Two clock sets in one run: five days ahead, running on for two
        // days, then set to the 21st; put right two days later.
        Schedule twoSets;
        twoSets.right(moment("2026-12-11 08:00:00"))
            .wrong(moment("2026-12-11 10:00:00"), moment("2026-12-16 10:00:00"))
            .wrong(moment("2026-12-11 20:00:00"), moment("2026-12-16 20:00:00"))
            .wrong(moment("2026-12-12 08:00:00"), moment("2026-12-17 08:00:00"))
            .wrong(moment("2026-12-13 08:00:00"), moment("2026-12-18 08:00:00"))
            .wrong(moment("2026-12-13 10:00:00"), moment("2026-12-21 10:00:00"))
            .wrong(moment("2026-12-13 20:00:00"), moment("2026-12-21 20:00:00"))
            .wrong(moment("2026-12-14 08:00:00"), moment("2026-12-22 08:00:00"))
            .wrong(moment("2026-12-15 08:00:00"), moment("2026-12-23 08:00:00"))
            .right(moment("2026-12-15 10:00:00"))
            .right(moment("2026-12-16 08:00:00"))
            .right(moment("2026-12-17 08:00:00"));
        QTest::newRow("two clock sets in one run") << "2026-12-04..2026-12-10" << 100 << roomy << twoSets.wakes
            << "2026-12-04, 2026-12-08..2026-12-11, 2026-12-15..2026-12-18, 2026-12-21..2026-12-23";

        // A vehicle clock a year behind for a week, the unit switched off
        // every night, put right across a power cycle; the day files take
        // about three and a half days' share.
        Schedule behind;
        for (QDate day(2026, 12, 14); day <= QDate(2026, 12, 21); day = day.addDays(1)) {
            for (int second = 0; second < 50; ++second) {
                const QDateTime real(day, QTime(8, 0, second));
                behind.wrong(real, day.day() < 21 ? real.addYears(-1) : real);
            }
            behind.powerCycle();
        }
        QTest::newRow("a year behind for a week, switched off every night")
            << "2026-12-10..2026-12-13" << 50 << qint64(276500) << behind.wakes
            << "2025-12-17..2025-12-20, 2026-12-11..2026-12-13, 2026-12-21";

        // The record damaged or lost over a power cycle: the run starts as
        // at a first start, and a clock set after it (a week back) is
        // recorded afresh and kept across the next power cycle.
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
            QTest::newRow(damage == PowerUp::RecordCut ? "the record cut in half" : "the record lost")
                << "2026-12-01..2026-12-09" << 100 << roomy << damaged.wakes
                << "2026-12-01..2026-12-04, 2026-12-08..2026-12-14";
        }
    }
    void daysTheUnitRanStayThroughClockSetsAndPowerCycles()
    {
        QFETCH(QString, before);
        QFETCH(int, linesADay);
        QFETCH(qint64, fileSystem);
        QFETCH(QList<ClockedWake>, wakes);
        QFETCH(QString, left);
        QMap<QDate, int> written; // lines by real day
        for (const QDate &day : datesOf(before)) {
            QVERIFY(writeMarkedDayFile(day, linesADay));
            written[day] = linesADay;
        }
        const FileSystemOfBytes size(fileSystem);
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogClockSets);
        auto logger = std::make_unique<locodata_update_thread>();
        for (const ClockedWake &wake : wakes) {
            const QString step = wake.real.toString(Qt::ISODate) + " clock " + wake.clock.toString(Qt::ISODate);
            if (wake.powerUp != PowerUp::None) {
                logger.reset();
                if (wake.powerUp == PowerUp::RecordCut) {
                    const QByteArray bytes = testsupport::RelocatedTree::read(record);
                    QVERIFY2(!bytes.isEmpty(), qPrintable(step + ": no record to cut"));
                    QVERIFY(testsupport::RelocatedTree::write(record, bytes.left(bytes.size() / 2)));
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
            QVERIFY2(lines(dayFile(wake.clock.date())).size() == linesBefore + 1, qPrintable(step));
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

    // When the day files pass their share, those no clock set keeps go
    // first, the oldest by name first; then those an older set keeps (here
    // of a vehicle clock a year behind, oldest by name of all), oldest
    // first; never today's, the newest set's nor the newest four named.
    void spaceBoundRemovesTheDaysOfOlderClockSetsLast_data()
    {
        QTest::addColumn<qint64>("fileSystem"); // the share is 5 %; day files of 1,000 bytes
        QTest::addColumn<QString>("left");
        const QString core = "2026-12-11..2026-12-14";
        QTest::newRow("within the share") << qint64(400000) << "2025-12-17..2025-12-20, 2026-11-01..2026-11-05, " + core;
        QTest::newRow("files no set keeps go first")
            << qint64(220000) << "2025-12-17..2025-12-20, 2026-11-03..2026-11-05, " + core;
        QTest::newRow("all of them") << qint64(160000) << "2025-12-17..2025-12-20, " + core;
        QTest::newRow("then those of the older set, oldest first")
            << qint64(140000) << "2025-12-18..2025-12-20, " + core;
        QTest::newRow("never the newest set's nor today's") << qint64(20000) << core;
    }
    void spaceBoundRemovesTheDaysOfOlderClockSetsLast()
    {
        QFETCH(qint64, fileSystem);
        QFETCH(QString, left);
        for (const QDate &day : datesOf("2025-12-17..2025-12-20, 2026-11-01..2026-11-05, 2026-12-11..2026-12-14"))
            QVERIFY(writeDayFile(day, 1000));
        // Two sets recorded: the newest keeps 11 to 14 December; an older
        // one, a midnight ago, those a vehicle clock a year behind logged.
        const QString record = platform::unitfiles::faultFile(platform::unitfiles::kDayLogClockSets);
        QVERIFY(testsupport::RelocatedTree::write(record, "day-log clock sets 1\nlast 2026-12-14 07:59:00\n"
                                                          "set 2026-12-14 0\nset 2025-12-20 1\n"));
        const FileSystemOfBytes size(fileSystem);
        DDU_Select = 0; // powered up, no line: only the share is checked
        platform::setFixedNow(moment("2026-12-14 08:00:00"));
        locodata_update_thread logger;
        logger.write_loco_data();
        QVERIFY2(dayFileDates() == datesOf(left), qPrintable("left: " + datesText(dayFileDates())));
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

    // The space bound keeps, beside today's days and the newest four by
    // name, the days the run logged before a clock set (here a vehicle
    // clock a year ahead): the date of the last line before it and the three
    // days before that stay, even when the kept set alone passes the share.
    // The set is recorded: the next run, at its start, keeps them too.
    void spaceBoundKeepsTheDaysLoggedBeforeAClockSet()
    {
        for (int day = 5; day <= 14; ++day)
            QVERIFY(writeDayFile(QDate(2024, 12, day), 300 * 1024));
        qint64 fileSystem = qint64(1) << 40; // room for all at the start
        platform::setFileSystemBytesSource([&fileSystem](const QString &) { return fileSystem; });
        const auto restore = qScopeGuard([] { platform::setFileSystemBytesSource({}); });
        const auto datesFrom = [](const QDate &first, const QDate &last) {
            QList<QDate> days;
            for (QDate day = first; day <= last; day = day.addDays(1))
                days << day;
            return days;
        };

        platform::setFixedNow(QDateTime(QDate(2024, 12, 14), QTime(20, 0)));
        locodata_update_thread logger;
        logger.write_loco_data();
        platform::setFixedNow(QDateTime(QDate(2025, 12, 14), QTime(20, 0, 1)));
        fileSystem = 20 * 1024 * 1024; // a share of 1 MiB: less than the kept set
        for (int line = 0; line < locodata_update_thread::kShareCheckLines; ++line) {
            logger.write_loco_data();
            platform::advanceFixedNow(1000);
        }
        const QDate ahead(2025, 12, 14);
        QVERIFY2(dayFileDates() == datesFrom({2024, 12, 11}, {2024, 12, 14}) + QList<QDate>{ahead},
                 qPrintable("left: " + datesText(dayFileDates())));

        locodata_update_thread nextRun;
        nextRun.write_loco_data();
        QVERIFY2(dayFileDates() == datesFrom({2024, 12, 11}, {2024, 12, 14}) + QList<QDate>{ahead},
                 qPrintable("left: " + datesText(dayFileDates())));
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
        locodata_update_thread logger;
        logger.start();
        QVERIFY(logger.isRunning());
        QElapsedTimer clock;
        clock.start();
        logger.stop();
        // Promises, so bounds that no time scale stretches: the logger
        // stops within 2 s (a sanitizer build allows its own slowdown), and
        // a stop ends the wait at once, not after the rest of the wake-up
        // period (a bound that a slowdown factor would blur, so plain).
        QVERIFY2(logger.wait(testsupport::promiseMs(2000)), qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < locodata_update_thread::kWakeMs, qPrintable(QString::number(clock.elapsed())));

        // requestInterruption() alone ends it within one wait slice.
        locodata_update_thread other;
        other.start();
        other.requestInterruption();
        QVERIFY(other.wait(5000));
    }
};

QTEST_GUILESS_MAIN(LocodataUpdateThreadTest)
#include "test_locodata_update_thread.moc"
