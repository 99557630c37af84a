// The parameter log: line format, the gates, one line per second, the day
// files and their clean-up, and a bounded stop. The clock is fixed and each
// wake-up is driven directly with write_loco_data().
#include "bus/locodata_update_thread.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QtTest>

#include <memory>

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

} // namespace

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
        QCOMPARE(QDir(platform::faultDir()).entryList(QDir::Files).size(), logged ? 1 : 0);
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

    // Nothing is removed at the start nor on the passes that follow, whatever
    // the day files' dates, so that a maintainer can still export them after
    // a power-up; the old ones go when the date changes during the run.
    void oldDayFilesSurviveTheStartAndGoWhenTheDateChanges_data()
    {
        QTest::addColumn<QDate>("startDay");
        QTest::addColumn<QString>("afterMidnight"); // the March day files left after the next midnight
        QTest::newRow("started on the newest file's day") << QDate(2024, 3, 10) << "8,9,10,11";
        QTest::newRow("started days after the newest file") << QDate(2024, 3, 13) << "9,10,13,14";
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
        // goes to its own file, and the files beyond the newest four go.
        platform::setFixedNow(QDateTime(startDay.addDays(1), QTime(0, 0, 1)));
        logger.write_loco_data();
        QCOMPARE(lines(dayFile(startDay.addDays(1))).size(), 1);
        QCOMPARE(remaining(), afterMidnight);
        QVERIFY(!QFile::exists(lastYear));
        QVERIFY(QFile::exists(platform::faultDir() + "LOCO_DETAILS_notes.txt"));
        QVERIFY(QFile::exists(platform::faultDir() + "ENG_File"));
    }

    // The clean-up keeps the day files of the newest four dates in their
    // names, whatever the clock says: a clock years ahead adds its own day
    // files and the old ones go one a day, never all at once. The file being
    // written is never removed, even when it is older than the others.
    void cleanUpFollowsTheFilesOwnDates_data()
    {
        QTest::addColumn<QList<QDateTime>>("wakeUps"); // with a cab and ICP data: one line each
        QTest::addColumn<QStringList>("kept");         // the day files left, oldest first
        const QTime noon(12, 0);
        QTest::newRow("ordinary days")
            << QList<QDateTime>{{QDate(2024, 3, 10), noon}, {QDate(2024, 3, 11), QTime(0, 0, 1)}}
            << QStringList{"08_03_2024", "09_03_2024", "10_03_2024", "11_03_2024"};
        QTest::newRow("years ahead, then the next midnight")
            << QList<QDateTime>{{QDate(2024, 3, 10), noon},
                                {QDate(2027, 6, 1), noon},
                                {QDate(2027, 6, 2), QTime(0, 0, 1)}}
            << QStringList{"09_03_2024", "10_03_2024", "01_06_2027", "02_06_2027"};
        QTest::newRow("years ahead for a week")
            << QList<QDateTime>{{QDate(2027, 6, 1), noon}, {QDate(2027, 6, 2), noon}, {QDate(2027, 6, 3), noon},
                                {QDate(2027, 6, 4), noon}, {QDate(2027, 6, 5), noon}}
            << QStringList{"02_06_2027", "03_06_2027", "04_06_2027", "05_06_2027"};
        QTest::newRow("set back a year, then the next day")
            << QList<QDateTime>{{QDate(2023, 3, 10), noon}, {QDate(2023, 3, 11), noon}}
            << QStringList{"11_03_2023", "07_03_2024", "08_03_2024", "09_03_2024", "10_03_2024"};
    }
    void cleanUpFollowsTheFilesOwnDates()
    {
        QFETCH(QList<QDateTime>, wakeUps);
        QFETCH(QStringList, kept);
        for (int day = 1; day <= 10; ++day)
            QVERIFY(touch(dayFile(QDate(2024, 3, day))));
        DDU_Select = 3;
        publishIcpNode(3);
        locodata_update_thread logger;
        for (const QDateTime &moment : wakeUps) {
            platform::setFixedNow(moment);
            logger.write_loco_data();
            QVERIFY(QFile::exists(dayFile(moment.date())));
        }
        QMap<QDate, QString> left;
        for (const QString &name : QDir(platform::faultDir()).entryList({"LOCO_DETAILS_*.txt"}, QDir::Files))
            left.insert(QDate::fromString(name, "'LOCO_DETAILS_'dd_MM_yyyy'.txt'"), name.mid(13, 10));
        QCOMPARE(QStringList(left.values()), kept);
    }

    void noCleanUpWhileTheClockIsNotSet()
    {
        QVERIFY(touch(dayFile(QDate(2017, 12, 1))));
        platform::setFixedNow(at(platform::kLastUnsetClockSecs));
        locodata_update_thread logger;
        logger.write_loco_data();
        QVERIFY(QFile::exists(dayFile(QDate(2017, 12, 1))));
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
        // Promises, so plain bounds that no time scale stretches: the
        // logger stops within 2 s, and a stop ends the wait at once, not
        // after the rest of the wake-up period.
        QVERIFY2(logger.wait(2000), qPrintable(QString::number(clock.elapsed())));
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
