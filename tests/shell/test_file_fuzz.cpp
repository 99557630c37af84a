// Damaged and hostile contents in every file the program reads at start or
// while running (the recorder's files and catalogues, the settings, the VCU
// message catalogue, the port list, a signal set, the fault history):
// random bytes, cut files, oversized files, deeply nested XML, empty files
// and valid files with flipped bytes. The readers must not
// crash or hang, and memory stays bounded. The rounds and the seed are
// settable: DDU_FUZZ_ROUNDS (default 24) and DDU_FUZZ_SEED (default fixed;
// the seed is printed so that a failing run can be repeated).
#include "recorder/recorder_fixture.h"
#include "support/fault_catalogue_writer.h"
#include "support/fuzz_env.h"
#include "support/memory_bound.h"
#include "support/process_memory.h"

#include "bus/energy_counters.h"
#include "bus/port_list.h"
#include "platform/paths.h"
#include "platform/small_file.h"
#include "recorder/dds_record.h"
#include "recorder/dds_store.h"
#include "screens/diagnosis/fault_history.h"
#include "screens/diagnosis/vcu_message_catalogue.h"
#include "screens/maintenance/mvb_variable_set_file.h"
#include "shell/access_codes.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>

namespace {

using testsupport::envOr;

constexpr qint64 kOversizeMax = 3 * 1024 * 1024; // a few megabytes at most
constexpr qint64 kSmallFileLimitInTest = 16 * 1024;
constexpr long kMemoryGrowthLimitKb = 768 * 1024;

DDS_All_Variable sampleRecord(int ref)
{
    DDS_All_Variable v;
    v.DateTimeOn = "01/02/2023 10:00:00";
    v.DateTimeOff = QString(kTimeOffWidth, ' ');
    v.TicksOff = QString(kTicksOffWidth, ' ');
    v.FaultNumber = "5";
    v.ProcessorName = "FLG1";
    v.DisturbanceCounter = "3";
    v.RefNumber = QString::number(ref);
    v.EnvData = "1,2,3";
    v.EnvNumWords = "3";
    return v;
}

// A fault history of three records, as the writer leaves it.
QByteArray historyDocument()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history.xml");
    faulthistory::reset(path);
    for (int i = 0; i < 3; ++i)
        faulthistory::append({"1", "SS01", "05/03/2024 13:04:05", QString("F%1").arg(i), "line one\nline two"}, path);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Target {
    QString path;
    QByteArray valid; // a well-formed content to cut and damage
    bool xml = false;
};

} // namespace

class FileFuzzTest : public QObject {
    Q_OBJECT
    RecorderFixture fx;

private slots:
    void init()
    {
        fx.setUp();
        platform::setSmallFileLimit(kSmallFileLimitInTest);
        access_codes::resetAccessState();
    }
    void cleanup()
    {
        platform::setSmallFileLimit(0);
        fx.tearDown();
    }

    void readersSurviveDamagedFiles()
    {
        const quint32 seed = quint32(envOr("DDU_FUZZ_SEED", 16016));
        const int rounds = envOr("DDU_FUZZ_ROUNDS", 24);
        qInfo("file fuzz: seed %u, %d rounds", seed, rounds);
        QRandomGenerator random(seed);

        QByteArray records;
        for (int i = 1; i <= 6; ++i)
            records += ddsrecord::build(sampleRecord(i));
        const QList<Target> targets{
            {DDS_FileNo_DIR(), "2\n"},
            {DDS_File_Path(1), records},
            {DDS_File_Path(2), records},
            {DDS_Reference_Dir(),
             "<?xml version=\"1.0\"?>\n<DDS_REFERENCE><RTN><RefNumber>6</RefNumber><TotalDDS>6</TotalDDS>"
             "<NewDDS>2</NewDDS></RTN></DDS_REFERENCE>\n",
             true},
            {DDS_Catalogue_A_Dir(), testcatalogue::document(testcatalogue::many(20)), true},
            {DDS_Catalogue_B_Dir(), testcatalogue::document(testcatalogue::many(20)), true},
            {Loco_No_Dir(), "$^1234^@\n"},
            {WheelDia_Dir(), "$^1000^1001^1002^1003^1004^1005^@\n"},
            {DDS_DateTime_Dir(), "$^1700000000^@\n$^1700000060^@\n"},
            {DDS_DateTime_Duplicate_Dir(), "$^1700000120^@\n"},
            {ENG_File_DIR(), energy::energyRecord({1, 2, 3}, {4, 5, 6}).repeated(3)},
            {ENG_FileDu_DIR(), energy::energyRecord({1, 2, 3}, {4, 5, 6})},
            {access_codes::settingFile(),
             access_codes::recordLine(access_codes::Code::First, access_codes::newStoredCode("1234")) + "\n"
                 + access_codes::recordLine(access_codes::Code::Second, access_codes::newStoredCode("5678")) + "\n"},
            {platform::faultDir() + "Cab_info", "$^1^@\n"},
            {platform::faultDir() + "Reversewheel_info", "$^0^@\n"},
            {vcumessages::cataloguePath(),
             "<?xml version=\"1.0\"?>\n<Messages><Message><ScreenNumber>20101</ScreenNumber><Subsystem>SS01</Subsystem>"
             "<FaultCode>F0101P2</FaultCode><Line1>Loco {0:00000}</Line1><Line2>oil warm</Line2><PAGE1>advice</PAGE1>"
             "</Message><Message><ScreenNumber>91</ScreenNumber><Line1>info</Line1></Message></Messages>\n",
             true},
            {portlist::path(),
             "<?xml version=\"1.0\"?>\n<Ports><Port_Details><Port_No>1020</Port_No><Port_Type>0</Port_Type>"
             "<Fun_Code>4</Fun_Code></Port_Details><Port_Details><Port_No>3510</Port_No><Port_Type>1</Port_Type>"
             "<Fun_Code>1</Fun_Code></Port_Details></Ports>\n",
             true},
            {signalset::setFilePath("1"),
             signalset::setFileBytes(2, {{"ICP1-1020", "speed", "WORD", "1020", "0", "0"},
                                         {"ICP1-1020", "flag", "BIT", "1020", "2", "3"}}),
             true},
            {faulthistory::historyPath(), historyDocument(), true},
        };

        const long before = testsupport::statusKb("VmHWM:");
        for (int round = 0; round < rounds; ++round) {
            for (const Target &t : targets)
                QVERIFY(writeContent(t, random));
            runReaders(round);
            if (QTest::currentTestFailed())
                return;
        }
        // The plain build's bound; under a sanitizer, whose own memory grows
        // with what the readers allocate and free, only a runaway's.
        const long growth = testsupport::statusKb("VmHWM:") - before;
        QVERIFY2(growth < testsupport::runawayKb(kMemoryGrowthLimitKb),
                 qPrintable(QString("peak memory grew by %1 kB").arg(growth)));
    }

private:
    bool writeContent(const Target &t, QRandomGenerator &random)
    {
        QFile::remove(t.path);
        QByteArray bytes;
        switch (random.bounded(7)) {
        case 0: // random bytes
            bytes.resize(random.bounded(4096));
            for (char &c : bytes)
                c = char(random.bounded(256));
            break;
        case 1: // cut
            bytes = t.valid.left(random.bounded(int(t.valid.size()) + 1));
            break;
        case 2: { // oversized, no line feed or many
            const qint64 size = kSmallFileLimitInTest + random.bounded(int(kOversizeMax - kSmallFileLimitInTest));
            bytes = random.bounded(2) ? QByteArray(size, '9') : t.valid.repeated(int(size / qMax<qsizetype>(1, t.valid.size())) + 1);
            break;
        }
        case 3: { // deeply nested
            const int levels = 20000 + random.bounded(80000);
            bytes = (t.xml ? t.valid.left(t.valid.indexOf("<RTN>") > 0 ? t.valid.indexOf("<RTN>") : 0) : QByteArray())
                    + QByteArray("<a>").repeated(levels) + "1" + QByteArray("</a>").repeated(random.bounded(2) * levels);
            break;
        }
        case 4: // empty
            break;
        case 5: { // flipped bytes
            bytes = t.valid;
            for (int i = 0, n = 1 + random.bounded(8); i < n && !bytes.isEmpty(); ++i)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            break;
        }
        default: // missing
            return true;
        }
        QFile file(t.path);
        return QDir().mkpath(QFileInfo(t.path).absolutePath()) && file.open(QIODevice::WriteOnly)
               && file.write(bytes) == bytes.size();
    }

    // Every reader of the files, in the display's start-up order, then what
    // runs while it is up.
    void runReaders(int round)
    {
        resetRecorderState();
        faultcatalogue::clearCache();
        file_thread::Read_DDS_File();
        file_thread::DDS_File_Check();
        file_thread::DDS_INFO_Read();
        file_thread::DDS_INFO_Check();
        file_thread::startUp();
        energy::Energy_File_Check(energy::kEngFile);
        energy::Energy_File_Check(energy::kEngFileDuplicate);
        energy::Read_Enegry();
        for (auto code : {access_codes::Code::First, access_codes::Code::Second})
            access_codes::storedCode(code);
        QByteArray content;
        platform::readSmallFile(platform::faultDir() + "Cab_info", &content);
        platform::readSmallFile(platform::faultDir() + "Reversewheel_info", &content);

        DDU_Select = round % 2 ? 3 : 1;
        DDS_File_Entry e;
        e.State = 1;
        e.FaultNumber = QString::number(1 + round % 20);
        e.MVBDev = QString("P%1").arg(round % 20);
        e.DateTimeOn = "01/02/2023 10:00:00";
        e.DisturbanceCounter = QString::number(round);
        e.EnvData = "1,2";
        File_Details.push(e);
        e.State = 0;
        File_Details.push(e);
        file_thread::drainEvents();
        int skipped = 0;
        ddsstore::readAll(&skipped);
        DDS_Table_Update row;
        while (dds_table_update.pop(row)) {
        }

        // The display's own files: the VCU message catalogue, the port list,
        // a signal set and the fault history, read and (the history) added to.
        vcumessages::CatalogueFile catalogue(vcumessages::cataloguePath());
        vcumessages::lookupFault(catalogue, 20101, {"1", "1", "2"});
        vcumessages::lookupInformation(catalogue, 91);
        TelegramTable ports;
        std::atomic<int> portCount{0};
        portlist::load(portlist::path(), ports, portCount);
        QVERIFY(portCount.load() >= 0 && portCount.load() <= TelegramTable::kRows);
        const signalset::ReadSet set = signalset::readSetFile("1");
        QVERIFY(set.taken.size() <= signalset::kMaxSignals);
        faulthistory::recordsFor("1", "ALL");
        QVERIFY(faulthistory::append({"1", "SS02", "t", QString("F%1").arg(round), "fuzz"}));
        QVERIFY(faulthistory::recordsFor("1", "SS02").size() >= 1);
    }
};

QTEST_GUILESS_MAIN(FileFuzzTest)
#include "test_file_fuzz.moc"
