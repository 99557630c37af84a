// What a drain of many events costs the storage, and what it leaves on the
// disk at every moment. The recorder's stop waits for a drain in progress,
// and on the unit's card a sync takes tens of milliseconds: a drain whose
// syncs grow with its records (the bookkeeping replaced before each one)
// held a stop for seconds. This program counts every fsync the store makes
// (its own definition stands in for the C library's) and, at each one,
// checks that the bookkeeping on the disk counts every record the DDS files
// hold, as it must after a power cut at that moment.
#include "recorder/dds_record.h"
#include "recorder/dds_store.h"
#include "recorder/fault_catalogue.h"
#include "recorder_fixture.h"
#include "support/fault_catalogue_writer.h"

#include <QThread>
#include <QXmlStreamReader>

#include <dlfcn.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

int syncs = 0;
bool checkingSyncs = false;
QStringList syncFaults;
// Records of a disturbance count from this one on are new (not exported);
// the bookkeeping must count each of them the files hold as new, a rotation
// too (the emptied file's new records are gone, the full file's stay new).
int newFromDisturbance = 0;

// Whole records in both DDS files (a missing file, or anything but a
// regular file at its name, holds none).
int recordsOnDisk()
{
    qint64 bytes = 0;
    for (int number : {1, 2}) {
        if (QFileInfo(DDS_File_Path(number)).isFile())
            bytes += std::max<qint64>(0, RecorderFixture::size(DDS_File_Path(number)));
    }
    return int(bytes / Max_DDS_Char);
}

// What the DDS files hold: the newest reference number and how many of
// their records are new.
struct HeldRecords {
    int newest = 0;
    bool newestIsNew = false;
    int fresh = 0;
};
HeldRecords heldRecords()
{
    HeldRecords held;
    for (int number : {1, 2}) {
        if (!QFileInfo(DDS_File_Path(number)).isFile())
            continue;
        const QByteArray bytes = RecorderFixture::read(DDS_File_Path(number));
        for (qsizetype at = 0; at + Max_DDS_Char <= bytes.size(); at += Max_DDS_Char) {
            DDS_All_Variable v;
            if (!ddsrecord::parse(bytes.mid(at, Max_DDS_Char), &v))
                continue;
            const bool fresh = v.DisturbanceCounter.toInt() >= newFromDisturbance;
            if (v.RefNumber.toInt() > held.newest) {
                held.newest = v.RefNumber.toInt();
                held.newestIsNew = fresh;
            }
            held.fresh += fresh;
        }
    }
    return held;
}

// The counters of the bookkeeping as it stands on the disk.
QHash<QString, int> bookkeepingOnDisk()
{
    QHash<QString, int> counters;
    QXmlStreamReader xml(RecorderFixture::read(DDS_Reference_Dir()));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement
            && (xml.name() == u"RefNumber" || xml.name() == u"TotalDDS" || xml.name() == u"NewDDS")) {
            const QString name = xml.name().toString();
            counters[name] = xml.readElementText().toInt();
        }
    }
    return counters;
}

// A power cut at this sync keeps the files as they stand: the bookkeeping
// must count each record they hold, each new one as new (the newest at
// least: an export of new records takes it), and number past the newest.
void checkAtSync()
{
    const int records = recordsOnDisk();
    const HeldRecords held = heldRecords();
    const QHash<QString, int> kept = bookkeepingOnDisk();
    const int ref = kept.value("RefNumber");
    const int fresh = kept.value("NewDDS");
    if (records > kept.value("TotalDDS") || records > ref || held.newest > ref
        || held.fresh > fresh || (held.newestIsNew && ref - fresh >= held.newest))
        syncFaults << QStringLiteral("%1 records on the disk (%2 new, the newest %3), the bookkeeping counts %4 "
                                     "(new %5, last number %6)")
                          .arg(records)
                          .arg(held.fresh)
                          .arg(held.newest)
                          .arg(kept.value("TotalDDS"))
                          .arg(kept.value("NewDDS"))
                          .arg(kept.value("RefNumber"));
}

// The bookkeeping on the disk as the counters stand.
QString bookkeepingAgainstCounters()
{
    const QHash<QString, int> kept = bookkeepingOnDisk();
    return QStringLiteral("on the disk %1/%2/%3, counters %4/%5/%6 (RefNumber/TotalDDS/NewDDS)")
        .arg(kept.value("RefNumber"))
        .arg(kept.value("TotalDDS"))
        .arg(kept.value("NewDDS"))
        .arg(dds_info[DdsInfo::RefNumber].load())
        .arg(dds_info[DdsInfo::TotalDDS].load())
        .arg(dds_info[DdsInfo::NewDDS].load());
}

bool bookkeepingEqualsCounters()
{
    const QHash<QString, int> kept = bookkeepingOnDisk();
    return kept.value("RefNumber") == dds_info[DdsInfo::RefNumber].load()
        && kept.value("TotalDDS") == dds_info[DdsInfo::TotalDDS].load()
        && kept.value("NewDDS") == dds_info[DdsInfo::NewDDS].load();
}

// Runs `work` on a thread of its own and waits for it to end.
bool onAnotherThread(const std::function<void()> &work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    return thread->wait(QDeadlineTimer(testsupport::scaledMs(30000)));
}

DDS_All_Variable recordOf(int disturbance)
{
    DDS_All_Variable r;
    r.FaultNumber = "5";
    r.DateTimeOn = "01/02/2023 10:00:00";
    r.DisturbanceCounter = QString::number(disturbance);
    return r;
}

// `count` records numbered from `firstRef`, each of its number as its
// disturbance count.
QByteArray oldRecords(int count, int firstRef)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        DDS_All_Variable v = recordOf(firstRef + i);
        v.RefNumber = QString::number(firstRef + i);
        bytes += ddsrecord::build(v);
    }
    return bytes;
}

// What happens elsewhere in the program while a drain goes on.
enum class Meanwhile { Nothing, ExportMarked, AllDeleted, OtherEmptyDrain, OtherDrain, NestedGroup, AppendFails };

// Fault `fault` of FLG1 with its own disturbance count and time on.
DDS_File_Entry numberedFault(int fault, int state, int disturbance)
{
    const QString timeOn = QStringLiteral("01/02/2023 10:%1:00").arg(disturbance % 60, 2, 10, QLatin1Char('0'));
    return faultEvent(fault, state, "FLG1", timeOn, QString::number(disturbance));
}

} // namespace

Q_DECLARE_METATYPE(Meanwhile)

// Every sync of the program comes here: counted, checked, then made.
extern "C" int fsync(int fd)
{
    using Sync = int (*)(int);
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    if (checkingSyncs) {
        ++syncs;
        checkAtSync();
    }
    return real ? real(fd) : -1;
}

class RecorderDrainSyncsTest : public QObject {
    Q_OBJECT
    RecorderFixture fx;

    // Drains what is queued, counting its syncs and checking the disk at each.
    int drainCountingSyncs()
    {
        newFromDisturbance = 0;
        syncs = 0;
        syncFaults.clear();
        checkingSyncs = true;
        file_thread::drainEvents();
        checkingSyncs = false;
        DDS_Table_Update row; // the diagnosis list's rows, not read here
        while (dds_table_update.pop(row)) {
        }
        return syncs;
    }

private slots:
    void init()
    {
        fx.setUp();
        DDU_Select = 3;
        QVERIFY(testcatalogue::write(DDS_Catalogue_B_Dir(), {testcatalogue::entry("FLG1", 5)}));
    }
    void cleanup() { fx.tearDown(); }

    // A drain of a full ring: as few syncs as two records written alone,
    // the bookkeeping at every sync counting what the files hold, and
    // after the drain exactly what they hold.
    void aFullRingCostsAFewSyncs_data()
    {
        QTest::addColumn<QString>("pattern"); // one letter an event: n new, r the one before again, g its going
        QTest::addColumn<int>("records");
        const int n = DdsEventRing::kCapacity;
        QTest::newRow("every event a new fault") << QString(n, 'n') << n;
        QTest::newRow("each fault twice") << QString("nr").repeated(n / 2) << n / 2;
        QTest::newRow("each fault comes and goes") << QString("ng").repeated(n / 2) << n / 2;
        QTest::newRow("the first fault 91 at the end") << QString(n - 1, 'n') + '9' << n + 1;
    }
    void aFullRingCostsAFewSyncs()
    {
        QFETCH(QString, pattern);
        QFETCH(int, records);

        // One record alone, as the unit writes a single fault.
        QVERIFY(File_Details.push(numberedFault(5, 1, 1)));
        const int oneRecord = drainCountingSyncs();
        QVERIFY2(syncFaults.isEmpty(), qPrintable(syncFaults.join('\n')));
        QCOMPARE(recordsOnDisk(), 1);

        int disturbance = 100;
        for (const QChar kind : pattern) {
            if (kind == 'n')
                ++disturbance;
            const int fault = kind == '9' ? 91 : 5;
            QVERIFY(File_Details.push(numberedFault(fault, kind == 'g' ? 0 : 1, disturbance)));
        }
        const int drainSyncs = drainCountingSyncs();
        QVERIFY2(syncFaults.isEmpty(), qPrintable(syncFaults.join('\n')));
        QCOMPARE(recordsOnDisk(), 1 + records);
        QVERIFY2(drainSyncs <= 2 * oneRecord,
                 qPrintable(QStringLiteral("%1 syncs for %2 records; %3 for one").arg(drainSyncs).arg(records).arg(oneRecord)));

        const QHash<QString, int> kept = bookkeepingOnDisk();
        QCOMPARE(kept.value("RefNumber"), 1 + records);
        QCOMPARE(kept.value("TotalDDS"), 1 + records);
        QCOMPARE(kept.value("NewDDS"), 1 + records);
    }

    // Whatever other writers of the store do during a drain (the export's
    // marking and the deletion on the GUI thread, a drain on another
    // thread, a nested group, records that cannot be appended, a rotation
    // with new records in both files), at every sync the bookkeeping counts
    // what the files hold, and after the drain it equals the counters.
    void theBookkeepingHoldsWhateverHappensMeanwhile_data()
    {
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::addColumn<int>("filled"); // records in the current file; the older one full when any
        QTest::newRow("an export marks the records so far") << Meanwhile::ExportMarked << 0;
        QTest::newRow("every record is deleted") << Meanwhile::AllDeleted << 0;
        QTest::newRow("another thread drains an empty ring") << Meanwhile::OtherEmptyDrain << 0;
        QTest::newRow("another thread drains a fault") << Meanwhile::OtherDrain << 0;
        QTest::newRow("a nested group writes a record") << Meanwhile::NestedGroup << 0;
        QTest::newRow("the first records cannot be appended") << Meanwhile::AppendFails << 0;
        QTest::newRow("the current file fills and rotates") << Meanwhile::Nothing << Max_DDS_NO - 2;
        QTest::newRow("a rotation and an export") << Meanwhile::ExportMarked << Max_DDS_NO - 2;
        QTest::newRow("a rotation and another thread's empty drain") << Meanwhile::OtherEmptyDrain << Max_DDS_NO - 2;
    }
    void theBookkeepingHoldsWhateverHappensMeanwhile()
    {
        QFETCH(Meanwhile, meanwhile);
        QFETCH(int, filled);
        if (filled > 0) {
            // The older file 2 full, the current file 1 nearly; 2500 new
            // records, so every record the rotation keeps is new.
            fx.write(DDS_File_Path(2), oldRecords(Max_DDS_NO, 1));
            fx.write(DDS_File_Path(1), oldRecords(filled, Max_DDS_NO + 1));
            const int total = Max_DDS_NO + filled;
            fx.write(DDS_Reference_Dir(), QStringLiteral("<DDS_REFERENCE><RTN><RefNumber>%1</RefNumber><TotalDDS>%1"
                                                         "</TotalDDS><NewDDS>2500</NewDDS></RTN></DDS_REFERENCE>")
                                              .arg(total)
                                              .toUtf8());
            file_thread::Read_DDS_File();
            file_thread::DDS_INFO_Read();
            file_thread::DDS_INFO_Check();
            QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 2500);
        }
        if (meanwhile == Meanwhile::AppendFails)
            QVERIFY(QDir().mkpath(DDS_File_Path(1))); // a folder where the current file belongs

        constexpr int kRecords = 6;
        constexpr int kGoings = 2; // events in the ring behind the faults that bring no record
        int disturbance = 10000; // past every record there
        syncs = 0;
        syncFaults.clear();
        // The newest 2500 of the records there are new.
        newFromDisturbance = filled > 0 ? Max_DDS_NO + filled - 2500 + 1 : disturbance;
        checkingSyncs = true;
        {
            file_thread::WriteGroup drain;
            for (int i = 0; i < kRecords; ++i) {
                file_thread::DDS_Record_Write(recordOf(disturbance++), kRecords + kGoings - 1 - i);
                // Meanwhile: after the drain's second record, and after its
                // last before the drain ends.
                if (i != 1 && i != kRecords - 1)
                    continue;
                const bool first = i == 1;
                switch (meanwhile) {
                case Meanwhile::Nothing:
                    break;
                case Meanwhile::ExportMarked: {
                    const ddsstore::Snapshot exported = ddsstore::snapshot();
                    newFromDisturbance = disturbance;
                    QVERIFY(onAnotherThread([&] { QVERIFY(ddsstore::markExported(exported.upTo)); }));
                    break;
                }
                case Meanwhile::AllDeleted:
                    // Not checked inside: the deletion zeroes the bookkeeping
                    // before it empties the files, so a cut there leaves
                    // records the maintainer deleted, counted as not new.
                    QVERIFY(onAnotherThread([] {
                        checkingSyncs = false;
                        QVERIFY(file_thread::DDS_Delete_All());
                        checkingSyncs = true;
                    }));
                    break;
                case Meanwhile::OtherEmptyDrain:
                case Meanwhile::OtherDrain: {
                    auto ring = std::make_unique<DdsEventRing>();
                    if (meanwhile == Meanwhile::OtherDrain)
                        QVERIFY(ring->push(numberedFault(5, 1, 20000 + i)));
                    const int expected = meanwhile == Meanwhile::OtherDrain ? 1 : 0;
                    QVERIFY(onAnotherThread([&] { QCOMPARE(file_thread::drainEvents(*ring), expected); }));
                    break;
                }
                case Meanwhile::NestedGroup: {
                    file_thread::WriteGroup nested;
                    file_thread::DDS_Record_Write(recordOf(30000 + i), 0);
                    break;
                }
                case Meanwhile::AppendFails:
                    if (first)
                        QVERIFY(QDir(DDS_File_Path(1)).removeRecursively());
                    break;
                }
            }
        }
        checkingSyncs = false;
        QVERIFY2(syncFaults.isEmpty(), qPrintable(syncFaults.join('\n')));
        QVERIFY2(bookkeepingEqualsCounters(), qPrintable(bookkeepingAgainstCounters()));
        QCOMPARE(dds_info[DdsInfo::TotalDDS].load(), recordsOnDisk());
    }

    // Records written outside a drain (one at a time) keep the bookkeeping
    // exact after each.
    void aRecordAloneKeepsTheBookkeepingExact()
    {
        syncFaults.clear();
        for (int i = 1; i <= 3; ++i) {
            syncs = 0;
            checkingSyncs = true;
            DDS_All_Variable r;
            r.FaultNumber = "5";
            r.DisturbanceCounter = QString::number(i);
            file_thread::DDS_Record_Write(r, 10);
            checkingSyncs = false;
            QVERIFY2(syncFaults.isEmpty(), qPrintable(syncFaults.join('\n')));
            QCOMPARE(bookkeepingOnDisk().value("RefNumber"), i);
            QCOMPARE(bookkeepingOnDisk().value("NewDDS"), i);
        }
    }
};

QTEST_MAIN(RecorderDrainSyncsTest)
#include "test_recorder_drain_syncs.moc"
