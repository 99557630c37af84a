// What a drain of many events costs the storage, and what it leaves on the
// disk at every moment. The recorder's stop waits for a drain in progress,
// and on the unit's card a sync takes tens of milliseconds: a drain whose
// syncs grow with its records (the bookkeeping replaced before each one)
// held a stop for seconds. This program counts every fsync the store makes
// (its own definition stands in for the C library's) and, at each one,
// checks that the bookkeeping on the disk counts every record the DDS files
// hold, as it must after a power cut at that moment.
#include "recorder/fault_catalogue.h"
#include "recorder_fixture.h"
#include "support/fault_catalogue_writer.h"

#include <QXmlStreamReader>

#include <dlfcn.h>
#include <unistd.h>

namespace {

int syncs = 0;
bool checkingSyncs = false;
QStringList syncFaults;

// Whole records in both DDS files (a missing file holds none).
int recordsOnDisk()
{
    qint64 bytes = 0;
    for (int number : {1, 2})
        bytes += std::max<qint64>(0, RecorderFixture::size(DDS_File_Path(number)));
    return int(bytes / Max_DDS_Char);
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
// must count each record they hold, and count it as new.
void checkAtSync()
{
    const int records = recordsOnDisk();
    const QHash<QString, int> kept = bookkeepingOnDisk();
    if (records > kept.value("TotalDDS") || records > kept.value("NewDDS") || records > kept.value("RefNumber"))
        syncFaults << QStringLiteral("%1 records on the disk, the bookkeeping counts %2 (new %3, last number %4)")
                          .arg(records)
                          .arg(kept.value("TotalDDS"))
                          .arg(kept.value("NewDDS"))
                          .arg(kept.value("RefNumber"));
}

DDS_File_Entry faultEvent(int fault, int state, int disturbance)
{
    DDS_File_Entry e;
    e.SeqNumber = "7";
    e.MVBDevID = "20";
    e.EnvData = "1,2";
    e.NumFaults = 1;
    e.State = state;
    e.DateTimeOn = QStringLiteral("01/02/2023 10:%1:00").arg(disturbance % 60, 2, 10, QLatin1Char('0'));
    e.DisturbanceCounter = QString::number(disturbance);
    e.TicksOn = "258";
    e.LimitValue = "1";
    e.EnvNumWords = "2";
    e.EnvNumBlocks = "1";
    e.FaultNumber = QString::number(fault);
    e.MVBDev = "FLG1";
    return e;
}

} // namespace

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
        QVERIFY(File_Details.push(faultEvent(5, 1, 1)));
        const int oneRecord = drainCountingSyncs();
        QVERIFY2(syncFaults.isEmpty(), qPrintable(syncFaults.join('\n')));
        QCOMPARE(recordsOnDisk(), 1);

        int disturbance = 100;
        for (const QChar kind : pattern) {
            if (kind == 'n')
                ++disturbance;
            const int fault = kind == '9' ? 91 : 5;
            QVERIFY(File_Details.push(faultEvent(fault, kind == 'g' ? 0 : 1, disturbance)));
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
