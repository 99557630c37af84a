// Every XML file the program reads, as a stick could bring it: an internal
// entity whose text holds that file's records, referred to again and again
// up to the file's size bound. Expanded, its few kilobytes to megabytes
// become gigabytes of elements; none of the program's files needs an
// entity, so each reader refuses the file as it refuses any damaged one,
// with one log line (readersRefuseEntityFiles), and the display program,
// with the file planted and read, keeps its promises: its peak resident
// memory stays under 80 MB and SIGTERM ends it within 2 s
// (programKeepsItsPromises).

#include "display_program.h"
#include "sample_tree.h"
#include "support/keypad_double.h"
#include "support/log_capture.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"

#include "bus/port_list.h"
#include "bus/shared_tables.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"
#include "recorder/fault_catalogue.h"
#include "recorder/file_thread.h"
#include "recorder/load_thread.h"
#include "recorder/recorder_state.h"
#include "screens/diagnosis/fault_history.h"
#include "screens/diagnosis/vcu_message_catalogue.h"
#include "screens/maintenance/mvb_variable_set_file.h"
#include "shell/access_codes.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

namespace {

// The program's memory target, a plain number: it is a promise.
constexpr long kMemoryTargetKb = 80 * 1024;
// Far past the target: a program that gets here is stopped at once, so a
// reader that expands entities again fails its row without taking the
// machine's memory.
constexpr long kRunawayKb = 400 * 1024;
// Qt expands an entity up to 4096 characters: the entity's text stays
// below, so a reader that expands entities at all expands this one.
constexpr int kEntityChars = 4000;
// The code the test's tree stores for both access codes.
constexpr char kCode[] = "1111";
// Only against a read that never comes: the recorder looks up the events
// that came every 50 s.
const int kReadBoundMs = testsupport::scaledMs(120000);
// Only against a key the display never takes.
const int kKeyBoundMs = testsupport::scaledMs(20000);

// How the display program comes to read a file.
struct Trigger {
    // Vehicle commands (the emulated vehicle's scenario); empty: no vehicle.
    QString scenario;
    // Bezel keys ("down*3 enter ..."); empty: no keypad.
    QString keys;
    // Planted once the program is up (the start-up would replace it).
    bool plantWhenUp = false;
};

struct EntityFile {
    const char *name;
    QString (*path)();
    qint64 (*bound)();
    // The document: <root>open &m;&m;... close</root>, with m holding
    // `record` repeated.
    const char *root;
    const char *open;
    const char *record;
    const char *close;
    // Runs the file's reader here: empty when it refused the file as it
    // refuses a damaged one, else what it took from it.
    QString (*readHere)();
    Trigger trigger;
    // A piece of the one log line the refusal writes (with the file's name).
    const char *refusal;
};

// A document of exactly `bytes` bytes.
QByteArray entityLaden(const EntityFile &f, qint64 bytes)
{
    const QByteArray record(f.record);
    const QByteArray text = record.repeated(kEntityChars / record.size());
    const QByteArray head = QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE ") + f.root + " [<!ENTITY m \"" + text
                            + "\">]>\n<" + f.root + ">" + f.open;
    const QByteArray tail = QByteArray(f.close) + "</" + f.root + ">\n";
    QByteArray document = head + QByteArray("&m;").repeated((bytes - head.size() - tail.size()) / 3);
    document += QByteArray(bytes - document.size() - tail.size(), ' ') + tail;
    return document;
}

bool plant(const QString &path, const QByteArray &bytes)
{
    // Whole at once: a reader never meets half of it.
    QSaveFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
           && file.write(bytes) == bytes.size() && file.commit();
}

// What a reader took from the file: nothing when it refused it.
QString takenUnless(bool refused, const QString &taken) { return refused ? QString() : taken; }

// The readers, as the program runs them.

QString readVcuCatalogue()
{
    vcumessages::CatalogueFile file(vcumessages::cataloguePath());
    const vcumessages::Catalogue *catalogue = file.current();
    if (!catalogue)
        return QStringLiteral("unreadable");
    return takenUnless(catalogue->isEmpty(), QStringLiteral("%1 entries").arg(catalogue->entryCount()));
}

QString readDdsCatalogue()
{
    faultcatalogue::clearCache();
    FaultCatalogueEntry entry;
    const auto found = faultcatalogue::lookup(DDS_Catalogue_B_Dir(), QStringLiteral("P"), QStringLiteral("1"), &entry);
    return takenUnless(found == faultcatalogue::Result::NotFound,
                       QStringLiteral("the record looked for, or none readable"));
}

QString readPortList()
{
    TelegramTable table;
    std::atomic<int> count{-1};
    portlist::load(portlist::path(), table, count);
    return takenUnless(count.load() == 0, QStringLiteral("%1 ports").arg(count.load()));
}

QString readProcessVariables()
{
    Load_Thread loader;
    QList<int> stages;
    int rows = 0;
    bool ended = false;
    QObject::connect(&loader, &Load_Thread::DDU_MVB_Variable_Setup_Ready, &loader,
                     [&](int, int stage, int) { stages << stage; });
    QObject::connect(&loader, &Load_Thread::DDU_MVB_Variable_Rows_Ready, &loader,
                     [&](const VariableRowBlock &block) { rows += int(block.rows.size()); });
    QObject::connect(&loader, &Load_Thread::Load_Ended, &loader, [&] { ended = true; });
    loader.request(loadstep::ProcessVariables);
    QTest::qWaitFor([&] { return ended; }, testsupport::scaledMs(30000));
    loader.wait(testsupport::scaledMs(5000));
    // Refused whole: the page says "File Not Readable", no row reaches it.
    return takenUnless(stages == QList<int>{variablesetup::Unreadable} && rows == 0,
                QStringLiteral("setup reports %1, %2 rows").arg(QString::number(stages.size())).arg(rows));
}

QString readSignalSet()
{
    const signalset::ReadSet set = signalset::readSetFile(QStringLiteral("1"));
    return takenUnless(set.status == signalset::ReadSet::Damaged && set.taken.isEmpty(),
                QStringLiteral("status %1, %2 signals").arg(int(set.status)).arg(set.taken.size()));
}

QString readFaultHistory()
{
    const QVector<faulthistory::Record> records = faulthistory::recordsFor(QStringLiteral("1"), QStringLiteral("ALL"));
    return takenUnless(records.isEmpty(), QStringLiteral("%1 records").arg(records.size()));
}

QString readDdsReference()
{
    dds_info[DdsInfo::RefNumber] = 0;
    file_thread::DDS_INFO_Read();
    const int taken = dds_info[DdsInfo::RefNumber].load();
    return takenUnless(taken == 0, QStringLiteral("RefNumber %1").arg(taken));
}

// `lines` lines, one every `everyMs` from `fromMs` on, each from `line(i)`.
QString repeated(int lines, int fromMs, int everyMs, const std::function<QString(int)> &line)
{
    QString scenario;
    for (int i = 0; i < lines; ++i)
        scenario += QStringLiteral("%1 %2\n").arg(fromMs + i * everyMs).arg(line(i));
    return scenario;
}

// The maintenance menu's process-variable browser: the maintenance entry of
// the menu row, the code on the pad (each digit from the pad's resting
// cursor, OK above it), then up from the page to its menu.
QString keysToTheBrowser()
{
    QString keys = QStringLiteral("down*3 enter ");
    for (const QChar digit : QLatin1String(kCode))
        keys += QStringLiteral("down*%1 enter ").arg(digit == u'0' ? 10 : digit.digitValue());
    return keys + QStringLiteral("up enter ret down*3 enter");
}

const QList<EntityFile> &entityFiles()
{
    static const QList<EntityFile> files{
        {"VCU message catalogue", &vcumessages::cataloguePath, [] { return vcumessages::kMaxCatalogueBytes; },
         "Messages", "<Message><ScreenNumber>1</ScreenNumber>", "<Line2/>", "</Message>", &readVcuCatalogue, {},
         "is damaged"},
        // B: the catalogue of a display whose cab is saved (A is read alike).
        {"DDS fault catalogue", &DDS_Catalogue_B_Dir, [] { return faultcatalogue::kMaxCatalogueBytes; },
         "DDS_MESSAGES", "", "<A_KRV_DDS><PROC>P</PROC><STNR>1</STNR><SYMPTOME>s</SYMPTOME></A_KRV_DDS>", "",
         &readDdsCatalogue,
         // A new fault of processor FLG1 every two seconds: the recorder
         // looks the waiting ones up at its next pass.
         {repeated(60, 1000, 2000, [](int i) { return QStringLiteral("dds 20 %1 came").arg(i + 1); }), {}, false},
         "is damaged"},
        {"port list", &portlist::path, [] { return portlist::kMaxPortListBytes; }, "Ports", "",
         "<Port_Details><Port_No>1</Port_No><Port_Type>1</Port_Type><Fun_Code>1</Fun_Code></Port_Details>", "",
         &readPortList, {}, "is damaged"},
        {"process variables", [] { return platform::unitfiles::masterFile(platform::unitfiles::kProcessVariables); },
         // One variable whose BitOffs would each make a row.
         [] { return variablelist::kMaxBytes; }, "ProcessVariables", "<ProVar><Telegram>T</Telegram>",
         "<BitOff>0</BitOff>", "</ProVar>", &readProcessVariables, {{}, keysToTheBrowser(), false},
         "Process-variable list not read"},
        {"signal set", [] { return signalset::setFilePath(QStringLiteral("1")); },
         [] { return signalset::kMaxSetFileBytes; }, "Table", "<Signals>", "<Telegram>T</Telegram><Name>N</Name>",
         "</Signals>", &readSignalSet,
         // The browser's Load File, then its first slot.
         {{}, keysToTheBrowser() + QStringLiteral(" down*6 enter enter"), false}, "is damaged"},
        {"fault history", [] { return faulthistory::historyPath(); }, [] { return faulthistory::kMaxFileBytes; },
         "SUBSYSTEM", "",
         "<Message><LocoType>1</LocoType><SubsystemNo>SS01</SubsystemNo><Time>t</Time><FaultCode>F</FaultCode>"
         "<FaultMessage>m</FaultMessage></Message>",
         "", &readFaultHistory,
         // A fault message every two seconds, each one added to the history.
         {repeated(60, 1000, 1000,
                   [](int i) { return i % 2 ? QStringLiteral("clear") : QStringLiteral("fault 20101"); }),
          {}, true},
         "unusable"},
        {"DDS reference", &DDS_Reference_Dir, [] { return platform::smallFileLimit(); }, "DDS_REFERENCE", "<RTN>",
         "<RefNumber>7</RefNumber>", "</RTN>", &readDdsReference, {}, "is damaged"},
    };
    return files;
}

void addFileRows()
{
    QTest::addColumn<int>("file");
    for (int i = 0; i < entityFiles().size(); ++i)
        QTest::newRow(entityFiles()[i].name) << i;
}

// The log lines that name `file` and say `refusal`.
int refusalLines(const QStringList &lines, const QString &file, const char *refusal)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(file) && line.contains(QLatin1String(refusal)) ? 1 : 0;
    return n;
}

QStringList logLines(const QByteArray &log) { return QString::fromUtf8(log).split(QLatin1Char('\n')); }

bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The controller emulator program with the scripted vehicle playing
// `scenario`; devicePath() is the display's MVB link.
class Vehicle {
public:
    bool start(const QString &scenario)
    {
        if (!dir.isValid() || !plant(dir.filePath("scenario"), scenario.toUtf8()))
            return false;
        process.start(QStringLiteral(DDU_EMULATOR_PROGRAM),
                      {QStringLiteral("--print-path"), QStringLiteral("--vehicle"), dir.filePath("scenario")});
        QDeadlineTimer deadline(testsupport::scaledMs(10000));
        while (!process.canReadLine() && process.state() != QProcess::NotRunning && !deadline.hasExpired())
            process.waitForReadyRead(100);
        path = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !path.isEmpty();
    }
    ~Vehicle()
    {
        process.terminate();
        if (!process.waitForFinished(testsupport::scaledMs(5000)))
            process.kill();
    }

    QTemporaryDir dir;
    QProcess process;
    QString path;
};

// Sends the keys of `route`, each once the display has taken the one
// before: it has read it from the line and its GUI thread has served a
// refresh tick since (where keys are taken; keys of one kind that meet in
// one tick count once).
bool press(KeypadDouble &keypad, DisplayProgram &program, const QString &route)
{
    static const QHash<QString, QByteArray> codes{
        {"home", "04"}, {"ret", "05"}, {"up", "06"}, {"down", "07"}, {"enter", "08"}};
    for (const QString &step : route.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = step.split(QLatin1Char('*'));
        for (int i = 0, n = parts.value(1, QStringLiteral("1")).toInt(); i < n; ++i) {
            if (!codes.contains(parts[0]) || !keypad.sendFrame(codes[parts[0]]))
                return false;
            if (!QTest::qWaitFor([&] { return keypad.pendingBytes() == 0; }, kKeyBoundMs)
                || !program.waitForATickServed(kKeyBoundMs))
                return false;
        }
    }
    return true;
}

} // namespace

class EntityFilesTest : public QObject {
    Q_OBJECT

private slots:
    void readersRefuseEntityFiles_data() { addFileRows(); }
    void readersRefuseEntityFiles()
    {
        QFETCH(int, file);
        const EntityFile &f = entityFiles()[file];
        testsupport::RelocatedTree tree(testsupport::recorderTree());
        QVERIFY(tree.isValid());
        Load_File_Step = 0;
        Total_Table_Row_Variables = 0;
        const QByteArray document = entityLaden(f, f.bound());
        QCOMPARE(qint64(document.size()), f.bound());
        QVERIFY(plant(f.path(), document));

        LogCapture log;
        const QString taken = f.readHere();
        QVERIFY2(taken.isEmpty(), qPrintable(QStringLiteral("not refused: ") + taken));
        const QStringList lines = log.lines();
        QVERIFY2(refusalLines(lines, QFileInfo(f.path()).fileName(), f.refusal) == 1,
                 qPrintable(lines.join(QLatin1Char('\n')).right(2000)));
    }

    void programKeepsItsPromises_data() { addFileRows(); }
    void programKeepsItsPromises()
    {
        QFETCH(int, file);
        const EntityFile &f = entityFiles()[file];
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        QString error;
        QVERIFY2(sampletree::makeSampleTree(tree.path(), &error, 1), qPrintable(error));
        // The paths below are the program's in this tree.
        platform::setRootOverride(tree.path());
        const auto back = qScopeGuard([] { platform::setRootOverride(QString()); });
        const QString path = f.path();
        const QByteArray document = entityLaden(f, f.bound());
        if (!f.trigger.plantWhenUp)
            QVERIFY(plant(path, document));
        QByteArray codes;
        for (const auto code : {access_codes::Code::First, access_codes::Code::Second})
            codes += access_codes::recordLine(code, access_codes::newStoredCode(kCode)) + "\n";
        QVERIFY(plant(access_codes::settingFile(), codes));

        Vehicle vehicle;
        if (!f.trigger.scenario.isEmpty())
            QVERIFY2(vehicle.start(f.trigger.scenario), "the emulator did not start");
        KeypadDouble keypad;
        if (!f.trigger.keys.isEmpty())
            QVERIFY2(keypad.start(), qPrintable(keypad.error()));
        DisplayProgram program(tree.path(), {vehicle.path, f.trigger.keys.isEmpty() ? QString() : keypad.devicePath()});
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        if (f.trigger.plantWhenUp)
            QVERIFY(plant(path, document));
        if (!f.trigger.keys.isEmpty())
            QVERIFY2(press(keypad, program, f.trigger.keys), program.tail());

        // Read and refused, the memory watched all the while; a program
        // that runs away is stopped at once.
        const QString name = QFileInfo(path).fileName();
        long peakKb = 0;
        const bool refused = program.readUntil(
            [&] {
                peakKb = std::max(peakKb, program.statusKb("VmHWM:"));
                return refusalLines(logLines(program.log), name, f.refusal) > 0 || peakKb > kRunawayKb;
            },
            kReadBoundMs) && peakKb <= kRunawayKb;
        qint64 tookMs = 0;
        const bool stopped = program.stoppedWithinPromise(SIGTERM, &tookMs);
        qInfo("%s: %s, peak %.1f MB, stopped %lld ms after SIGTERM", f.name, refused ? "refused" : "NOT refused",
              peakKb / 1024.0, static_cast<long long>(tookMs));
        QVERIFY2(refused, program.tail());
        QVERIFY2(stopped, "the program did not stop within 2 s of SIGTERM");
        program.verifyOrderlyStop(SIGTERM);
        QCOMPARE(refusalLines(logLines(program.log), name, f.refusal), 1);
        // Under a sanitizer the program's memory is the sanitizer's too:
        // the target holds for the program as it runs on the unit.
        if (!sanitized())
            QVERIFY2(peakKb < kMemoryTargetKb, qPrintable(QStringLiteral("peak %1 kB").arg(peakKb)));
    }
};

QTEST_MAIN(EntityFilesTest)
#include "test_entity_files.moc"
