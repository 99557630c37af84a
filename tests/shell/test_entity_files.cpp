// Every XML file the program reads, as a stick could bring it, at the
// file's size bound, in the shapes that cost a parser the most:
// - an internal entity whose text holds that file's records, referred to
//   again and again: expanded, gigabytes of elements;
// - one element with as many attributes as the file holds: Qt checks them
//   for duplicates pair by pair inside one token;
// - a DTD that declares default attributes for the file's records: Qt adds
//   them all to every record;
// - every dimension at its bound at once (records whose tags carry the most
//   attributes and bytes a tag may have, the longest text run and comment,
//   a blank internal subset), ending one level deeper than the depth bound:
//   the reader reads the whole file and refuses it at its last bytes;
// - the file filled with the smallest elements, the smallest instructions,
//   the smallest tags of the most attributes, chains at the depth bound or
//   text runs of character references, each ending one level too deep.
// Each reader refuses the file as it refuses any damaged one, with one log
// line (readersRefuseHostileFiles), and the display program, with the file
// planted and read, keeps its promises: "Display up" on time, its peak
// resident memory under 80 MB and SIGTERM ends it within 2 s
// (programKeepsItsPromises and the rows after it), also with every file at
// its worst at once, as one import brings them (programWithEveryFileAtOnce).

#include "display_program.h"
#include "hostile_xml_files.h"
#include "support/keypad_double.h"
#include "support/log_capture.h"
#include "support/memory_bound.h"
#include "support/sanitizer_rows.h"

#include "platform/edition.h"
#include "platform/stop_request.h"
#include "recorder/dds_store.h"
#include "shell/access_codes.h"
#include "support/fault_catalogue_writer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace hostilexml;

// The program's memory target, a plain number: it is a promise.
constexpr long kMemoryTargetKb = 80 * 1024;
// Far past the target: a program that gets here is stopped at once, so a
// reader that expands entities again fails its row without taking the
// machine's memory (with room for a sanitizer's own memory).
constexpr long kRunawayKb = testsupport::runawayKb(400 * 1024);
// Only against a read that never comes: the recorder looks up the events
// that came every 50 s.
const int kReadBoundMs = testsupport::scaledMs(120000);
// Only against a key the display never takes.
const int kKeyBoundMs = testsupport::scaledMs(20000);
// "Display up" comes about half a second after the start on a quiet machine
// (up to 8 s on this one under a load average of 50); a file read at the
// start-up that stalls it (a port list of 116,495 attributes in one tag took
// 31 to 48 s) misses this. A promise: not stretched.
constexpr int kUpOnTimeMs = testsupport::promiseMs(20000);


// A row for each file in each of `shapeNames` (all shapes when empty).
void addFileRows(const QStringList &shapeNames = {})
{
    QTest::addColumn<int>("file");
    QTest::addColumn<int>("shape");
    for (int s = 0; s < shapes().size(); ++s) {
        if (!shapeNames.isEmpty() && !shapeNames.contains(QLatin1String(shapes()[s].name)))
            continue;
        for (int i = 0; i < entityFiles().size(); ++i)
            QTest::addRow("%s, %s", entityFiles()[i].name, shapes()[s].name) << i << s;
    }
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

// The end of the program's log without the lines of the bus link's retries
// (a row without a vehicle has no controller, and its bring-up is tried
// again every 3 s), so a failure shows what the display did last.
QString tailBesideTheBusRetries(const QByteArray &log)
{
    QStringList kept;
    for (QString line : logLines(log)) {
        line.remove(QRegularExpression(QStringLiteral("^ddu\\.bus: ")));
        if (line.startsWith(QLatin1String("SIU:")) || line.startsWith(QLatin1String("open_port:"))
            || line.startsWith(QLatin1String("MVB: bring-up failed")) || line.startsWith(QLatin1String("MVB: no bus data"))
            || line.startsWith(QLatin1String("****")))
            continue;
        kept << line;
    }
    return kept.mid(std::max<qsizetype>(0, kept.size() - 40)).join(QLatin1Char('\n'));
}

// The controller emulator program with the scripted vehicle playing
// `scenario`; devicePath() is the display's MVB link.
class Vehicle {
public:
    bool start(const QString &scenario)
    {
        if (!dir.isValid() || !plant(dir.filePath("scenario"), scenario.toUtf8()))
            return false;
        process.start(QStringLiteral(DDU_EMULATOR_PROGRAM), {QStringLiteral("--print-path"), QStringLiteral("--vehicle"),
                                                             dir.filePath("scenario"), QStringLiteral("--print-steps")});
        QDeadlineTimer deadline(testsupport::scaledMs(10000));
        while (!process.canReadLine() && process.state() != QProcess::NotRunning && !deadline.hasExpired())
            process.waitForReadyRead(100);
        path = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !path.isEmpty();
    }
    // Whether the display has read the scenario's steps up to `ms` from the
    // bus; reads what the emulator printed so far, without waiting.
    bool displayReadUpTo(qint64 ms)
    {
        while (process.waitForReadyRead(0)) {
        }
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("step "))
                readMs = std::max(readMs, line.mid(5).toLongLong());
        }
        return readMs >= ms;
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
    // The scenario's time of the last step the emulator saw the display read.
    qint64 readMs = -1;
};

// The time of the last line of `scenario` that shows the driver a message
// (a pop-up over the page, which would take the keys), 0 when none does.
int lastMessageMs(const QStringList &scenario)
{
    int last = 0;
    for (const QString &line : scenario) {
        const QString command = line.section(QLatin1Char(' '), 1, 1);
        if (command == u"fault" || command == u"clear" || command == u"page" || command == u"info")
            last = std::max(last, line.section(QLatin1Char(' '), 0, 0).toInt());
    }
    return last;
}



// A read the program's stop cuts, for each reader: what the reader made of
// it, or nothing when it kept nothing of it (no value, no cache, no list, no
// write). Each runs with the stop requested around the read alone, then
// reads the file again without it, which must find the whole file (nothing
// of the cut read was kept in its place).
struct CutRead {
    const char *file; // the entity file's name
    QString (*readCut)();
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sample tree in a temporary folder, the paths of this process moved
// under it while it lives: the paths a test computes are the program's in
// that tree.
struct RootedSampleTree {
    QTemporaryDir dir;
    QString error;
    bool made = dir.isValid() && sampletree::makeSampleTree(dir.path(), &error, 1);
    RootedSampleTree()
    {
        if (made)
            platform::setRootOverride(dir.path());
    }
    ~RootedSampleTree() { platform::setRootOverride(QString()); }
    RootedSampleTree(const RootedSampleTree &) = delete;
    RootedSampleTree &operator=(const RootedSampleTree &) = delete;
    QString path() const { return dir.path(); }
};

// Runs `read` with the program's stop requested.
template <typename Read>
auto underTheStop(Read read)
{
    platform::requestStop(1000);
    const auto withdraw = qScopeGuard([] { platform::withdrawStop(); });
    return read();
}

const QList<CutRead> &cutReads()
{
    static const QList<CutRead> reads{
        {"VCU message catalogue",
         [] {
             vcumessages::CatalogueFile file(vcumessages::cataloguePath());
             const vcumessages::Catalogue *cut = underTheStop([&] { return file.current(); });
             if (cut || !file.readCut())
                 return QStringLiteral("a catalogue of %1 entries").arg(cut ? cut->entryCount() : -1);
             const vcumessages::Catalogue *after = file.current();
             return after && !after->isEmpty() ? QString() : QStringLiteral("the cut read was kept in its place");
         }},
        {"DDS fault catalogue",
         [] {
             faultcatalogue::clearCache();
             FaultCatalogueEntry entry;
             const auto lookup = [&] {
                 return faultcatalogue::lookup(DDS_Catalogue_B_Dir(), QStringLiteral("P"), QStringLiteral("1"), &entry);
             };
             if (const auto cut = underTheStop(lookup); cut != faultcatalogue::Result::CutByStop)
                 return QStringLiteral("the lookup answered %1").arg(int(cut));
             return lookup() == faultcatalogue::Result::Found ? QString()
                                                              : QStringLiteral("the cut read was kept in its place");
         }},
        {"port list",
         [] {
             TelegramTable table;
             std::atomic<int> count{-1};
             portlist::load(portlist::path(), table, count);
             const int before = count.load();
             if (underTheStop([&] { return portlist::load(portlist::path(), table, count); }))
                 return QStringLiteral("the cut read was taken as a list");
             // The sound list's ports are port 1 each.
             return count.load() == before && table.row(before - 1).Port_No == 1
                        ? QString()
                        : QStringLiteral("%1 ports where %2 were").arg(count.load()).arg(before);
         }},
        {"process variables",
         [] {
             Total_Table_Row_Variables = 0;
             const VariablesLoad load = underTheStop(loadProcessVariables);
             if (!load.ended)
                 return QStringLiteral("the load did not end");
             // Only the load's end: the page says the list was not read.
             return load.stages.isEmpty() && load.rows == 0
                        ? QString()
                        : QStringLiteral("setup reports %1, %2 rows").arg(load.stages.size()).arg(load.rows);
         }},
        {"signal set",
         [] {
             const signalset::ReadSet set = underTheStop([] { return signalset::readSetFile(QStringLiteral("1")); });
             return set.status == signalset::ReadSet::CutByStop && set.taken.isEmpty()
                        ? QString()
                        : QStringLiteral("status %1, %2 signals").arg(int(set.status)).arg(set.taken.size());
         }},
        {"fault history",
         [] {
             faulthistory::Record record;
             record.locoType = QStringLiteral("1");
             record.subsystem = QStringLiteral("SS01");
             record.faultMessage = QStringLiteral("new");
             const QByteArray before = fileBytes(faulthistory::historyPath());
             if (underTheStop([&] { return faulthistory::append(record); }))
                 return QStringLiteral("a record appended to what the cut read kept");
             if (fileBytes(faulthistory::historyPath()) != before)
                 return QStringLiteral("the file was written from the cut read");
             const auto listed = underTheStop(
                 [] { return faulthistory::recordsFor(QStringLiteral("1"), QStringLiteral("ALL")).size(); });
             if (listed != 0)
                 return QStringLiteral("%1 records listed").arg(listed);
             // Without the stop the writer reads the file whole and adds to it.
             return faulthistory::append(record)
                            && faulthistory::recordsFor(QStringLiteral("1"), QStringLiteral("ALL")).size() == 4
                        ? QString()
                        : QStringLiteral("the history lost records");
         }},
        {"DDS reference",
         [] {
             const std::array<int, 3> before{1, 2, 3};
             for (size_t i = 0; i < before.size(); ++i)
                 dds_info[i] = before[i];
             underTheStop([] {
                 file_thread::DDS_INFO_Read();
                 return 0;
             });
             for (size_t i = 0; i < before.size(); ++i)
                 if (dds_info[i].load() != before[i])
                     return QStringLiteral("counter %1 is %2").arg(i).arg(dds_info[i].load());
             return QString();
         }},
    };
    return reads;
}

const EntityFile &entityFile(const char *name)
{
    for (const EntityFile &f : entityFiles())
        if (qstrcmp(f.name, name) == 0)
            return f;
    qFatal("no entity file %s", name);
}

// The sound document of `f`: `records` of its records.
QByteArray soundDocument(const EntityFile &f, int records)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + f.root + ">" + f.open
           + QByteArray(f.record).repeated(records) + f.close + "</" + f.root + ">\n";
}

// Whether the program holds the file at `canonicalPath` open now.
bool holdsOpen(pid_t pid, const QString &canonicalPath)
{
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == canonicalPath)
            return true;
    return false;
}

} // namespace

// Why a sanitizer build skips a row whose program steps a kept row already
// runs, and whose file's read the readers' own rows take in-process.
constexpr char kRepeatOfAKeptRow[] =
    "the program's steps of programKeepsItsPromises on another shape of the file: left to the plain build";

class EntityFilesTest : public QObject {
    Q_OBJECT

private slots:
    void readersRefuseHostileFiles_data() { addFileRows(); }
    void readersRefuseHostileFiles()
    {
        QFETCH(int, file);
        QFETCH(int, shape);
        const EntityFile &f = entityFiles()[file];
        testsupport::RelocatedTree tree(testsupport::recorderTree());
        QVERIFY(tree.isValid());
        Load_File_Step = 0;
        Total_Table_Row_Variables = 0;
        const QByteArray document = shapes()[shape].document(f, f.bound());
        QCOMPARE(qint64(document.size()), f.bound());
        QVERIFY(plant(f.path(), document));

        LogCapture log;
        const QString taken = f.readHere();
        if (shapes()[shape].refusedWhole)
            QVERIFY2(taken.isEmpty(), qPrintable(QStringLiteral("not refused: ") + taken));
        const QStringList lines = log.lines();
        QVERIFY2(refusalLines(lines, QFileInfo(f.path()).fileName(), f.refusal) == 1,
                 qPrintable(lines.join(QLatin1Char('\n')).right(2000)));
        for (const QString &line : lines)
            if (line.contains(QLatin1String(f.refusal)))
                std::fprintf(stderr, "%s\n", qPrintable(line.right(160))); // the log is captured
    }

    // A sound file followed by stray bytes the guard refuses: each reader
    // reads it as it reads the file followed by bytes Qt itself refuses
    // (a second root element), so what the guard refuses costs the reader
    // nothing it read before them; a reader that keeps what it read before
    // the first error (the DDS catalogue and reference) keeps the file's
    // values.
    void readersReadWhatComesBeforeStrayBytes_data()
    {
        QTest::addColumn<int>("file");
        QTest::addColumn<QByteArray>("stray");
        const QList<QPair<const char *, QByteArray>> strays{
            {"zero fill", QByteArray(4096, '\0')},
            {"a stray <!", QByteArray("<!x")},
            {"a DTD after the root", QByteArray("<!DOCTYPE r [<!ENTITY e \"x\">]>")},
            {"a tag of many attributes", "<a" + QByteArray(" n=\"1\"").repeated(platform::kMaxXmlAttributes + 1) + "/>"},
        };
        for (int i = 0; i < entityFiles().size(); ++i)
            for (const auto &[name, stray] : strays)
                QTest::addRow("%s, %s", entityFiles()[i].name, name) << i << stray;
    }
    void readersReadWhatComesBeforeStrayBytes()
    {
        QFETCH(int, file);
        QFETCH(QByteArray, stray);
        const EntityFile &f = entityFiles()[file];
        testsupport::RelocatedTree tree(testsupport::recorderTree());
        QVERIFY(tree.isValid());
        const QByteArray sound = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + f.root + ">" + f.open
                                 + QByteArray(f.record).repeated(3) + f.close + "</" + f.root + ">\n";
        const auto readWith = [&](const QByteArray &after) {
            Load_File_Step = 0;
            Total_Table_Row_Variables = 0;
            return plant(f.path(), sound + after) ? f.readHere() : QStringLiteral("not planted");
        };
        const QString soundRead = readWith({});
        QVERIFY2(!soundRead.isEmpty(), "the sound file is read");
        const QString afterQtsError = readWith("<second/>");
        QCOMPARE(readWith(stray), afterQtsError);
        if (QByteArray(f.name).startsWith("DDS"))
            QCOMPARE(afterQtsError, soundRead);
    }

    // The DDS reference's counters stay as read when a power cut's zero
    // fill or stray markup follows the document: numbering goes on from them.
    void ddsReferenceKeepsItsCountersBeforeStrayBytes_data()
    {
        QTest::addColumn<QByteArray>("stray");
        QTest::newRow("zero fill") << QByteArray(4096, '\0');
        QTest::newRow("a stray <!") << QByteArray("<!-x");
        QTest::newRow("a DTD after the root") << QByteArray("<!DOCTYPE r [<!ENTITY e \"x\">]>");
        QTest::newRow("nothing") << QByteArray();
    }
    void ddsReferenceKeepsItsCountersBeforeStrayBytes()
    {
        QFETCH(QByteArray, stray);
        testsupport::RelocatedTree tree(testsupport::recorderTree());
        QVERIFY(tree.isValid());
        QVERIFY(plant(DDS_Reference_Dir(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DDS_REFERENCE>\n    <RTN>\n"
                                           "        <RefNumber>7</RefNumber>\n        <TotalDDS>30</TotalDDS>\n"
                                           "        <NewDDS>12</NewDDS>\n    </RTN>\n</DDS_REFERENCE>\n"
                                               + stray));
        for (auto &counter : dds_info)
            counter = 0;
        file_thread::DDS_INFO_Read();
        QCOMPARE(dds_info[DdsInfo::RefNumber].load(), 7);
        QCOMPARE(dds_info[DdsInfo::TotalDDS].load(), 30);
        QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 12);
    }

    // Each file read by its reader on the thread that reads it in the
    // program. The functions that follow do the same with the file in its
    // other shapes, whose reads readersRefuseHostileFiles takes in the
    // test's process: a sanitizer build leaves them to the plain build (and
    // programWithEveryFileAtOnce still runs every file at every bound).
    void programKeepsItsPromises_data() { addFileRows({QStringLiteral("entities")}); }
    void programKeepsItsPromises()
    {
        QFETCH(int, file);
        QFETCH(int, shape);
        keepsItsPromises({file}, shapes()[shape]);
    }

    void programAgainstAttributes_data()
    {
        addFileRows({QStringLiteral("attributes"), QStringLiteral("declared defaults")});
    }
    void programAgainstAttributes()
    {
        if (!testsupport::kRunsRepeatRows)
            QSKIP(kRepeatOfAKeptRow);
        QFETCH(int, file);
        QFETCH(int, shape);
        keepsItsPromises({file}, shapes()[shape]);
    }

    // Every dimension at its bound at once, and the shape whose read costs
    // the most CPU (the smallest tokens filling the size bound).
    void programAtEveryBound_data()
    {
        addFileRows({QStringLiteral("every bound"), QStringLiteral("smallest instructions")});
    }
    void programAtEveryBound()
    {
        if (!testsupport::kRunsRepeatRows)
            QSKIP(kRepeatOfAKeptRow);
        QFETCH(int, file);
        QFETCH(int, shape);
        keepsItsPromises({file}, shapes()[shape]);
    }

    // One import brings every file at once.
    void programWithEveryFileAtOnce()
    {
        QList<int> all;
        QList<int> readByNothing;
        for (int i = 0; i < entityFiles().size(); ++i) {
            all << i;
            // A fault goes into the history only once the catalogue knows
            // it: with the catalogue refused, nothing reads the history.
            if (QByteArray(entityFiles()[i].name) == "fault history")
                readByNothing << i;
        }
        QCOMPARE(readByNothing.size(), 1);
        for (const Shape &shape : shapes())
            if (QByteArray(shape.name) == "every bound")
                keepsItsPromises(all, shape, readByNothing);
    }

    // A read the program's stop cuts short is no read, for every reader: it
    // keeps, caches and shows nothing of it, writes nothing back and logs no
    // damage; the next read without the stop finds the whole file. The stop
    // comes before the read's first token here (where it comes does not
    // change what the reader makes of it; the next case cuts one mid-file).
    void readersKeepNothingOfAReadTheStopCuts_data()
    {
        QTest::addColumn<int>("read");
        for (int i = 0; i < cutReads().size(); ++i)
            QTest::newRow(cutReads()[i].file) << i;
    }
    void readersKeepNothingOfAReadTheStopCuts()
    {
        QFETCH(int, read);
        const CutRead &cut = cutReads()[read];
        const EntityFile &f = entityFile(cut.file);
        testsupport::RelocatedTree tree(testsupport::recorderTree());
        QVERIFY(tree.isValid());
        Load_File_Step = 0;
        Total_Table_Row_Variables = 0;
        QVERIFY(plant(f.path(), soundDocument(f, 3)));

        LogCapture log;
        const QString left = cut.readCut();
        const QStringList lines = log.lines();
        QVERIFY2(left.isEmpty(), qPrintable(left));
        for (const QString &line : lines)
            QVERIFY2(!line.contains(QLatin1String(f.refusal)) && !line.contains(QLatin1String("cut short")),
                     qPrintable(QStringLiteral("logged: ") + line));
    }

    // The whole program with a DDS catalogue near its size bound whose last
    // records are the faults the vehicle raises: SIGTERM comes while the
    // recorder's first drain reads it (the program halted with the file
    // open, signalled, resumed). No record is written without its catalogue
    // texts, the bookkeeping counts exactly the records written, and every
    // event the drain held is either recorded or counted as left unrecorded.
    void programStoppedWhileADrainReadsTheCatalogue()
    {
        const RootedSampleTree tree;
        QVERIFY2(tree.made, qPrintable(tree.error));

        // 29 faults of FLG1, then 29 of STB1, one message each, the first
        // on the streams from 20 s to 30 s of the vehicle's time (the display
        // is up well before): the ring holds them all (kEventRingSlots - 1).
        constexpr int kEventsFromMs = 20000;
        constexpr int kMessageGapMs = 10000;
        const QList<QPair<int, QString>> devices{{20, QStringLiteral("FLG1")}, {26, QStringLiteral("STB1")}};
        constexpr int kFaultsEach = 29;
        QList<FaultCatalogueEntry> faults;
        QString scenario;
        for (int d = 0; d < devices.size(); ++d) {
            const auto &[id, proc] = devices[d];
            for (int fault = 1; fault <= kFaultsEach; ++fault) {
                FaultCatalogueEntry e = testcatalogue::entry(proc, fault);
                e.ProcessorName = QStringLiteral("Processor ") + proc; // not the event's own name
                faults << e;
                scenario += QStringLiteral("%1 dds %2 %3 came\n").arg(kEventsFromMs + d * kMessageGapMs).arg(id).arg(fault);
            }
        }
        constexpr int kEvents = 2 * kFaultsEach;
        static_assert(kEvents < kEventRingSlots);
        constexpr qint64 kLastStepMs = kEventsFromMs + 2 * kMessageGapMs;
        scenario += QStringLiteral("%1 speed 0 0 1\n").arg(kLastStepMs);
        // Before them records of other processors, as many as a catalogue
        // may hold, each with a text no record keeps: some 14 MB.
        QByteArray catalogue = testcatalogue::document(faults);
        QByteArray filler;
        const QByteArray note(820, 'n');
        for (int i = 0; i < faultcatalogue::kMaxRecords - kEvents; ++i)
            filler += "<A_KRV_DDS><PROC>FILL</PROC><STNR>" + QByteArray::number(i) + "</STNR><NOTE>" + note
                      + "</NOTE></A_KRV_DDS>\n";
        const QByteArray root = "<DDS_MESSAGES>\n";
        QVERIFY(catalogue.contains(root));
        catalogue.insert(catalogue.indexOf(root) + root.size(), filler);
        QVERIFY(catalogue.size() < faultcatalogue::kMaxCatalogueBytes);
        // Whichever the cab's role looks in.
        QStringList catalogues;
        for (const QString &path : {DDS_Catalogue_A_Dir(), DDS_Catalogue_B_Dir()}) {
            QVERIFY(plant(path, catalogue));
            catalogues << QFileInfo(path).canonicalFilePath();
        }

        Vehicle vehicle;
        QElapsedTimer sinceVehicle;
        sinceVehicle.start();
        QVERIFY2(vehicle.start(scenario), "the emulator did not start");
        DisplayProgram program(tree.path(), {vehicle.path, {}});
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        QVERIFY2(sinceVehicle.elapsed() < kEventsFromMs, "the display came up after the vehicle's first events");
        QVERIFY2(program.readUntil([&] { return vehicle.displayReadUpTo(kLastStepMs); }, kReadBoundMs),
                 "the display did not read the vehicle's events");
        // The recorder's first pass comes 50 s after its start.
        const auto reading = [&] {
            return holdsOpen(program.pid(), catalogues[0]) || holdsOpen(program.pid(), catalogues[1]);
        };
        QDeadlineTimer deadline(kReadBoundMs);
        while (!reading() && program.process.state() == QProcess::Running && !deadline.hasExpired()) {
            program.process.waitForReadyRead(2);
            program.log += program.process.readAll();
        }
        QVERIFY2(reading(), qPrintable(QStringLiteral("the catalogue was never read\n")
                                       + tailBesideTheBusRetries(program.log)));
        QCOMPARE(::kill(program.pid(), SIGSTOP), 0);
        QVERIFY2(reading(), "the catalogue's read ended before the program was halted");
        qint64 took = 0;
        QVERIFY2(program.stoppedWithinPromise(SIGTERM, &took, true), program.tail());
        program.verifyOrderlyStop(SIGTERM);

        const QVector<DDS_All_Variable> records = ddsstore::readRecords(1) + ddsstore::readRecords(2);
        for (int i = 0; i < records.size(); ++i) {
            const DDS_All_Variable &r = records[i];
            QVERIFY2(r.ProcessorName == QStringLiteral("Processor ") + r.PROC && !r.PROC.isEmpty()
                         && !r.SUB.isEmpty() && !r.FaultMessage.isEmpty(),
                     qPrintable(QStringLiteral("record %1 of %2 (fault %3 of %4) without its texts: processor "
                                               "name '%5', subsystem '%6', message '%7'")
                                    .arg(i + 1)
                                    .arg(records.size())
                                    .arg(r.FaultNumber, r.MVBDevID, r.ProcessorName, r.SUB, r.FaultMessage)));
        }
        // The bookkeeping: as many new records as the files hold.
        QFile reference(DDS_Reference_Dir());
        int newRecords = 0;
        if (reference.open(QIODevice::ReadOnly)) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("<NewDDS>(\\d+)</NewDDS>")).match(QString::fromUtf8(reference.readAll()));
            QVERIFY(m.hasMatch());
            newRecords = m.captured(1).toInt();
        }
        QCOMPARE(newRecords, records.size());
        // Each event the drain held: recorded, or counted by its one line.
        const QRegularExpressionMatch left =
            QRegularExpression(QStringLiteral("(\\d+) events left unrecorded")).match(QString::fromUtf8(program.log));
        const int unrecorded = left.hasMatch() ? left.captured(1).toInt() : 0;
        qInfo("stopped %lld ms after SIGTERM: %d records written, %d events left unrecorded",
              static_cast<long long>(took), int(records.size()), unrecorded);
        QCOMPARE(int(records.size()) + unrecorded, kEvents);
    }

private:
    // Plants `files` in `shape`, starts the display program with what makes
    // it read each of them, and checks its promises until each is refused.
    // Files in `notRead` are planted, but nothing makes the program read them.
    void keepsItsPromises(const QList<int> &files, const Shape &shape, const QList<int> &notRead = {})
    {
        const RootedSampleTree tree;
        QVERIFY2(tree.made, qPrintable(tree.error));
        QStringList scenario;
        QString keys;
        for (const int file : files) {
            const EntityFile &f = entityFiles()[file];
            if (!f.trigger.plantWhenUp)
                QVERIFY(plant(f.path(), shape.document(f, f.bound())));
            scenario += f.trigger.scenario.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // One route reads them all: each file's keys begin the longest.
            const QString &own = f.trigger.keys;
            QVERIFY(own.startsWith(keys) || keys.startsWith(own));
            if (own.size() > keys.size())
                keys = own;
        }
        // Each line begins with its time.
        std::sort(scenario.begin(), scenario.end(),
                  [](const QString &a, const QString &b) { return a.section(' ', 0, 0).toInt() < b.section(' ', 0, 0).toInt(); });
        QByteArray codes;
        for (const auto code : {access_codes::Code::First, access_codes::Code::Second})
            codes += access_codes::recordLine(code, access_codes::newStoredCode(kCode)) + "\n";
        QVERIFY(plant(access_codes::settingFile(), codes));

        Vehicle vehicle;
        if (!scenario.isEmpty())
            QVERIFY2(vehicle.start(scenario.join(QLatin1Char('\n')) + QLatin1Char('\n')), "the emulator did not start");
        KeypadDouble keypad;
        if (!keys.isEmpty())
            QVERIFY2(keypad.start(), qPrintable(keypad.error()));
        DisplayProgram program(tree.path(), {vehicle.path, keys.isEmpty() ? QString() : keypad.devicePath()});
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.readUntil([&] { return program.log.contains(displayprogram::kUpLine); },
                                   displayprogram::upBoundMs()),
                 program.tail());
        const qint64 upMs = sinceStart.elapsed();
        QVERIFY2(program.waitUp(), program.tail());
        for (const int file : files) {
            const EntityFile &f = entityFiles()[file];
            if (f.trigger.plantWhenUp)
                QVERIFY(plant(f.path(), shape.document(f, f.bound())));
        }
        qint64 messagesMs = 0;
        qint64 keysMs = 0;
        if (!keys.isEmpty()) {
            QElapsedTimer phase;
            phase.start();
            // Keys once the vehicle's messages are over: the display has read
            // its last message from the bus and served a tick since (the
            // keys then meet no pop-up, however late the steps come).
            const qint64 messagesOverMs = lastMessageMs(scenario);
            if (messagesOverMs > 0) {
                QVERIFY2(program.readUntil([&] { return vehicle.displayReadUpTo(messagesOverMs); },
                                           int(messagesOverMs) + kReadBoundMs),
                         qPrintable(QStringLiteral("the vehicle's step at %1 ms not read").arg(messagesOverMs)));
                QVERIFY2(program.waitForATickServed(kKeyBoundMs), program.tail());
            }
            messagesMs = phase.restart();
            // A route that begins another's is pressed first, and the rest
            // once its file was read: the page then stands as that row saw it.
            QList<int> byRoute = files;
            std::sort(byRoute.begin(), byRoute.end(), [](int a, int b) {
                return entityFiles()[a].trigger.keys.size() < entityFiles()[b].trigger.keys.size();
            });
            QString pressed;
            for (const int file : byRoute) {
                const EntityFile &f = entityFiles()[file];
                if (f.trigger.keys.isEmpty())
                    continue;
                QVERIFY2(program.press(keypad, f.trigger.keys.mid(pressed.size()), kKeyBoundMs), program.tail());
                pressed = f.trigger.keys;
                program.readUntil(
                    [&] { return refusalLines(logLines(program.log), QFileInfo(f.path()).fileName(), f.refusal) > 0; },
                    kReadBoundMs);
            }
            keysMs = phase.elapsed();
        }

        // Read and refused, the memory watched all the while; a program
        // that runs away is stopped at once.
        const auto refusedEach = [&](int atLeast) {
            for (const int file : files) {
                if (notRead.contains(file))
                    continue;
                const EntityFile &f = entityFiles()[file];
                const int lines = refusalLines(logLines(program.log), QFileInfo(f.path()).fileName(), f.refusal);
                if (atLeast == 1 ? lines < 1 : lines != 1)
                    return false;
            }
            return true;
        };
        long peakKb = 0;
        const bool refused = program.readUntil(
            [&] {
                peakKb = std::max(peakKb, program.statusKb("VmHWM:"));
                return refusedEach(1) || peakKb > kRunawayKb;
            },
            kReadBoundMs) && peakKb <= kRunawayKb;
        // Stopped once the recorder is back in its pause. A fault catalogue
        // is read as the recorder records the vehicle's events, and that
        // pass ends with its syncs: the time they take is the disk's, many
        // times the unit's card on a machine whose other tests write to the
        // same disk. A stop that lands in a pass has its own test
        // (programStoppedWhileADrainReadsTheCatalogue).
        const bool paused = refused && program.waitForRecorderPause(kReadBoundMs);
        qint64 tookMs = 0;
        const bool stopped = program.stoppedWithinPromise(SIGTERM, &tookMs);
        qInfo("%s: %s, up after %lld ms, messages over %lld ms later, keys and their reads %lld ms (%d waits for a served tick, the longest %lld ms), peak %.1f MB, "
              "stopped %lld ms after SIGTERM",
              files.size() == 1 ? entityFiles()[files[0]].name : "every file", refused ? "refused" : "NOT refused",
              static_cast<long long>(upMs), static_cast<long long>(messagesMs), static_cast<long long>(keysMs),
              program.tickWaits, static_cast<long long>(program.longestTickWaitMs), peakKb / 1024.0, static_cast<long long>(tookMs));
        QStringList unread;
        for (const int file : files)
            if (!notRead.contains(file) && refusalLines(logLines(program.log), QFileInfo(entityFiles()[file].path()).fileName(),
                             entityFiles()[file].refusal) == 0)
                unread << QLatin1String(entityFiles()[file].name);
        QVERIFY2(refused, qPrintable(QStringLiteral("not refused: %1\n").arg(unread.join(QStringLiteral(", ")))
                                     + tailBesideTheBusRetries(program.log)));
        QVERIFY2(paused, "the recorder did not return to its pause");
        QVERIFY2(stopped, "the program did not stop within 2 s of SIGTERM");
        program.verifyOrderlyStop(SIGTERM);
        QStringList counts;
        for (const int file : files)
            counts << QStringLiteral("%1: %2").arg(QLatin1String(entityFiles()[file].name))
                          .arg(refusalLines(logLines(program.log), QFileInfo(entityFiles()[file].path()).fileName(),
                                            entityFiles()[file].refusal));
        // One line for a file alone; with every file at once the vehicle's
        // messages look the refused VCU catalogue up again and again, and
        // its line comes again after a second (noted, not judged here).
        QVERIFY2(refusedEach(files.size() == 1 ? 0 : 1), qPrintable(counts.join(QStringLiteral(", "))));
        QVERIFY2(upMs < kUpOnTimeMs, qPrintable(QStringLiteral("\"Display up\" after %1 ms").arg(upMs)));
        // Under a sanitizer the program's memory is the sanitizer's too:
        // the target holds for the program as it runs on the unit.
        if (testsupport::kMemoryIsTheProgramsOwn)
            QVERIFY2(peakKb < kMemoryTargetKb, qPrintable(QStringLiteral("peak %1 kB").arg(peakKb)));
    }
};

QTEST_MAIN(EntityFilesTest)
#include "test_entity_files.moc"
