// The fault history file: its start-up content, appends in order through
// whole-file replacement, recovery of a corrupt file with the new record
// kept, the records that the subsystem fault list reads, and the bound:
// the newest records within the size bound, texts cut, a file changed
// behind the writer's back read again.

#include "screens/diagnosis/fault_history.h"
#include "platform/clock.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using faulthistory::Record;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList codes(const QVector<Record> &records)
{
    QStringList out;
    for (const Record &r : records)
        out << r.faultCode;
    return out;
}

const Record kMainPower{"1", "SS01", "05/03/2024 13:04:05", "F0101P2", "Loco 30001: oil warm\nReduce effort"};
const Record kBrake{"1", "SS10", "05/03/2024 13:05:00", "F1003P1", "Brake pipe low"};
const Record kOtherLoco{"2", "SS01", "05/03/2024 13:06:00", "F0102P1", "other locomotive"};

} // namespace

class TestFaultHistory : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A folder of its own for each case and row: a file's damage is
        // logged at most once a second for its path.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        path = dir->filePath("MessagesVCUB_temp.xml");
        QFile::remove(path);
    }
    void cleanup() { platform::clearFixedNow(); }

    void startUpContentIsTheEmptyRoot()
    {
        QVERIFY(writeBytes(path, "old records of another run"));
        QVERIFY(faulthistory::reset(path));
        QCOMPARE(contents(path).trimmed(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SUBSYSTEM/>"));
        QVERIFY(faulthistory::recordsFor("1", "ALL", path).isEmpty());
    }

    void appendsKeepTheirOrder()
    {
        QVERIFY(faulthistory::reset(path));
        QVERIFY(faulthistory::append(kMainPower, path));
        QVERIFY(faulthistory::append(kBrake, path));
        QVERIFY(faulthistory::append(kOtherLoco, path));

        const QVector<Record> all = faulthistory::recordsFor("1", "ALL", path);
        QCOMPARE(codes(all), (QStringList{"F0101P2", "F1003P1"}));
        QCOMPARE(all[0].time, kMainPower.time);
        QCOMPARE(all[0].faultMessage, kMainPower.faultMessage); // line feeds kept
        QCOMPARE(all[0].subsystem, QString("SS01"));

        // The document as a reader sees it: three records, elements in order,
        // indented by four spaces; no temporary file left beside it.
        const QString text = QString::fromUtf8(contents(path));
        QCOMPARE(text.count("<Message>"), 3);
        QVERIFY(text.contains("<SUBSYSTEM>\n    <Message>\n        <LocoType>1</LocoType>\n"
                              "        <SubsystemNo>SS01</SubsystemNo>\n        <Time>05/03/2024 13:04:05</Time>\n"
                              "        <FaultCode>F0101P2</FaultCode>\n"));
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"MessagesVCUB_temp.xml"});
    }

    void corruptOrMissingFileStartsAfreshWithTheNewRecord_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("cut document") << QByteArray("<?xml version=\"1.0\"?>\n<SUBSYSTEM>\n    <Message>\n        <Loco");
        QTest::newRow("wrong root") << QByteArray("<?xml version=\"1.0\"?>\n<OTHER><Message/></OTHER>\n");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("missing file") << QByteArray("-");
        QTest::newRow("nested without end")
            << "<SUBSYSTEM><Message><LocoType>" + QByteArray("<a>").repeated(100000) + "</LocoType></Message></SUBSYSTEM>";
        QTest::newRow("larger than the reader takes")
            << "<SUBSYSTEM><!--" + QByteArray(faulthistory::kMaxFileBytes, ' ') + "--></SUBSYSTEM>";
        QTest::newRow("a text over the bound")
            << "<SUBSYSTEM><Message><LocoType>1</LocoType><SubsystemNo>"
                   + QByteArray(faulthistory::kMaxFieldChars + 1, 'S') + "</SubsystemNo></Message></SUBSYSTEM>";
        QTest::newRow("more messages than the reader takes")
            << "<SUBSYSTEM>" + QByteArray("<Message/>").repeated(faulthistory::kMaxFileMessages + 1) + "</SUBSYSTEM>";
        QTest::newRow("a message of more fields than the reader takes")
            << "<SUBSYSTEM><Message>" + QByteArray("<Time/>").repeated(faulthistory::kMaxMessageFields + 1)
                   + "</Message></SUBSYSTEM>";
        QTest::newRow("an entity")
            << QByteArray("<!DOCTYPE SUBSYSTEM [<!ENTITY m \"<Message/>\">]><SUBSYSTEM>&m;</SUBSYSTEM>");
    }

    void corruptOrMissingFileStartsAfreshWithTheNewRecord()
    {
        QFETCH(QByteArray, before);
        if (before != "-")
            QVERIFY(writeBytes(path, before));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("fault history .* started afresh"));
        QVERIFY(faulthistory::append(kBrake, path));
        QVERIFY(faulthistory::append(kMainPower, path)); // and later records follow it
        QCOMPARE(codes(faulthistory::recordsFor("1", "ALL", path)), (QStringList{"F1003P1", "F0101P2"}));
    }

    void faultListSelection_data()
    {
        QTest::addColumn<QString>("loco");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("SS01 of loco 1") << "1" << "SS01" << QStringList{"F0101P2", "F9901P1"};
        QTest::newRow("SS10 of loco 1") << "1" << "SS10" << QStringList{"F1003P1", "F9901P1"};
        QTest::newRow("SS02 has none") << "1" << "SS02" << QStringList{};
        QTest::newRow("ALL of loco 1") << "1" << "ALL" << QStringList{"F0101P2", "F1003P1", "F9901P1", "F0000P0"};
        QTest::newRow("loco 2 apart") << "2" << "SS01" << QStringList{"F0102P1"};
    }

    void faultListSelection()
    {
        QFETCH(QString, loco);
        QFETCH(QString, code);
        QFETCH(QStringList, listed);
        QVERIFY(faulthistory::reset(path));
        for (const Record &r : {kMainPower, kBrake, kOtherLoco,
                                Record{"1", "SS01 SS10", "t", "F9901P1", "two subsystems"},
                                Record{"1", "", "t", "F0000P0", ""}}) // empty lines still recorded
            QVERIFY(faulthistory::append(r, path));
        QCOMPARE(codes(faulthistory::recordsFor(loco, code, path)), listed);
    }

    // A fault that comes and goes for a whole run: the file keeps the newest
    // records within its bound, in order, and stops growing.
    void keepsTheNewestRecordsWithinItsBound()
    {
        QVERIFY(faulthistory::reset(path));
        constexpr int kAppends = 1600; // the bound holds some 900
        qint64 largest = 0;
        for (int i = 0; i < kAppends; ++i) {
            const Record r{"1", i % 2 ? "SS01" : "SS10", "05/03/2024 13:04:05", QString("F%1").arg(i),
                           "Loco 30001: main circuit breaker open\nReduce effort and call the maintenance"};
            QVERIFY(faulthistory::append(r, path));
            largest = std::max(largest, QFileInfo(path).size());
        }
        QVERIFY2(largest <= faulthistory::kMaxRecordBytes + 100, qPrintable(QString::number(largest)));

        const QStringList kept = codes(faulthistory::recordsFor("1", "ALL", path));
        QVERIFY(kept.size() > 500 && kept.size() < kAppends);
        // The newest ones, without a gap: the last append is last.
        const int first = kAppends - int(kept.size());
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(kept[i], QString("F%1").arg(first + i));
    }

    void textsAreCutAndStayReadable()
    {
        QVERIFY(faulthistory::reset(path));
        const QString longMessage = QString(faulthistory::kMaxFieldChars + 500, 'm');
        QVERIFY(faulthistory::append({"1", "SS01 <&>\x01", "t", "F1", longMessage}, path));
        const QVector<Record> records = faulthistory::recordsFor("1", "SS01", path);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].faultMessage, longMessage.left(faulthistory::kMaxFieldChars));
        QCOMPARE(records[0].subsystem, QString("SS01 <&>")); // escaped, the control character dropped
    }

    // The writer keeps the records in memory; a file that someone else
    // wrote (or emptied) since is read again before the next append.
    void aFileChangedBehindTheWriterIsReadAgain()
    {
        QVERIFY(faulthistory::reset(path));
        QVERIFY(faulthistory::append(kMainPower, path));
        QVERIFY(writeBytes(path, "<?xml version=\"1.0\"?>\n<SUBSYSTEM><Message><LocoType>1</LocoType>"
                                 "<SubsystemNo>SS05</SubsystemNo><Time>t</Time><FaultCode>F0500P1</FaultCode>"
                                 "<FaultMessage>from elsewhere</FaultMessage></Message></SUBSYSTEM>\n"));
        QVERIFY(faulthistory::append(kBrake, path));
        QCOMPARE(codes(faulthistory::recordsFor("1", "ALL", path)), (QStringList{"F0500P1", "F1003P1"}));

        QVERIFY(faulthistory::reset(path));
        QVERIFY(faulthistory::append(kOtherLoco, path));
        QVERIFY(faulthistory::recordsFor("1", "ALL", path).isEmpty());
        QCOMPARE(codes(faulthistory::recordsFor("2", "ALL", path)), QStringList{"F0102P1"});
    }

    // A history that cannot be written (a folder at its name, its folder
    // gone, a full storage) fails every append while messages keep coming:
    // the failures are logged at most once an interval with their count,
    // and the file is not read again while it stays as it was, so the
    // records of the failed appends are still there for the first write
    // that succeeds.
    void failedAppendsAreLoggedAtAPace_data()
    {
        QTest::addColumn<bool>("folderAtTheName"); // else the history's folder is gone
        QTest::newRow("a folder at the name") << true;
        QTest::newRow("the folder gone") << false;
    }
    void failedAppendsAreLoggedAtAPace()
    {
        QFETCH(bool, folderAtTheName);
        platform::setFixedNow(QDateTime(QDate(2024, 3, 5), QTime(13, 0)));
        const QString folder = dir->filePath("history");
        const QString history = folder + "/MessagesVCUB_temp.xml";
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(faulthistory::reset(history));
        if (folderAtTheName) {
            QVERIFY(QFile::remove(history));
            QVERIFY(QDir().mkpath(history));
        } else {
            QVERIFY(QDir(folder).removeRecursively());
        }

        LogCapture log;
        constexpr int kAppends = 50;
        auto record = [](int i) { return Record{"1", "SS01", "t", QString("F%1").arg(i), "m"}; };
        for (int i = 0; i < kAppends; ++i)
            QVERIFY(!faulthistory::append(record(i), history));
        // One line for the failures, and those of the first look at the file.
        QVERIFY2(log.lines().size() <= 3, qPrintable(QString::number(log.lines().size())));
        QCOMPARE(log.lines().filter("Fault history").size(), 1);

        // An interval later, the next failure brings one line with the count
        // of those held back since the first line.
        log.clear();
        platform::advanceFixedNow(1000);
        QVERIFY(!faulthistory::append(record(kAppends), history));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().contains(QStringLiteral("(%1 more times)").arg(kAppends - 1)),
                 qPrintable(log.lines().first()));

        // The obstacle gone, the next append writes.
        if (folderAtTheName)
            QVERIFY(QDir(history).removeRecursively());
        else
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(faulthistory::append(record(kAppends + 1), history));
        const QStringList written = codes(faulthistory::recordsFor("1", "ALL", history));
        QCOMPARE(written.last(), QString("F%1").arg(kAppends + 1));
        if (!folderAtTheName)
            QCOMPARE(written.size(), kAppends + 2); // nothing was there to read again
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

QTEST_GUILESS_MAIN(TestFaultHistory)
#include "test_fault_history.moc"
