#pragma once
// Every XML file the program reads, with its reader as the program runs it
// and what makes the display program read it, and the shapes of a hostile
// file at the file's size bound (test_entity_files, bench_xml_readers).

#include "sample_tree.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"

#include "bus/port_list.h"
#include "bus/shared_tables.h"
#include "platform/paths.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"
#include "platform/xml_reading.h"
#include "recorder/fault_catalogue.h"
#include "recorder/file_thread.h"
#include "recorder/load_thread.h"
#include "recorder/recorder_state.h"
#include "screens/diagnosis/fault_history.h"
#include "screens/diagnosis/vcu_message_catalogue.h"
#include "screens/maintenance/mvb_variable_set_file.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace hostilexml {

// Qt expands an entity up to 4096 characters: the entity's text stays
// below, so a reader that expands entities at all expands this one.
constexpr int kEntityChars = 4000;
// The code the test's tree stores for both access codes.
constexpr char kCode[] = "1111";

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
inline QByteArray entityLaden(const EntityFile &f, qint64 bytes)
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

// The name of the first element of the file's record.
inline QByteArray recordName(const EntityFile &f)
{
    const QByteArray record(f.record);
    qsizetype end = 1;
    while (end < record.size() && record[end] != '>' && record[end] != '/' && record[end] != ' ')
        ++end;
    return record.mid(1, end - 1);
}

// `middle` repeated as often as fits between the file's head and tail,
// padded with line ends to exactly `bytes` bytes.
inline QByteArray filled(const QByteArray &head, const QByteArray &middle, const QByteArray &tail, qint64 bytes)
{
    QByteArray document = head + middle.repeated((bytes - head.size() - tail.size()) / middle.size()) + tail;
    return document + QByteArray(bytes - document.size(), '\n'); // after the root: joins no other text
}

// One element holding as many attributes as the file's size allows.
inline QByteArray attributeLaden(const EntityFile &f, qint64 bytes)
{
    const QByteArray head = QByteArray("<?xml version=\"1.0\"?>\n<") + f.root + ">" + f.open + "<" + recordName(f);
    const QByteArray tail = QByteArray("/>") + f.close + "</" + f.root + ">\n";
    QByteArray document = head;
    for (int i = 0; document.size() + 16 + tail.size() <= bytes; ++i)
        document += " a" + QByteArray::number(i) + "=\"\"";
    document += QByteArray(bytes - document.size() - tail.size(), ' ') + tail;
    return document;
}

// A DTD that gives the file's record up to 20,000 default attributes (as
// many as half the file holds), then records up to the size bound.
inline QByteArray defaultsDeclared(const EntityFile &f, qint64 bytes)
{
    QByteArray attlist = "<!ATTLIST " + recordName(f);
    for (int i = 0; i < 20000 && attlist.size() + 32 < bytes / 2; ++i)
        attlist += " a" + QByteArray::number(i) + " CDATA \"d\"";
    const QByteArray head = QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE ") + f.root + " [" + attlist + ">]>\n<"
                            + f.root + ">" + f.open;
    return filled(head, f.record, QByteArray(f.close) + "</" + f.root + ">\n", bytes);
}

// The file's record whose first tag carries the most attributes and bytes
// a tag may have.
inline QByteArray widenedRecord(const EntityFile &f)
{
    const QByteArray record(f.record);
    const QByteArray name = recordName(f);
    const qsizetype tagEnd = record.indexOf('>') + 1;
    QByteArray attributes;
    const qint64 room = platform::kMaxXmlTagBytes - tagEnd;
    for (int i = 0; i < platform::kMaxXmlAttributes; ++i) {
        const QByteArray start = " a" + QByteArray::number(i) + "=\"";
        const qint64 value = room / platform::kMaxXmlAttributes - start.size() - 1;
        attributes += start + QByteArray(value, 'v') + "\"";
    }
    attributes += QByteArray(room - attributes.size(), ' ');
    return record.left(name.size() + 1) + attributes + record.mid(name.size() + 1);
}

// Every dimension at its bound at once, and one level too deep at the end.
inline QByteArray atEveryBound(const EntityFile &f, qint64 bytes)
{
    const QByteArray head = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ") + f.root
                            + " [ ]>\n<" + f.root + ">" + f.open;
    // The longest text run and comment (as long as an eighth of a small file).
    const qint64 run = std::min<qint64>(platform::kMaxXmlTokenBytes, bytes / 8);
    const QByteArray comment = "<!--" + QByteArray(run - 7, 'c') + "-->";
    // Below the root: kMaxXmlDepth levels more are one too many.
    const QByteArray tail = QByteArray(f.close) + QByteArray(run, 'x') + comment
                            + QByteArray("<d>").repeated(platform::kMaxXmlDepth)
                            + QByteArray("</d>").repeated(platform::kMaxXmlDepth) + "</" + f.root + ">\n";
    return filled(head, widenedRecord(f), tail, bytes);
}

// `middle` as often as the file's size bound holds it inside the file's
// root, then a chain one level deeper than the depth bound, so the reader
// reads it all and refuses the file at its last bytes.
inline QByteArray repeatedToTheBound(const EntityFile &f, qint64 bytes, const QByteArray &middle)
{
    const QByteArray head = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + f.root + ">" + f.open;
    const QByteArray tail = QByteArray(f.close) + QByteArray("<d>").repeated(platform::kMaxXmlDepth)
                            + QByteArray("</d>").repeated(platform::kMaxXmlDepth) + "</" + f.root + ">\n";
    return filled(head, middle, tail, bytes);
}

// The smallest element, as many as fit: the most tokens a byte.
inline QByteArray smallestElements(const EntityFile &f, qint64 bytes) { return repeatedToTheBound(f, bytes, "<a/>"); }

// The smallest processing instruction, as many as fit.
inline QByteArray smallestInstructions(const EntityFile &f, qint64 bytes)
{
    return repeatedToTheBound(f, bytes, "<?a?>");
}

// The smallest tags that carry the most attributes a tag may have.
inline QByteArray attributesInEveryTag(const EntityFile &f, qint64 bytes)
{
    QByteArray tag = "<a";
    for (int i = 0; i < platform::kMaxXmlAttributes; ++i)
        tag += " " + QByteArray(1, char('b' + i)) + "=\"\"";
    return repeatedToTheBound(f, bytes, tag + "/>");
}

// Chains of elements to the depth bound (below the file's root and its
// opening element), one after another.
inline QByteArray deepChains(const EntityFile &f, qint64 bytes)
{
    const int levels = platform::kMaxXmlDepth - 3;
    return repeatedToTheBound(f, bytes, QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels));
}

// Text runs at the token bound made of character references, each of which
// the parser resolves on its own.
inline QByteArray referenceRuns(const EntityFile &f, qint64 bytes)
{
    const qint64 run = std::min<qint64>(platform::kMaxXmlTokenBytes, bytes / 8);
    return repeatedToTheBound(f, bytes, "<a>" + QByteArray("&#60;").repeated(run / 5) + "</a>");
}

struct Shape {
    const char *name;
    QByteArray (*document)(const EntityFile &, qint64);
    // Refused at its first bytes, before any record: nothing is taken. A
    // file damaged at its end leaves a reader that keeps the records before
    // the damage (the DDS catalogue and reference) with those records.
    bool refusedWhole;
};

inline const QList<Shape> &shapes()
{
    static const QList<Shape> all{{"entities", &entityLaden, true},
                                  {"attributes", &attributeLaden, true},
                                  {"declared defaults", &defaultsDeclared, true},
                                  {"every bound", &atEveryBound, false},
                                  {"smallest elements", &smallestElements, false},
                                  {"smallest instructions", &smallestInstructions, false},
                                  {"attributes in every tag", &attributesInEveryTag, false},
                                  {"deep chains", &deepChains, false},
                                  {"reference runs", &referenceRuns, false}};
    return all;
}

inline bool plant(const QString &path, const QByteArray &bytes)
{
    // Whole at once: a reader never meets half of it.
    QSaveFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
           && file.write(bytes) == bytes.size() && file.commit();
}

// What a reader took from the file: nothing when it refused it.
inline QString takenUnless(bool refused, const QString &taken) { return refused ? QString() : taken; }

// The readers, as the program runs them.

inline QString readVcuCatalogue()
{
    vcumessages::CatalogueFile file(vcumessages::cataloguePath());
    const vcumessages::Catalogue *catalogue = file.current();
    if (!catalogue)
        return QStringLiteral("unreadable");
    return takenUnless(catalogue->isEmpty(), QStringLiteral("%1 entries").arg(catalogue->entryCount()));
}

inline QString readDdsCatalogue()
{
    faultcatalogue::clearCache();
    FaultCatalogueEntry entry;
    const auto found = faultcatalogue::lookup(DDS_Catalogue_B_Dir(), QStringLiteral("P"), QStringLiteral("1"), &entry);
    return takenUnless(found == faultcatalogue::Result::NotFound,
                       QStringLiteral("the record looked for, or none readable"));
}

inline QString readPortList()
{
    TelegramTable table;
    std::atomic<int> count{-1};
    portlist::load(portlist::path(), table, count);
    return takenUnless(count.load() == 0, QStringLiteral("%1 ports").arg(count.load()));
}

// What the process-variable loader reported of one load of the list: the
// set-up stages, the rows handed over, and whether the load ended in time.
struct VariablesLoad {
    bool ended = false;
    QList<int> stages;
    int rows = 0;
};

// The one loader of the test program, as the display has one, never
// destroyed: Qt tells the end of a loader's thread (its finished signal,
// then the wake-up of wait()) under a lock the thread sanitizer cannot see,
// so a loader destroyed right after it would be taken for a race.
inline Load_Thread &testLoader()
{
    static Load_Thread *const loader = new Load_Thread;
    return *loader;
}

inline VariablesLoad loadProcessVariables()
{
    Load_Thread &loader = testLoader();
    VariablesLoad load;
    // The connections go with this load.
    QObject thisLoad;
    QObject::connect(&loader, &Load_Thread::DDU_MVB_Variable_Setup_Ready, &thisLoad,
                     [&](int, int stage, int) { load.stages << stage; });
    QObject::connect(&loader, &Load_Thread::DDU_MVB_Variable_Rows_Ready, &thisLoad,
                     [&](const VariableRowBlock &block) { load.rows += int(block.rows.size()); });
    QObject::connect(&loader, &Load_Thread::Load_Ended, &thisLoad, [&] { load.ended = true; });
    loader.request(loadstep::ProcessVariables);
    const bool inTime = QTest::qWaitFor([&] { return load.ended; }, testsupport::scaledMs(30000));
    loader.wait(testsupport::scaledMs(5000));
    load.ended = inTime;
    return load;
}

inline QString readProcessVariables()
{
    const VariablesLoad load = loadProcessVariables();
    if (!load.ended)
        return QStringLiteral("the load did not end");
    // Refused whole: the page says "File Not Readable", no row reaches it.
    return takenUnless(load.stages == QList<int>{variablesetup::Unreadable} && load.rows == 0,
                QStringLiteral("setup reports %1, %2 rows").arg(QString::number(load.stages.size())).arg(load.rows));
}

inline QString readSignalSet()
{
    const signalset::ReadSet set = signalset::readSetFile(QStringLiteral("1"));
    return takenUnless(set.status == signalset::ReadSet::Damaged && set.taken.isEmpty(),
                QStringLiteral("status %1, %2 signals").arg(int(set.status)).arg(set.taken.size()));
}

inline QString readFaultHistory()
{
    const QVector<faulthistory::Record> records = faulthistory::recordsFor(QStringLiteral("1"), QStringLiteral("ALL"));
    return takenUnless(records.isEmpty(), QStringLiteral("%1 records").arg(records.size()));
}

inline QString readDdsReference()
{
    dds_info[DdsInfo::RefNumber] = 0;
    file_thread::DDS_INFO_Read();
    const int taken = dds_info[DdsInfo::RefNumber].load();
    return takenUnless(taken == 0, QStringLiteral("RefNumber %1").arg(taken));
}

// `lines` lines, one every `everyMs` from `fromMs` on, each from `line(i)`.
inline QString repeated(int lines, int fromMs, int everyMs, const std::function<QString(int)> &line)
{
    QString scenario;
    for (int i = 0; i < lines; ++i)
        scenario += QStringLiteral("%1 %2\n").arg(fromMs + i * everyMs).arg(line(i));
    return scenario;
}

// The maintenance menu's process-variable browser: the maintenance entry of
// the menu row, the code on the pad (each digit from the pad's resting
// cursor, OK above it), then up from the page to its menu.
inline QString keysToTheBrowser()
{
    QString keys = QStringLiteral("down*3 enter ");
    for (const QChar digit : QLatin1String(kCode))
        keys += QStringLiteral("down*%1 enter ").arg(digit == u'0' ? 10 : digit.digitValue());
    return keys + QStringLiteral("up enter ret down*3 enter");
}

inline const QList<EntityFile> &entityFiles()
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
         // A fault message every two seconds for half a minute, each one
         // added to the history.
         {repeated(30, 1000, 1000,
                   [](int i) { return i % 2 ? QStringLiteral("clear") : QStringLiteral("fault 20101"); }),
          {}, true},
         "unusable"},
        {"DDS reference", &DDS_Reference_Dir, [] { return platform::smallFileLimit(); }, "DDS_REFERENCE", "<RTN>",
         "<RefNumber>7</RefNumber>", "</RTN>", &readDdsReference, {}, "is damaged"},
    };
    return files;
}

} // namespace hostilexml
