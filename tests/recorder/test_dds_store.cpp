// The DDS record store on real files: start-up checks and repairs, the
// bookkeeping document, writing, rotation at 2000 records, the patch when a
// fault goes, and the rows handed to the diagnosis screen.
#include "recorder/dds_record.h"
#include "recorder/dds_store.h"
#include "recorder_fixture.h"
#include "support/limited_log.h"
#include "support/log_capture.h"
#include "support/planted_files.h"

#include <QRegularExpression>

#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace {

QString file1() { return DDS_File_Path(1); }
QString file2() { return DDS_File_Path(2); }

// A record of fault `fault` from `processor` with reference number `ref`.
DDS_All_Variable recordOf(int ref, const QString &fault = "5", const QString &processor = "FLG1",
                          const QString &disturbance = "1")
{
    DDS_All_Variable v;
    v.DateTimeOn = "01/02/2023 10:00:00";
    v.DateTimeOff = QString(19, ' ');
    v.TicksOff = QString(5, ' ');
    v.DisturbanceCounter = disturbance;
    v.FaultNumber = fault;
    v.ProcessorName = processor;
    v.PROC = processor;
    v.FaultMessage = "Message " + fault;
    v.RefNumber = QString::number(ref);
    v.SeqNumber = "1";
    v.MVBDevID = "20";
    v.TicksOn = "100";
    v.LimitValue = "1";
    v.Active = "1";
    v.EnvNumWords = "0";
    v.EnvDataOldest = "0";
    v.EnvNumBlocks = "0";
    v.EnvDataTrigger = "0";
    v.MVBDev = processor;
    return v;
}

// `count` records with reference numbers from `firstRef`, as bytes.
QByteArray records(int count, int firstRef = 1)
{
    QByteArray bytes;
    bytes.reserve(count * Max_DDS_Char);
    for (int i = 0; i < count; ++i)
        bytes += ddsrecord::build(recordOf(firstRef + i));
    return bytes;
}

// A row's bookkeeping that is not written at all.
const QByteArray kNoDocument("(no document)");

QByteArray infoDoc(int ref, int total, int fresh)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DDS_REFERENCE>\n    <RTN>\n"
                          "        <RefNumber>%1</RefNumber>\n        <TotalDDS>%2</TotalDDS>\n"
                          "        <NewDDS>%3</NewDDS>\n    </RTN>\n</DDS_REFERENCE>\n")
        .arg(ref)
        .arg(total)
        .arg(fresh)
        .toUtf8();
}

DDS_Table_Update popRow()
{
    DDS_Table_Update row;
    if (!dds_table_update.pop(row))
        row.state = -1;
    return row;
}

int info(int i) { return dds_info[i].load(); }

// A full disk for this process while it lives: files may grow to `bytes`
// and no further (a write past that is refused, one that crosses it is cut
// short), the bookkeeping's replacement too once `bytes` is below its size.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes)
    {
        previousSignal_ = ::signal(SIGXFSZ, SIG_IGN); // a refused write fails, it does not end the test
        held_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
        rlimit full = previous_;
        full.rlim_cur = bytes;
        held_ = held_ && ::setrlimit(RLIMIT_FSIZE, &full) == 0;
    }
    ~FullDisk()
    {
        if (held_)
            ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousSignal_);
    }
    bool held() const { return held_; }

private:
    rlimit previous_{};
    bool held_ = false;
    void (*previousSignal_)(int) = nullptr;
};

} // namespace

class DdsStoreTest : public QObject {
    Q_OBJECT
    RecorderFixture fx;

private slots:
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    // ---- DDS_FileNo ----

    void fileNumberAtStart_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<none>" = no file
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("missing: file 1, not created") << QByteArray("<none>") << 1 << QByteArray("<none>");
        QTest::newRow("empty: rewritten as 1") << QByteArray() << 1 << QByteArray("1\n");
        QTest::newRow("1") << QByteArray("1\n") << 1 << QByteArray("1\n");
        QTest::newRow("2 with blanks") << QByteArray(" 2 \n") << 2 << QByteArray(" 2 \n");
        QTest::newRow("3: file 1, rewritten") << QByteArray("3\n") << 1 << QByteArray("1\n");
        QTest::newRow("0: file 1, rewritten") << QByteArray("0\n") << 1 << QByteArray("1\n");
        QTest::newRow("garbage: file 1, rewritten") << QByteArray("x\n") << 1 << QByteArray("1\n");
    }
    void fileNumberAtStart()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, number);
        QFETCH(QByteArray, after);
        if (content != "<none>")
            fx.write(DDS_FileNo_DIR(), content);
        DDS_File_No = 2; // the value read must replace whatever was there
        if (content == "<none>") {
            DDS_File_No = 1;
            QTest::ignoreMessage(QtDebugMsg, qPrintable("Unable to open Read DDS Fault file " + DDS_FileNo_DIR()));
        } else if (after != content && !content.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("DDS_FileNo holds"));
        }
        file_thread::Read_DDS_File();
        QCOMPARE(DDS_File_No.load(), number);
        QCOMPARE(DDS_Fault_DIR(), DDS_File_Path(number));
        QCOMPARE(QFile::exists(DDS_FileNo_DIR()) ? fx.read(DDS_FileNo_DIR()) : QByteArray("<none>"), after);
    }

    // A damaged or lost DDS_FileNo: the current file is judged from the
    // files (the one not full; of two partial or two full ones, the one with
    // the newest record), DDS_FileNo is rewritten, and the next record
    // empties no file that holds the newest records. The newer records may
    // be numbered past the largest int, below the older ones.
    void damagedFileNumberIsJudgedFromTheFiles_data()
    {
        QTest::addColumn<int>("count1");
        QTest::addColumn<int>("count2");
        QTest::addColumn<bool>("newerIn2"); // file 2's records have the higher numbers
        QTest::addColumn<QByteArray>("fileNo");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("acrossTheWrap"); // the newer numbered on from the smallest int
        const int full = Max_DDS_NO;
        for (const QByteArray &damage : {QByteArray("<none>"), QByteArray(), QByteArray("x7\n"), QByteArray("3\n")}) {
            const QByteArray shown = damage.trimmed(); // outlives the row names that point into it
            const char *how = damage == "<none>" ? "lost" : damage.isEmpty() ? "empty" : shown.constData();
            QTest::addRow("%s: full, empty", how) << full << 0 << false << damage << 2 << false;
            QTest::addRow("%s: full, partial newer", how) << full << 5 << true << damage << 2 << false;
            QTest::addRow("%s: partial newer, full", how) << 5 << full << false << damage << 1 << false;
            QTest::addRow("%s: empty, partial", how) << 0 << 5 << true << damage << 2 << false;
            QTest::addRow("%s: partial, partial newer", how) << 3 << 5 << true << damage << 2 << false;
            QTest::addRow("%s: partial newer, partial", how) << 3 << 5 << false << damage << 1 << false;
            QTest::addRow("%s: full, full newer", how) << full << full << true << damage << 2 << false;
            QTest::addRow("%s: both empty", how) << 0 << 0 << false << damage << 1 << false;
        }
        // Readable, but naming the full file while the other holds newer records.
        QTest::newRow("1 names a full file, 2 newer") << full << 5 << true << QByteArray("1\n") << 2 << false;
        QTest::newRow("2 names a full file, 1 newer") << 5 << full << false << QByteArray("2\n") << 1 << false;
        QTest::newRow("lost, across the wrap: partial, partial newer")
            << 3 << 5 << true << QByteArray("<none>") << 2 << true;
        QTest::newRow("lost, across the wrap: partial newer, partial")
            << 3 << 5 << false << QByteArray("<none>") << 1 << true;
        QTest::newRow("lost, across the wrap: full, full newer")
            << full << full << true << QByteArray("<none>") << 2 << true;
        QTest::newRow("lost, across the wrap: full newer, full")
            << full << full << false << QByteArray("<none>") << 1 << true;
        QTest::newRow("across the wrap: 1 names a full file, 2 newer")
            << full << 5 << true << QByteArray("1\n") << 2 << true;
        QTest::newRow("across the wrap: 2 names a full file, 1 newer")
            << 5 << full << false << QByteArray("2\n") << 1 << true;
    }
    void damagedFileNumberIsJudgedFromTheFiles()
    {
        QFETCH(int, count1);
        QFETCH(int, count2);
        QFETCH(bool, newerIn2);
        QFETCH(QByteArray, fileNo);
        QFETCH(int, current);
        QFETCH(bool, acrossTheWrap);
        const int max = std::numeric_limits<int>::max();
        const int older = acrossTheWrap ? max - (Max_DDS_NO - 1) : 1;
        const int newer = acrossTheWrap ? std::numeric_limits<int>::min() : 5000;
        fx.write(file1(), records(count1, newerIn2 ? older : newer));
        fx.write(file2(), records(count2, newerIn2 ? newer : older));
        if (fileNo != "<none>")
            fx.write(DDS_FileNo_DIR(), fileNo);
        DDS_File_No = 3 - current; // the judged value must replace whatever was there
        file_thread::Read_DDS_File();
        QCOMPARE(DDS_File_No.load(), current);
        if (count1 + count2 > 0 || fileNo != "<none>")
            QCOMPARE(fx.read(DDS_FileNo_DIR()), QByteArray::number(current) + "\n");

        // The next record: every record of the file holding the newest ones stays.
        const int newestFile = count1 == 0 && count2 == 0 ? 1 : (newerIn2 && count2 > 0) || count1 == 0 ? 2 : 1;
        const QByteArray newestBefore = fx.read(DDS_File_Path(newestFile));
        file_thread::DDS_Data_Write(recordOf(9999));
        QVERIFY(fx.read(DDS_File_Path(newestFile)).startsWith(newestBefore));
        QCOMPARE(fx.read(DDS_File_Path(current)).right(Max_DDS_Char), ddsrecord::build(recordOf(9999)));
    }

    // ---- Start-up cut ----

    void startUpCutsToWholeRecords()
    {
        fx.write(file1(), records(12) + QByteArray(345, 'x'));
        QTest::ignoreMessage(QtDebugMsg, "ALL is not ok 12345");
        file_thread::DDS_File_Check();
        QCOMPARE(fx.size(file1()), qint64(12000));

        QTest::ignoreMessage(QtDebugMsg, "ALL is ok");
        file_thread::DDS_File_Check();
        QCOMPARE(fx.read(file1()), records(12));

        DDS_File_No = 2; // a missing current file is created empty
        QTest::ignoreMessage(QtDebugMsg, "ALL is ok");
        file_thread::DDS_File_Check();
        QCOMPARE(fx.size(file2()), qint64(0));
    }

    // ---- Bookkeeping ----

    // A start on a unit that has never recorded an event: no DDS file and
    // no bookkeeping. Each line about a file it could not find or open names
    // that file after its words, so a maintainer knows which one.
    void startWithoutRecordsNamesTheFilesItMisses()
    {
        QFile::remove(file1());
        QFile::remove(file2());
        QFile::remove(DDS_Reference_Dir());
        LogCapture log;
        file_thread::Read_DDS_File();
        file_thread::DDS_File_Check();
        file_thread::DDS_INFO_Read();
        file_thread::DDS_INFO_Check();
        const QStringList lines = log.lines();
        const QStringList missing = lines.filter(QRegularExpression("^(File Not Found|unable to open xml file)"));
        QVERIFY2(!missing.isEmpty(), qPrintable(lines.join('\n')));
        const QStringList named{"File Not Found " + file1(), "File Not Found " + file2(),
                                "unable to open xml file " + DDS_Reference_Dir()};
        for (const QString &line : missing)
            QVERIFY2(named.contains(line), qPrintable(line));
    }

    void bookkeepingDocumentIsWrittenWhole()
    {
        dds_info[0] = 12;
        dds_info[1] = 34;
        dds_info[2] = 5;
        file_thread::DDS_INFO_Write();
        QCOMPARE(fx.read(DDS_Reference_Dir()), infoDoc(12, 34, 5));
        // No temporary files are left beside it.
        QCOMPARE(QDir(platform::faultDir()).entryList(QDir::Files), QStringList{"DDSref_temp.xml"});

        dds_info[0] = 0;
        dds_info[1] = 0;
        dds_info[2] = 0;
        file_thread::DDS_INFO_Read();
        QCOMPARE(info(0), 12);
        QCOMPARE(info(1), 34);
        QCOMPARE(info(2), 5);
    }

    void bookkeepingReadingIsLenient()
    {
        fx.write(DDS_Reference_Dir(), infoDoc(7, 8, 9) + "garbage<<>>after the root");
        file_thread::DDS_INFO_Read();
        QCOMPARE(info(0), 7);
        QCOMPARE(info(1), 8);
        QCOMPARE(info(2), 9);

        fx.write(DDS_Reference_Dir(),
                 "<X><RTN><RefNumber>abc</RefNumber><Other>5</Other><NewDDS>3</NewDDS></RTN>"
                 "<RTN><NewDDS>4</NewDDS></RTN></X>");
        file_thread::DDS_INFO_Read();
        QCOMPARE(info(0), 0); // not a number
        QCOMPARE(info(1), 8); // not in the document: kept
        QCOMPARE(info(2), 4); // a later element overrides

        QFile::remove(DDS_Reference_Dir());
        QTest::ignoreMessage(QtDebugMsg, qPrintable("unable to open xml file " + DDS_Reference_Dir()));
        file_thread::DDS_INFO_Read();
        QCOMPARE(info(1), 8);
    }

    void countersAgreeWithTheFilesAtStart_data()
    {
        QTest::addColumn<int>("current");   // records in the current file 1
        QTest::addColumn<int>("older");     // records in file 2
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<int>("ref");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("fresh");
        QTest::newRow("both empty") << 0 << 0 << infoDoc(50, 50, 50) << 0 << 0 << 0;
        QTest::newRow("NewDDS clipped to the records") << 100 << 0 << infoDoc(100, 150, 150) << 100 << 100 << 100;
        // A negative count is none the program wrote (damaged storage): as
        // a lost count, every record held is new, none left out of an
        // export of new ones.
        QTest::newRow("NewDDS below zero: every record new") << 10 << 0 << infoDoc(10, 10, -5) << 10 << 10 << 10;
        QTest::newRow("RefNumber from the last record") << 10 << 0 << infoDoc(3, 3, 2) << 10 << 10 << 2;
        QTest::newRow("right after a rotation: document's RefNumber") << 0 << 2000 << infoDoc(2000, 2000, 7) << 2000
                                                                      << 2000 << 7;
        // The count of new records lost with the document (a removed file,
        // damaged storage): every record held counts as new, so none is
        // left out of an export of new ones.
        QTest::newRow("bookkeeping lost right after a rotation: numbering goes on, every record new")
            << 0 << 2000 << kNoDocument << 2000 << 2000 << 2000;
        QTest::newRow("bookkeeping lost: every record new") << 1181 << 0 << kNoDocument << 1181 << 1181 << 1181;
        QTest::newRow("bookkeeping empty: every record new") << 700 << 0 << QByteArray() << 700 << 700 << 700;
        const QByteArray whole = infoDoc(1181, 1181, 4);
        QTest::newRow("bookkeeping cut before its count of new records: every record new")
            << 1181 << 0 << whole.left(whole.indexOf("<NewDDS>") + 9) << 1181 << 1181 << 1181;
        QTest::newRow("bookkeeping cut after its count of new records: the count kept")
            << 1181 << 0 << whole.left(whole.indexOf("</RTN>")) << 1181 << 1181 << 4;
        QTest::newRow("count of new records not a number: every record new")
            << 30 << 0 << infoDoc(30, 30, 4).replace("<NewDDS>4", "<NewDDS>x4") << 30 << 30 << 30;
        QTest::newRow("count of new records empty: every record new")
            << 30 << 0 << infoDoc(30, 30, 4).replace("<NewDDS>4</NewDDS>", "<NewDDS/>") << 30 << 30 << 30;
        QTest::newRow("count of new records past the ints: every record new")
            << 30 << 0 << infoDoc(30, 30, 4).replace("<NewDDS>4", "<NewDDS>99999999999") << 30 << 30 << 30;
    }
    void countersAgreeWithTheFilesAtStart()
    {
        QFETCH(int, current);
        QFETCH(int, older);
        QFETCH(QByteArray, doc);
        QFETCH(int, ref);
        QFETCH(int, total);
        QFETCH(int, fresh);
        fx.write(file1(), records(current));
        if (older)
            fx.write(file2(), records(older));
        if (doc != kNoDocument)
            fx.write(DDS_Reference_Dir(), doc);
        file_thread::DDS_INFO_Read();
        file_thread::DDS_INFO_Check();
        QCOMPARE(info(0), ref);
        QCOMPARE(info(1), total);
        QCOMPARE(info(2), fresh);
    }

    // ---- Writing ----

    void writeAppendsARecordAndARow_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short number padded") << "7" << "0007";
        QTest::newRow("long number whole") << "12345" << "12345";
    }
    void writeAppendsARecordAndARow()
    {
        QFETCH(QString, fault);
        QFETCH(QString, shown);
        fx.write(file1(), records(3));
        DDS_All_Variable record = recordOf(4, fault, "FLG2", "66");
        record.SUB = "Sub";
        record.SIGNALNAME = "Sig";
        record.SYMPTOME = "Sym";
        record.URSACHEN = "Cau";
        record.BEMERKUNG = "Adv";
        file_thread::DDS_Data_Write(record);

        const QByteArray bytes = fx.read(file1());
        QCOMPARE(bytes.size(), 4 * Max_DDS_Char);
        QCOMPARE(bytes.mid(3 * Max_DDS_Char), ddsrecord::build(record));

        const DDS_Table_Update row = popRow();
        QCOMPARE(row.state, 1);
        const DiagnosisRow &r = row.row;
        const QStringList texts{r.timeOn, r.timeOff, r.proc,    r.processorName, r.sub,         r.faultText,
                                r.signalName, r.symptom, r.cause, r.advice,  r.disturbance, r.fault};
        const QStringList expected{"01/02/2023 10:00:00", "---", "FLG2", "FLG2", "Sub", shown + ": Message " + fault,
                                   "Sig", "Sym", "Cau", "Adv", "66", shown};
        QCOMPARE(texts, expected);
        QVERIFY(dds_table_update.empty());
    }

    // A folder where the current DDS file belongs (put there by an import):
    // it holds no record however large it reports itself, every record
    // bound for it is lost and counted as such, and the store says which
    // file it cannot write until a record lands again.
    void folderAtTheCurrentFileHoldsNoRecordsAndIsReported()
    {
        fx.write(file1(), records(Max_DDS_NO));
        QVERIFY(QDir().mkpath(file2()));
        // Entries enough for a folder of over 1000 bytes on any file system.
        for (int i = 0; i < 60; ++i)
            QVERIFY(QDir().mkpath(file2() + "/sub" + QString::number(i)));
        DDS_File_No = 2;
        file_thread::DDS_INFO_Check();
        QCOMPARE(file_thread::Check_File_Size(2), 0);
        QCOMPARE(info(DdsInfo::TotalDDS), Max_DDS_NO);

        file_thread::DDS_Record_Write(recordOf(0));
        QCOMPARE(info(DdsInfo::TotalDDS), Max_DDS_NO);
        QCOMPARE(ddsstore::writeFault(), file2());
        QVERIFY(dds_table_update.empty());

        QVERIFY(QDir(file2()).removeRecursively());
        file_thread::DDS_Record_Write(recordOf(0));
        QCOMPARE(info(DdsInfo::TotalDDS), Max_DDS_NO + 1);
        QCOMPARE(ddsstore::writeFault(), QString());
    }

    // A pipe, a link or a folder at the older DDS file: the start-up, the
    // loader's read, the export's snapshot and the transfer's copy pass it
    // by at once; the two last say that a file could not be read.
    void olderFileThatIsNoRegularFile_data()
    {
        testsupport::planted::addKindRows();
    }
    void olderFileThatIsNoRegularFile()
    {
        using namespace testsupport::planted;
        QFETCH(int, kind);
        const QString outside = fx.tmp->filePath(QStringLiteral("elsewhere"));
        fx.write(file1(), records(3));
        QVERIFY(plant(Kind(kind), file2(), outside));
        if (Kind(kind) == Kind::Link) // records a link must not bring in
            fx.write(outside, records(2, 100));
        const auto unblock = [] { unblockPipe(file2()); };
        const int guardMs = testsupport::scaledMs(10000); // only against a hang

        QVERIFY2(endsWithin(guardMs, [] { file_thread::DDS_INFO_Check(); }, unblock), "start-up waited on DDS_fault2");
        QCOMPARE(info(DdsInfo::RefNumber), 3);
        QVector<DDS_All_Variable> loaded;
        QVERIFY2(endsWithin(guardMs, [&] { loaded = ddsstore::readAll(); }, unblock), "the load waited on DDS_fault2");
        QCOMPARE(loaded.size(), 3);
        ddsstore::Snapshot snapshot;
        QVERIFY2(endsWithin(guardMs, [&] { snapshot = ddsstore::snapshot(); }, unblock), "the export waited");
        QVERIFY(snapshot.readFailed);
        ddsstore::FileCopies copies;
        QVERIFY2(endsWithin(guardMs, [&] { copies = ddsstore::fileBytes(); }, unblock), "the transfer waited");
        QVERIFY(copies.readFailed);
        QVERIFY(copies.present[1]);
        QCOMPARE(copies.bytes[1], QByteArray());
    }

    // A link at the current file: a record is not written through it, and
    // the write fault names the file.
    void linkAtTheCurrentFileIsNotWrittenThrough()
    {
        const QString outside = fx.tmp->filePath(QStringLiteral("ZELK_DDU"));
        QVERIFY(testsupport::planted::plant(testsupport::planted::Kind::Link, file1(), outside));
        file_thread::DDS_File_Check();
        file_thread::DDS_Record_Write(recordOf(0));
        QCOMPARE(fx.read(outside), testsupport::planted::kLinkTarget);
        QCOMPARE(ddsstore::writeFault(), file1());
        QCOMPARE(info(DdsInfo::TotalDDS), 0);
        QVERIFY(dds_table_update.empty());
    }

    void rotationAt2000_data()
    {
        QTest::addColumn<int>("newBefore");
        QTest::addColumn<int>("newAfter");
        // The emptied file's records are gone; every one the full file
        // keeps that was new stays new.
        QTest::newRow("more new records than held: all held are new") << 2500 << 2000;
        QTest::newRow("fewer new records than held stay as many") << 1800 << 1800;
    }
    void rotationAt2000()
    {
        QFETCH(int, newBefore);
        QFETCH(int, newAfter);
        fx.write(file1(), records(1999));
        fx.write(file2(), records(700, 9000));
        dds_info[2] = newBefore;

        file_thread::DDS_Data_Write(recordOf(2000));
        // The 2000th record went into file 1; then file 2 was emptied and
        // became current.
        QCOMPARE(fx.size(file1()), qint64(2000 * Max_DDS_Char));
        DDS_All_Variable last;
        QVERIFY(ddsrecord::parse(fx.read(file1()).right(Max_DDS_Char), &last));
        QCOMPARE(last.RefNumber, QString("2000"));
        QCOMPARE(fx.size(file2()), qint64(0));
        QCOMPARE(DDS_File_No.load(), 2);
        QCOMPARE(fx.read(DDS_FileNo_DIR()), QByteArray("2\n"));
        QCOMPARE(info(1), 2000);
        QCOMPARE(info(2), newAfter);

        file_thread::DDS_Data_Write(recordOf(2001));
        QCOMPARE(fx.size(file2()), qint64(Max_DDS_Char));
        QCOMPARE(fx.size(file1()), qint64(2000 * Max_DDS_Char));
    }

    void rotationGoesBackToFile1()
    {
        DDS_File_No = 2;
        fx.write(file2(), records(1999));
        fx.write(file1(), records(2000, 7000));
        file_thread::DDS_Data_Write(recordOf(1));
        QCOMPARE(DDS_File_No.load(), 1);
        QCOMPARE(fx.read(DDS_FileNo_DIR()), QByteArray("1\n"));
        QCOMPARE(fx.size(file1()), qint64(0));
        QCOMPARE(fx.size(file2()), qint64(2000 * Max_DDS_Char));
    }

    void restartWithAFullCurrentFileKeepsItsRecords()
    {
        // A power cut after the older file was emptied but before DDS_FileNo
        // named it: file 1 is still current and full.
        fx.write(file1(), records(2000));
        fx.write(DDS_FileNo_DIR(), "1\n");
        file_thread::Read_DDS_File();
        file_thread::DDS_File_Check();
        file_thread::DDS_INFO_Check();
        QCOMPARE(info(0), 2000);

        file_thread::DDS_Data_Write(recordOf(2001));
        QCOMPARE(DDS_File_No.load(), 2);
        QCOMPARE(fx.size(file1()), qint64(2001 * Max_DDS_Char)); // nothing lost
        QCOMPARE(fx.size(file2()), qint64(0));
    }

    void cutWithBothFilesFullKeepsTheNewestFile()
    {
        // A unit whose bookkeeping was lost just after a rotation: file 1
        // holds the older records, file 2 is current and empty.
        fx.write(file1(), records(2000, 3001));
        fx.write(file2(), QByteArray());
        fx.write(DDS_FileNo_DIR(), "2\n");
        auto startUp = [] {
            file_thread::Read_DDS_File();
            file_thread::DDS_File_Check();
            file_thread::DDS_INFO_Read();
            file_thread::DDS_INFO_Check();
        };
        startUp();
        // File 2 fills as the recorder numbers its records; the power is cut
        // after its 2000th record, before the rotation empties file 1.
        fx.write(file2(), records(2000, info(0) + 1));
        startUp();
        QCOMPARE(DDS_File_No.load(), 2);

        file_thread::DDS_Data_Write(recordOf(info(0) + 1));
        QCOMPARE(fx.size(file2()), qint64(2001 * Max_DDS_Char)); // the newest records are kept
        QCOMPARE(fx.size(file1()), qint64(0));
    }

    // ---- Patch when the fault goes ----

    void goingFaultPatchesItsLatestRecord()
    {
        QByteArray bytes;
        bytes += ddsrecord::build(recordOf(1, "5", "FLG1", "9"));  // index 0
        bytes += ddsrecord::build(recordOf(2, "5", "FLG1", "10")); // other disturbance
        bytes += ddsrecord::build(recordOf(3, "5", "FLG1", "9"));  // the latest match
        bytes += ddsrecord::build(recordOf(4, "6", "FLG1", "9"));
        fx.write(file1(), bytes);

        DdsGoingFault going{"5", "FLG1", "9", "02/02/2023 11:00:00", "123"};
        file_thread::DDS_Data_Update(going);
        const QByteArray after = fx.read(file1());
        QCOMPARE(after.size(), bytes.size());
        QCOMPARE(after.mid(2 * Max_DDS_Char + 2, 19), QByteArray("02/02/2023 11:00:00"));
        QCOMPARE(after.mid(2 * Max_DDS_Char + 22, 5), QByteArray("123  "));
        // Only those 24 bytes changed.
        QByteArray expected = bytes;
        expected.replace(2 * Max_DDS_Char + 2, 19, "02/02/2023 11:00:00");
        expected.replace(2 * Max_DDS_Char + 22, 5, "123  ");
        QCOMPARE(after, expected);

        const DDS_Table_Update row = popRow();
        QCOMPARE(row.state, 2);
        QCOMPARE(row.row.timeOff, QString("02/02/2023 11:00:00"));
        QCOMPARE(row.row.processorName, QString("FLG1"));
        QCOMPARE(row.row.disturbance, QString("9"));
        QCOMPARE(row.row.fault, QString("0005"));

        // A second going of the same fault patches the same (latest) record
        // again; the shorter tick count leaves none of the old digits.
        going.ticksOff = "7";
        file_thread::DDS_Data_Update(going);
        QCOMPARE(fx.read(file1()).mid(2 * Max_DDS_Char + 22, 5), QByteArray("7    "));

        // The first record of the file is found like any other.
        fx.write(file1(), ddsrecord::build(recordOf(1, "8", "FLG2", "3")));
        file_thread::DDS_Data_Update({"8", "FLG2", "3", going.timeOff, "1"});
        QCOMPARE(fx.read(file1()).mid(2, 25), QByteArray("02/02/2023 11:00:00^1    "));
    }

    void goingFaultWithoutItsRecordChangesNothing()
    {
        fx.write(file2(), ddsrecord::build(recordOf(1, "5", "FLG1", "9"))); // the older file
        const QByteArray current = records(2);
        fx.write(file1(), current);
        file_thread::DDS_Data_Update({"5", "FLG1", "9", "02/02/2023 11:00:00", QString()});
        QCOMPARE(fx.read(file1()), current);
        QCOMPARE(fx.read(file2()), ddsrecord::build(recordOf(1, "5", "FLG1", "9")));
        QVERIFY(dds_table_update.empty());
    }

    // ---- Deletion and the row ring ----

    void deletionEmptiesTheStoreAndZeroesTheCounters()
    {
        fx.write(file1(), records(3));
        fx.write(file2(), records(2000));
        DDS_File_No = 2;
        dds_info[0] = 2003;
        dds_info[1] = 2003;
        dds_info[2] = 3;
        QVERIFY(file_thread::DDS_Delete_All());
        QCOMPARE(fx.size(file1()), qint64(0));
        QCOMPARE(fx.size(file2()), qint64(0));
        QCOMPARE(DDS_File_No.load(), 2); // the file number stays
        QCOMPARE(fx.read(DDS_Reference_Dir()), infoDoc(0, 0, 0));

        fx.write(file1(), records(3));
        file_thread::Delete_DDS_File(1);
        QCOMPARE(fx.size(file1()), qint64(0));
    }

    void readersGetBothFilesOlderFirst()
    {
        DDS_File_No = 2;
        QByteArray older = records(3, 1);
        older.replace(Max_DDS_Char, 1, "#"); // the second record is broken
        fx.write(file1(), older);
        fx.write(file2(), records(2, 4) + "$^torn");
        int skipped = -1;
        const auto all = ddsstore::readAll(&skipped);
        QCOMPARE(skipped, 1);
        QStringList refs;
        for (const auto &v : all)
            refs << v.RefNumber;
        QCOMPARE(refs, (QStringList{"1", "3", "4", "5"}));
        QCOMPARE(ddsstore::readRecords(2).size(), 2);
        QTest::ignoreMessage(QtDebugMsg, qPrintable("File Not Found " + file1()));
        QFile::remove(file1());
        QCOMPARE(ddsstore::readRecords(1).size(), 0);
    }

    // An export's mark counts the records held after the newest one it took,
    // by the records' own numbers: across the numbers' wrap past the largest
    // int, and with a record among them whose number cannot be read (still
    // new: the next Save New selects by place, so it must not cost a
    // readable one its place).
    void markCountsTheRecordsAfterTheNewestExported_data()
    {
        QTest::addColumn<int>("firstRef");  // of the records the export took
        QTest::addColumn<int>("afterRef");  // of the records written after
        QTest::addColumn<int>("after");     // records written after
        QTest::addColumn<int>("damagedAt"); // the one of them damaged, or -1
        const int max = std::numeric_limits<int>::max();
        const int min = std::numeric_limits<int>::min();
        QTest::newRow("none written") << 1 << 11 << 0 << -1;
        QTest::newRow("three written") << 1 << 11 << 3 << -1;
        QTest::newRow("across the wrap") << max - 9 << min << 4 << -1;
        QTest::newRow("one of them damaged") << 1 << 11 << 4 << 1;
    }
    void markCountsTheRecordsAfterTheNewestExported()
    {
        QFETCH(int, firstRef);
        QFETCH(int, afterRef);
        QFETCH(int, after);
        QFETCH(int, damagedAt);
        constexpr int kTaken = 10;
        DDS_File_No = 1;
        fx.write(file1(), records(kTaken, firstRef));
        dds_info[DdsInfo::NewDDS] = kTaken;
        const ddsstore::Snapshot exported = ddsstore::snapshot();
        QVERIFY(exported.upTo.anyRecord);
        QCOMPARE(exported.upTo.refNumber, firstRef + kTaken - 1);

        QByteArray written = records(after, afterRef);
        if (damagedAt >= 0)
            written[damagedAt * Max_DDS_Char] = '#';
        fx.write(file1(), records(kTaken, firstRef) + written);
        dds_info[DdsInfo::NewDDS] = kTaken + after;
        QVERIFY(ddsstore::markExported(exported.upTo));
        QCOMPARE(info(DdsInfo::NewDDS), after);
        QVERIFY(fx.read(DDS_Reference_Dir()).contains(QByteArray("<NewDDS>") + QByteArray::number(after) + "</NewDDS>"));
    }

    // A start after the numbers passed the largest int (the older file ends
    // at it, the current one goes on past it): the unit numbers on from the
    // newest record it holds, so the records written during the copy of the
    // first export after the start are after the newest it took, and stay
    // new.
    void theNumberingGoesOnPastTheWrapAcrossAStart()
    {
        const int max = std::numeric_limits<int>::max();
        const int min = std::numeric_limits<int>::min();
        fx.write(file2(), records(10, max - 9));
        fx.write(file1(), records(5, min));
        fx.write(DDS_FileNo_DIR(), "1\n");
        fx.write(DDS_Reference_Dir(), infoDoc(min + 4, 15, 5));
        file_thread::Read_DDS_File();
        file_thread::DDS_File_Check();
        file_thread::DDS_INFO_Read();
        file_thread::DDS_INFO_Check();

        const ddsstore::Snapshot exported = ddsstore::snapshot();
        QCOMPARE(exported.upTo.refNumber, min + 4);
        for (int i = 0; i < 3; ++i)
            file_thread::DDS_Record_Write(recordOf(0));
        QVERIFY(ddsstore::markExported(exported.upTo));
        QCOMPARE(info(DdsInfo::NewDDS), 3);
        // No number given twice.
        QStringList refs;
        for (const DDS_All_Variable &v : ddsstore::readRecords(1))
            refs << v.RefNumber;
        QCOMPARE(refs.last(), QString::number(min + 7));
        QCOMPARE(refs.removeDuplicates(), qsizetype(0));
    }

    // A power cut in a write group (its records not yet synced) leaves the
    // last record written damaged: the bookkeeping, written ahead for the
    // records that may follow, still numbers on past every record the
    // files hold, across the wrap too, so no number is given twice.
    void aCutInAGroupGivesNoNumberTwice_data()
    {
        QTest::addColumn<int>("lastBefore"); // the newest record's number before the group
        QTest::newRow("within the ints") << 1000;
        QTest::newRow("across the wrap") << std::numeric_limits<int>::max() - 2;
    }
    void aCutInAGroupGivesNoNumberTwice()
    {
        QFETCH(int, lastBefore);
        constexpr int kGroup = 6;
        fx.write(file1(), records(5, int(qint64(lastBefore) - 4)));
        fx.write(DDS_FileNo_DIR(), "1\n");
        fx.write(DDS_Reference_Dir(), infoDoc(lastBefore, 5, 0));
        file_thread::Read_DDS_File();
        file_thread::DDS_File_Check();
        file_thread::DDS_INFO_Read();
        file_thread::DDS_INFO_Check();
        QByteArray bookkeepingAtTheCut;
        {
            file_thread::WriteGroup drain;
            for (int i = 0; i < kGroup; ++i)
                file_thread::DDS_Record_Write(recordOf(0), kGroup - 1 - i);
            bookkeepingAtTheCut = fx.read(DDS_Reference_Dir());
        }
        // The files and the bookkeeping as the cut left them.
        QByteArray held = fx.read(file1());
        QCOMPARE(held.size(), (5 + kGroup) * Max_DDS_Char);
        held.replace(held.size() - Max_DDS_Char, Max_DDS_Char, QByteArray(Max_DDS_Char, '\0'));
        fx.write(file1(), held);
        fx.write(DDS_Reference_Dir(), bookkeepingAtTheCut);
        file_thread::Read_DDS_File();
        file_thread::DDS_File_Check();
        file_thread::DDS_INFO_Read();
        file_thread::DDS_INFO_Check();
        file_thread::DDS_Record_Write(recordOf(0));

        QStringList refs;
        for (const DDS_All_Variable &v : ddsstore::readRecords(1))
            refs << v.RefNumber;
        QCOMPARE(refs.size(), 5 + kGroup - 1 + 1);
        const QString numbers = refs.join(' ');
        QVERIFY2(refs.removeDuplicates() == 0, qPrintable("numbers: " + numbers));
    }

    // A DDS file that stands at its name but cannot be read when the mark
    // comes (here a link to the file moved aside: the records are still
    // there, out of the store's reach) is no empty file: the records
    // written into it since the snapshot never reached the stick, so the
    // mark marks nothing, as the snapshot refuses to export such a store.
    void markMarksNothingWhileADdsFileCannotBeRead()
    {
        DDS_File_No = 1;
        fx.write(file2(), records(10, 1));
        fx.write(file1(), records(5, 11));
        dds_info[DdsInfo::NewDDS] = 5;
        const ddsstore::Snapshot exported = ddsstore::snapshot();
        QCOMPARE(exported.upTo.refNumber, 15);

        fx.write(file1(), records(8, 11)); // 16 to 18 written during the copy
        dds_info[DdsInfo::NewDDS] = 8;
        const QString aside = file1() + QStringLiteral(".aside");
        QVERIFY(QFile::rename(file1(), aside));
        QVERIFY(QFile::link(aside, file1()));
        ddsstore::markExported(exported.upTo);
        QCOMPARE(info(DdsInfo::NewDDS), 8);

        // Readable again, the mark counts what came after the export.
        QVERIFY(QFile::remove(file1()));
        QVERIFY(QFile::rename(aside, file1()));
        QVERIFY(ddsstore::markExported(exported.upTo));
        QCOMPARE(info(DdsInfo::NewDDS), 3);
    }

    // A DDS file larger than the store ever writes (an imported one) is
    // read only up to that bound, its newest records: the readers, the
    // export's snapshot (whose places still count the whole file, so the
    // new records keep theirs) and the DDS Transfer's copy alike. One log
    // line tells it.
    void oversizedFileIsReadUpToTheStoreBound()
    {
        constexpr int kOversized = Max_DDS_NO + 500;
        constexpr int kKept = Max_DDS_NO + 1; // a full file takes one more record before it rotates
        DDS_File_No = 2;
        fx.write(file1(), records(kOversized, 1));
        fx.write(file2(), records(3, kOversized + 1));
        dds_info[DdsInfo::TotalDDS] = kOversized + 3;
        dds_info[DdsInfo::NewDDS] = 3;
        LogCapture log;

        const auto all = ddsstore::readAll();
        QCOMPARE(all.size(), kKept + 3);
        QCOMPARE(all.first().RefNumber, QString::number(kOversized - kKept + 1));
        QCOMPARE(all.last().RefNumber, QString::number(kOversized + 3));

        const ddsstore::Snapshot snap = ddsstore::snapshot();
        QCOMPARE(snap.records.size(), kKept + 3);
        QCOMPARE(snap.positions.first(), kOversized - kKept);
        QCOMPARE(snap.positions.last(), kOversized + 2);

        const ddsstore::FileCopies copies = ddsstore::fileBytes();
        QVERIFY(!copies.readFailed);
        QCOMPARE(copies.bytes[0].size(), qsizetype(kKept) * Max_DDS_Char);
        QCOMPARE(copies.bytes[0].left(Max_DDS_Char), records(1, kOversized - kKept + 1));
        QCOMPARE(copies.bytes[1], records(3, kOversized + 1));

        QCOMPARE(log.lines().filter(QStringLiteral("larger than the store writes")).size(), 1);

        // The going fault's patch searches the same newest records of the
        // current file: one whose record lies before them finds none.
        DDS_File_No = 1;
        const QByteArray current = ddsrecord::build(recordOf(1, "77")) + records(kOversized - 2, 2)
                                   + ddsrecord::build(recordOf(kOversized, "78"));
        fx.write(file1(), current);
        file_thread::DDS_Data_Update({"77", "FLG1", "1", "02/02/2023 11:00:00", "5"});
        file_thread::DDS_Data_Update({"78", "FLG1", "1", "02/02/2023 11:00:00", "5"});
        const QByteArray after = fx.read(file1());
        QCOMPARE(after.left(Max_DDS_Char), current.left(Max_DDS_Char));
        QCOMPARE(after.mid((kOversized - 1) * qsizetype(Max_DDS_Char) + 2, 19), QByteArray("02/02/2023 11:00:00"));
    }

    // With the card's folder gone a vehicle's going faults, one after the
    // other, each find no file to patch: one report naming the file, said a
    // few times, every going fault counted.
    void goingFaultsWithoutTheirFileAreOneReport()
    {
        testsupport::LimitedLog log;
        DDS_File_No = 1;
        const QString folder = QFileInfo(file1()).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        fx.write(folder, "a file where the folder was");
        constexpr int kGoing = 1000;
        for (int i = 0; i < kGoing; ++i) {
            platform::advanceFixedNow(600);
            file_thread::DDS_Data_Update({QString::number(i % 90 + 1), "FLG1", "1", "02/02/2023 11:00:00", "5"});
            log.limiter.reportDue();
        }
        const testsupport::Written written = log.finish();
        const QByteArray all = written.lines.join('\n');
        const QByteArray text = "ddu.recorder: Unable to open DDS Fault file " + file1().toUtf8();
        QVERIFY2(written.linesWith(text) <= 6, all.constData());
        QCOMPARE(written.timesOf(text), qint64(kGoing));
        QCOMPARE(written.linesWith("Unable to open"), written.linesWith(text));
    }

    // A full ring drops the newest row, never a stored record. A burst of
    // drops (a recorder far ahead of a list that is not read) is logged
    // once as it starts and then a second on with the count of the rest.
    void fullRowRingDropsTheNewestRow()
    {
        for (int i = 0; i < DdsRowRing::kCapacity; ++i) {
            file_thread::DDS_Data_Write(recordOf(i + 1, QString::number(i)));
        }
        LogCapture log;
        constexpr int kBurst = 120;
        for (int i = 0; i < kBurst; ++i)
            file_thread::DDS_Data_Write(recordOf(100 + i, "100"));
        // The records are stored even though their rows were dropped.
        QCOMPARE(fx.size(file1()), qint64((DdsRowRing::kCapacity + kBurst) * Max_DDS_Char));
        QCOMPARE(dds_table_update.dropped(), kBurst);
        QCOMPARE(log.lines().filter("Diagnosis row ring full").size(), 1);

        platform::advanceFixedNow(1000);
        file_thread::DDS_Data_Write(recordOf(300, "100"));
        const QStringList lines = log.lines().filter("Diagnosis row ring full");
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.last().endsWith(QStringLiteral("a row dropped (%1 more times)").arg(kBurst - 1)),
                 qPrintable(lines.last()));
        QCOMPARE(popRow().row.faultText, QString("0000: Message 0"));
    }

    // On a full disk every record fails: one cut short by the disk leaves
    // no part of it in the file, so the first record written once there is
    // room again is a whole record at a record's place. Each kind of
    // failure is logged as the burst starts and then a second on with its
    // count, however many records fail.
    void fullDiskFailsEachRecordWholeAndLogsAtAPace()
    {
        const QStringList failures{QStringLiteral("Cannot append to"), QStringLiteral("Cannot cut back"),
                                   QStringLiteral("Cannot replace"), QStringLiteral("DDS bookkeeping not written"),
                                   QStringLiteral("Unable to open DDS Fault file")};
        file_thread::DDS_File_Check();
        platform::advanceFixedNow(1000); // no line of an earlier test counts as recent
        LogCapture log;
        constexpr int kBurst = 200;
        {
            // Room for a tenth of a record, less than the bookkeeping takes.
            FullDisk disk(Max_DDS_Char / 10);
            QVERIFY(disk.held());
            for (int i = 0; i < kBurst; ++i)
                file_thread::DDS_Record_Write(recordOf(0));
            for (const QString &failure : failures)
                QVERIFY2(log.lines().filter(failure).size() <= 1,
                         qPrintable(QStringLiteral("%1 lines \"%2\"").arg(log.lines().filter(failure).size()).arg(failure)));
            QVERIFY2(log.lines().size() <= failures.size(), qPrintable(log.lines().join('\n')));
            QCOMPARE(fx.size(file1()), qint64(0));
            // A second on, the next failure says the count of the burst
            // after its first.
            platform::advanceFixedNow(1000);
            file_thread::DDS_Record_Write(recordOf(0));
            const QStringList appends = log.lines().filter(QStringLiteral("Cannot append to"));
            QVERIFY(!appends.isEmpty());
            QVERIFY2(appends.last().endsWith(QStringLiteral("(%1 more times)").arg(kBurst - 1)),
                     qPrintable(appends.last()));
        }
        QCOMPARE(info(DdsInfo::TotalDDS), 0);
        QCOMPARE(ddsstore::writeFault(), file1());

        file_thread::DDS_Record_Write(recordOf(0));
        QCOMPARE(fx.size(file1()), qint64(Max_DDS_Char));
        DDS_All_Variable stored;
        QVERIFY(ddsrecord::parse(fx.read(file1()), &stored));
        QCOMPARE(stored.RefNumber, QString::number(kBurst + 2));
        QCOMPARE(info(DdsInfo::TotalDDS), 1);
        QVERIFY(ddsstore::writeFault().isEmpty());
    }
};

QTEST_GUILESS_MAIN(DdsStoreTest)
#include "test_dds_store.moc"
