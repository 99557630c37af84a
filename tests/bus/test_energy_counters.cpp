// Energy counters and wheel diameters: counter records and files, the
// start-up read, the cab 1 counter rule with its reset, the wheel update and
// the cab 2 display path. Real files in a temporary tree.
#include "bus/bus_cycle.h"
#include "bus/bus_cycle_steps.h"
#include "bus/bus_working_values.h"
#include "bus/energy_counters.h"
#include "bus/own_ports.h"
#include "bus/port_bank.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/paths.h"
#include "recorder/recorder_state.h"
#include "support/memory_port_source.h"
#include "support/planted_files.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace energy;

namespace {

// Shorthand for energyRecord(consumed, regenerated), a line such as $^005^012^001^250^003^000^@
// followed by a line feed.
QByteArray rec(EnergyCounter c, EnergyCounter r) { return energyRecord(c, r); }

// Truncates before writing and is true only when the file opened and every byte went out.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unopenable file reads as "<missing>", so a comparison with expected content, including
    // empty content, fails.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every line of a counter file, each checked to be one whole record.
QList<QByteArray> records(const QString &path, bool *allWhole)
{
    QList<QByteArray> lines = readFile(path).split('\n');
    // A file ending in a line feed splits into one last empty piece, which is dropped so it is not
    // taken for a torn record.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    *allWhole = true;
    for (const QByteArray &line : lines) {
        EnergyCounter c, r;
        // Split removes the line feed, so a whole record is kRecordBytes − 1 = 27 bytes. A 29-byte
        // line with a 1000 part counts as not whole.
        if (line.size() != kRecordBytes - 1 || !parseEnergyRecord(line, c, r))
            *allWhole = false;
    }
    return lines;
}

} // namespace

// Lets EnergyCounter be used as a QTest column type and in QFETCH.
Q_DECLARE_METATYPE(EnergyCounter)

class EnergyCountersTest : public QObject {
    Q_OBJECT

private:
    // A fresh temporary file tree is made in init and released in cleanup, so each slot starts
    // with its own counter files.
    std::unique_ptr<testsupport::RelocatedTree> tree;
    MemoryPortSource ports;
    PortBank bank;

    QString eng() const { return energyFilePath(kEngFile); }
    QString dup() const { return energyFilePath(kEngFileDuplicate); }

    // Index 0 to 5 maps to File_Motor11, 12, 13, 21, 22, 23, the same order as the words on the
    // wheel ports and the Wheel_Dia record. i must stay within 0 to 5.
    static std::atomic<int> *keptWheelFile(int i)
    {
        static std::atomic<int> *const files[6] = {&File_Motor11, &File_Motor12, &File_Motor13,
                                                   &File_Motor21, &File_Motor22, &File_Motor23};
        return files[i];
    }

    // The display keeps `kept` (0: none) and VCU2 sends no diameter; one
    // wheel step runs.
    void wheelStepKeeping(const int (&kept)[6])
    {
        // Kept diameters are written straight into the shared atomics before the step reads them.
        for (int i = 0; i < 6; ++i)
            *keptWheelFile(i) = kept[i];
        busImage().VCU2_lifesign = 1;
        // The first word is followed by six zero diameters, and zero means no diameter was sent
        // for that wheel.
        ports.set(kWheelPortVcu2, {0, 0, 0, 0, 0, 0, 0});
        // VCU2's lifesign is 1 and both freshness flags are true, so by wheelPortChoice the step
        // reads the VCU2 port.
        wheelStepDdu1(bank, ports, busImage(), true, true);
    }

    // One role-DDU1 cycle as the bus thread runs the energy parts of it.
    void ddu1Cycle()
    {
        // The energy step, then the duplicate step, then the reset hold: after one call both files
        // and the reset flags are as a full cycle leaves them.
        energyStepDdu1(bank, ports, busImage(), busWorkingValues());
        energyDuplicateStep(busWorkingValues());
        energyResetHold(busWorkingValues());
    }
    // The six words are consumed kWh, MWh and GWh, then regenerated in the same order. A freshness
    // of 0 is fresh, and kNeverReceived makes the port stale.
    void setPort1030(EnergyCounter c, EnergyCounter r, bool fresh = true)
    {
        ports.set(kEnergyPort, {quint16(c.kwh), quint16(c.mwh), quint16(c.gwh), quint16(r.kwh),
                                quint16(r.mwh), quint16(r.gwh)},
                  fresh ? 0 : kNeverReceived);
    }

private slots:
    void init()
    {
        // The tree must be valid, or the counter paths would point nowhere usable.
        tree = std::make_unique<testsupport::RelocatedTree>(testsupport::busTree());
        QVERIFY(tree->isValid());
        ports.clear();
        bank = PortBank{};
    }
    void cleanup() { tree.reset(); }

    // ---- Records ----

    void recordText_data()
    {
        QTest::addColumn<EnergyCounter>("consumed");
        QTest::addColumn<EnergyCounter>("regenerated");
        QTest::addColumn<QByteArray>("record");
        // Every part is zero-padded to three digits. The consumed parts come first, kWh then MWh
        // then GWh, then the regenerated ones, between $ and @ and separated by ^.
        QTest::newRow("padded parts") << EnergyCounter{5, 12, 1} << EnergyCounter{250, 3, 0}
                                      << QByteArray("$^005^012^001^250^003^000^@\n");
        QTest::newRow("zeros") << EnergyCounter{} << EnergyCounter{}
                               << QByteArray("$^000^000^000^000^000^000^@\n");
        QTest::newRow("largest parts") << EnergyCounter{999, 999, 999} << EnergyCounter{999, 0, 999}
                                       << QByteArray("$^999^999^999^999^000^999^@\n");
    }
    // Text and parse must round-trip: each row's record parses back to the counters it was made
    // from.
    void recordText()
    {
        QFETCH(EnergyCounter, consumed);
        QFETCH(EnergyCounter, regenerated);
        QFETCH(QByteArray, record);
        QCOMPARE(energyRecord(consumed, regenerated), record);
        EnergyCounter c, r;
        QVERIFY(parseEnergyRecord(record, c, r));
        QCOMPARE(c, consumed);
        QCOMPARE(r, regenerated);
    }
    // $^ (2) + six "nnn^" (24) + @ and line feed (2) = 28.
    void recordTextIsTwentyEightBytes() { QCOMPARE(rec({999, 999, 999}, {0, 0, 0}).size(), kRecordBytes); }

    void parseRejectsOtherShapes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("isRecord");
        QTest::addColumn<EnergyCounter>("consumed");
        // A record is accepted without its line feed.
        QTest::newRow("without line feed") << QByteArray("$^001^002^003^004^005^006^@") << true
                                           << EnergyCounter{1, 2, 3};
        // A part that is not a number reads as 0, but the record still counts as one.
        QTest::newRow("a part that is no number reads 0")
            << QByteArray("$^0x1^002^003^004^005^006^@\n") << true << EnergyCounter{0, 2, 3};
        // Only five numbers between $ and @ (seven parts in all) is not a record.
        QTest::newRow("seven parts") << QByteArray("$^001^002^003^004^005^@\n") << false
                                     << EnergyCounter{};
        QTest::newRow("first part not $") << QByteArray("#^001^002^003^004^005^006^@\n") << false
                                          << EnergyCounter{};
        QTest::newRow("torn tail") << QByteArray("^003^004^005^006^@\n") << false << EnergyCounter{};
        // Parts outside 0 to 999 make the whole line fail, whether negative, 1000 or the largest
        // int.
        QTest::newRow("negative part") << QByteArray("$^-01^002^003^004^005^006^@\n") << false << EnergyCounter{};
        QTest::newRow("part of 1000") << QByteArray("$^001^002^003^004^005^1000^@\n") << false << EnergyCounter{};
        QTest::newRow("largest int part") << QByteArray("$^2147483647^999^999^000^000^000^@\n") << false
                                          << EnergyCounter{};
        QTest::newRow("999 everywhere") << QByteArray("$^999^999^999^999^999^999^@\n") << true
                                        << EnergyCounter{999, 999, 999};
        QTest::newRow("empty") << QByteArray() << false << EnergyCounter{};
    }
    void parseRejectsOtherShapes()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, isRecord);
        QFETCH(EnergyCounter, consumed);
        EnergyCounter c, r;
        QCOMPARE(parseEnergyRecord(line, c, r), isRecord);
        // Counters are compared only for accepted lines, since a refused parse leaves c
        // unspecified here.
        if (isRecord)
            QCOMPARE(c, consumed);
    }

    // ---- File check ----

    void fileCheckCutsATornRecord_data()
    {
        // The check cuts a file back to its last whole record.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("kept");
        const QByteArray a = rec({1, 2, 3}, {4, 5, 6});
        const QByteArray b = rec({7, 8, 9}, {10, 11, 12});
        // This row and the "longer record" row are both 57 bytes, yet only this one, which ends in
        // "$" instead of a line feed, is cut. So the cut follows where records end, not the file
        // length.
        QTest::newRow("57 bytes cut to 56") << a + b + "$" << a + b;
        // 28 + 13 bytes: the half record is removed and the first stays.
        QTest::newRow("half a record") << a + b.left(13) << a;
        QTest::newRow("whole records stay") << a + b << a + b;
        QTest::newRow("a longer record stays whole") << a + rec({1000, 0, 0}, {}) << a + rec({1000, 0, 0}, {});
        // A file holding only a torn record is emptied, not removed.
        QTest::newRow("only a torn record") << b.left(20) << QByteArray();
    }
    void fileCheckCutsATornRecord()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, kept);
        QVERIFY(writeFile(eng(), content));
        Energy_File_Check(kEngFile);
        QCOMPARE(readFile(eng()), kept);
    }
    // A missing file is created empty.
    void fileCheckMakesAMissingFile()
    {
        Energy_File_Check(kEngFileDuplicate);
        QVERIFY(QFile::exists(dup()));
        QCOMPARE(QFileInfo(dup()).size(), 0);
    }

    // ---- Start-up read ----

    void startUpTakesPerCounterTheLargerRecord_data()
    {
        // Each counter is taken whole from whichever file's last valid record holds the larger
        // total. Consumed and regenerated are chosen separately.
        QTest::addColumn<QByteArray>("engFile");
        QTest::addColumn<QByteArray>("duplicate");
        QTest::addColumn<EnergyCounter>("consumed");
        QTest::addColumn<EnergyCounter>("regenerated");
        const QByteArray older = rec({999, 5, 0}, {10, 0, 0});
        const QByteArray newer = rec({1, 6, 0}, {20, 0, 0});
        // 999 kWh + 5 MWh against 1 kWh + 6 MWh: 6001 kWh, never a mix of parts (6999).
        QTest::newRow("no mix of two records") << older << newer << EnergyCounter{1, 6, 0}
                                               << EnergyCounter{20, 0, 0};
        QTest::newRow("the same the other way round") << newer << older << EnergyCounter{1, 6, 0}
                                                      << EnergyCounter{20, 0, 0};
        // Consumed 9000 beats 8000 from the first file, and regenerated 2 beats 1 from the copy.
        QTest::newRow("each counter from its own file")
            << rec({0, 9, 0}, {1, 0, 0}) << rec({0, 8, 0}, {2, 0, 0}) << EnergyCounter{0, 9, 0}
            << EnergyCounter{2, 0, 0};
        // Only the last record is read, not the largest in the file, so an older record written
        // last wins: 5999 instead of 6001.
        QTest::newRow("only the last record counts") << newer + older << QByteArray()
                                                     << EnergyCounter{999, 5, 0} << EnergyCounter{10, 0, 0};
        // ENG_File's torn tail is cut, leaving the older record (5999). The copy's newer 6001 then
        // wins.
        QTest::newRow("torn record of ENG_File, copy holds it")
            << older + newer.left(20) << older + newer << EnergyCounter{1, 6, 0}
            << EnergyCounter{20, 0, 0};
        // 27 bytes of the newer record lack only the line feed, yet that record is still passed
        // over.
        QTest::newRow("torn record falls back to the one before")
            << older + newer.left(27) << QByteArray() << EnergyCounter{999, 5, 0}
            << EnergyCounter{10, 0, 0};
        // A last line that parses as no record, with no valid one before it, gives zero counters.
        QTest::newRow("malformed last record counts 0")
            << QByteArray("$^1^2^3^@\n") << QByteArray() << EnergyCounter{} << EnergyCounter{};
        QTest::newRow("both empty") << QByteArray() << QByteArray() << EnergyCounter{}
                                    << EnergyCounter{};
        // A 1500 part is out of range, so the record before it counts.
        QTest::newRow("a last record with a part over 999 falls back to the one before")
            << older + rec({1500, 6, 0}, {0, 0, 0}) << QByteArray() << EnergyCounter{999, 5, 0}
            << EnergyCounter{10, 0, 0};
    }
    void startUpTakesPerCounterTheLargerRecord()
    {
        QFETCH(QByteArray, engFile);
        QFETCH(QByteArray, duplicate);
        QFETCH(EnergyCounter, consumed);
        QFETCH(EnergyCounter, regenerated);
        QVERIFY(writeFile(eng(), engFile));
        QVERIFY(writeFile(dup(), duplicate));
        // Reads both files and sets the kept counters and totals that keptEnergy() returns.
        Read_Enegry();
        const KeptEnergy kept = keptEnergy();
        QCOMPARE(kept.consumed, consumed);
        QCOMPARE(kept.regenerated, regenerated);
        // The total is kWh + 1000 × MWh + 1000000 × GWh, for example {3, 2, 1} gives 1002003.
        QCOMPARE(kept.File_Energy_Consumbed, consumed.total());
        QCOMPARE(kept.File_Energy_Regenerated, regenerated.total());
    }

    void startUpReadsTheCopyWhenEngFileIsMissing()
    {
        QVERIFY(writeFile(dup(), rec({3, 2, 1}, {0, 1, 0})));
        Read_Enegry();
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 1002003);
        QVERIFY(QFile::exists(eng())); // the check makes it
    }

    void startUpReadsTheCopyWhenEngFileCannotBeOpened()
    {
        QVERIFY(QDir().mkpath(eng())); // a folder in its place
        QVERIFY(writeFile(dup(), rec({3, 2, 1}, {0, 1, 0})));
        // The check says which file it cannot open.
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Unable to open Enegry file " + eng()));
        // The copy alone still supplies 3 + 2000 + 1000000 = 1002003.
        Read_Enegry();
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 1002003);
        // Neither file readable: the kept values stay as they are.
        QVERIFY(QFile::remove(dup()));
        QVERIFY(QDir().mkpath(dup()));
        // The kept state is not cleared by a start-up that reads nothing, so the value from the
        // previous read remains.
        Read_Enegry();
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 1002003);
        // The folders are removed so that the tree holds only files again.
        QVERIFY(QDir(eng()).removeRecursively());
        QVERIFY(QDir(dup()).removeRecursively());
    }

    // What stands at ENG_File is no counter file: a pipe (whose open waits
    // for a writer), a link to a file elsewhere, a folder. The start-up, the
    // cycle's writes and the entry pass it by at once, write nothing through
    // it, and go on with the copy.
    void engFileThatIsNoRegularFile_data()
    {
        // Adds one row per kind of non-regular file that plant() can put at a path.
        testsupport::planted::addKindRows();
    }
    void engFileThatIsNoRegularFile()
    {
        using namespace testsupport::planted;
        QFETCH(int, kind);
        // A file inside the tree, used as the link's target. Its content is checked at the end to
        // show nothing was written through the link.
        const QString outside = tree->filePath(QStringLiteral("ZELK_DDU"));
        QVERIFY(writeFile(dup(), rec({3, 2, 1}, {0, 1, 0})));
        QVERIFY(plant(Kind(kind), eng(), outside));
        // Given to endsWithin so that an open blocked on the pipe can be released and the slot
        // fails instead of hanging.
        const auto unblock = [this] { unblockPipe(eng()); };
        // Scaled so that a slow machine does not fail a run that merely took long.
        const int guardMs = testsupport::scaledMs(10000); // only against a hang

        QVERIFY2(endsWithin(guardMs, [] { Read_Enegry(); }, unblock), "the start-up waited on ENG_File");
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 1002003);

        // A growing counter: the copy takes the record, ENG_File is passed by.
        setPort1030({500, 2, 1}, {0, 1, 0});
        QVERIFY2(endsWithin(guardMs, [this] { ddu1Cycle(); }, unblock), "the cycle waited on ENG_File");
        // 500 + 2000 + 1000000 = 1002500, taken from the port because it is larger than 1002003.
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 1002500);
        QVERIFY(readFile(dup()).endsWith(rec({500, 2, 1}, {0, 1, 0})));

        // The entry cannot reach both files: refused, as "File Not Saved".
        bool saved = true;
        // An entry needs both files written, so with ENG_File unusable it returns false.
        QVERIFY2(endsWithin(guardMs, [&saved] { saved = enterEnergyCounters({1, 2, 3}, {4, 5, 6}); }, unblock),
                 "the entry waited on ENG_File");
        QVERIFY(!saved);
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 1002500);

        // The target's content and the symlink itself are unchanged, so no write replaced the link
        // or went through it.
        if (Kind(kind) == Kind::Link) {
            QCOMPARE(readFile(outside), kLinkTarget);
            QVERIFY(QFileInfo(eng()).isSymLink());
        }
    }

    // ---- Size limits ----

    void aWriteOverTheLimitKeepsTheNewRecord_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("ENG_File") << kEngFile;
        QTest::newRow("ENG_File_Duplicate") << kEngFileDuplicate;
    }
    // A file already over its size limit is replaced by the new record alone. At or under the
    // limit, the record is appended.
    void aWriteOverTheLimitKeepsTheNewRecord()
    {
        QFETCH(int, kind);
        const QByteArray old = rec({1, 0, 0}, {1, 0, 0});
        const qint64 limit = energySizeLimit(kind);
        // limit / 28 + 1 whole records is more than the limit by construction.
        const QByteArray full = old.repeated(int(limit / kRecordBytes) + 1);
        QVERIFY(full.size() > limit);
        QVERIFY(writeFile(energyFilePath(kind), full));
        // The entry writes both files, and the over-limit one is reduced to this one record.
        enterEnergyCounters({5, 12, 1}, {250, 3, 0});
        QCOMPARE(readFile(energyFilePath(kind)), rec({5, 12, 1}, {250, 3, 0}));
        // At or below the limit the record is appended.
        QVERIFY(writeFile(energyFilePath(kind), old.repeated(int(limit / kRecordBytes))));
        Engery_Write(kind);
        // The file starts at exactly n = limit / 28 records, which is at or under the limit, and
        // one record is appended, giving (n + 1) × 28 bytes.
        QCOMPARE(QFileInfo(energyFilePath(kind)).size(), (limit / kRecordBytes + 1) * kRecordBytes);
        // The next start reads the newest record from either file.
        resetEnergyState();
        Read_Enegry();
        QCOMPARE(keptEnergy().consumed, (EnergyCounter{5, 12, 1}));
    }

    // An over-size ENG_File at start-up is reduced to its last record, and that record is also
    // what is kept.
    void anOversizeFileAtStartKeepsItsLastRecord()
    {
        const QByteArray last = rec({7, 7, 0}, {8, 0, 0});
        // limit / 28 records plus one more is over the limit.
        const QByteArray full = rec({1, 0, 0}, {}).repeated(int(kEngFileLimit / kRecordBytes)) + last;
        QVERIFY(full.size() > kEngFileLimit);
        QVERIFY(writeFile(eng(), full));
        Read_Enegry();
        QCOMPARE(readFile(eng()), last);
        QCOMPARE(keptEnergy().consumed, (EnergyCounter{7, 7, 0}));
        // A second start still finds it, with the copy empty.
        resetEnergyState();
        Read_Enegry();
        // 7 + 7 × 1000 = 7007 from the single record left.
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 7007);
    }

    // A damaged last record (garbage, or parts outside 0 to 999) never zeroes
    // the counters: the newest valid record before it counts, and an
    // over-size file starts afresh with that record.
    void aDamagedLastRecordKeepsTheNewestValidOne_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<bool>("overLimit");
        // Each damage appears twice, once over the size limit and once within it.
        const QList<QPair<const char *, QByteArray>> damages{
            {"garbage", "$^abc\n"},
            {"negative part", "$^-01^007^000^008^000^000^@\n"},
            {"largest int", "$^2147483647^2147483647^2147483647^000^000^000^@\n"},
            {"part of 1000", "$^999^999^1000^000^000^000^@\n"},
            {"two damaged lines", "$^x^@\n$^-5^000^000^000^000^000^@\n"},
        };
        for (const auto &d : damages) {
            QTest::addRow("%s, over the limit", d.first) << d.second << true;
            QTest::addRow("%s, within the limit", d.first) << d.second << false;
        }
    }
    void aDamagedLastRecordKeepsTheNewestValidOne()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(bool, overLimit);
        const QByteArray good = rec({7, 7, 0}, {8, 0, 0});
        const QByteArray filler = rec({1, 0, 0}, {});
        // Over the limit, the fillers plus the good record already exceed kEngFileLimit before the
        // damage is added. Within it, ten fillers keep the file small.
        const QByteArray before = filler.repeated(overLimit ? int(kEngFileLimit / kRecordBytes) : 10) + good;
        QVERIFY(writeFile(eng(), before + damaged));
        Read_Enegry();
        QCOMPARE(keptEnergy().consumed, (EnergyCounter{7, 7, 0}));
        QCOMPARE(keptEnergy().regenerated, (EnergyCounter{8, 0, 0}));
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 7007);
        // Only the over-size file is rewritten. It then holds the good record alone, and a file
        // within the limit keeps its damaged lines.
        if (overLimit)
            QCOMPARE(readFile(eng()), good);
        else
            QCOMPARE(readFile(eng()), before + damaged);
    }

    // ---- Role DDU1 counter rule ----

    void receivedCountersAndParameterWord()
    {
        // Consumed {500, 12, 1} and regenerated {0, 3, 0}.
        ports.set(kEnergyPort, {500, 12, 1, 0, 3, 0});
        ddu1Cycle();
        const ProcessImage &img = busImage();
        // 500 + 12 × 1000 + 1 × 1000000 = 1012500.
        QCOMPARE(img.Loco_Energy_Consumbed, 1012500);
        QCOMPARE(img.Loco_Energy_Regenerated, 3000);
        QCOMPARE(img.MVB_Energy_Consumbed_MWH, 12);
        // Word 6 holds 1012, the consumed total 1012500 in whole thousands.
        QCOMPARE(int(img.Loco_parameter.word[6]), 1012);
        QCOMPARE(img.MVB_Energy_Consumbed_String, QString("1012500"));
        QCOMPARE(img.MVB_Energy_Regenerated_String, QString("3000"));
        const QByteArray written = rec({500, 12, 1}, {0, 3, 0});
        // The first cycle writes the same single record to both files.
        QCOMPARE(readFile(eng()), written);
        QCOMPARE(readFile(dup()), written);
    }

    // A received total below the kept one is shown as received but is neither kept nor written.
    void aLowerReceivedTotalChangesNothing()
    {
        setPort1030({500, 12, 1}, {});
        ddu1Cycle();
        setPort1030({400, 12, 1}, {});
        ddu1Cycle();
        ddu1Cycle();
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 1012500);
        QCOMPARE(busImage().MVB_Energy_Consumbed_String, QString("1012500"));
        // The received value 1012400 is still placed in the image, while the displayed string
        // keeps 1012500.
        QCOMPARE(busImage().Loco_Energy_Consumbed, 1012400);
        QCOMPARE(readFile(eng()).count('\n'), 1); // nothing more written
    }

    // Consumed falls (1012400) while regenerated rises from 3000 to 3001. One record is written
    // with the kept consumed 1012500 and the new regenerated value.
    void oneGrowingCounterWritesBothInOneRecord()
    {
        setPort1030({500, 12, 1}, {0, 3, 0});
        ddu1Cycle();
        setPort1030({400, 12, 1}, {1, 3, 0});
        ddu1Cycle();
        const QByteArray expected = rec({500, 12, 1}, {0, 3, 0}) + rec({500, 12, 1}, {1, 3, 0});
        QCOMPARE(readFile(eng()), expected);
        QCOMPARE(readFile(dup()), expected);
    }

    void aStalePortShowsQuestionMarksAndKeepsEverything()
    {
        setPort1030({500, 12, 1}, {0, 3, 0});
        ddu1Cycle();
        setPort1030({900, 99, 9}, {0, 9, 0}, false);
        ddu1Cycle();
        QCOMPARE(busImage().MVB_Energy_Consumbed_String, QString("????"));
        QCOMPARE(busImage().MVB_Energy_Regenerated_String, QString("????"));
        // 1012 remains from the fresh cycle before.
        QCOMPARE(int(busImage().Loco_parameter.word[6]), 1012);
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 1012500);
        QCOMPARE(readFile(eng()).count('\n'), 1);
    }

    void energyEntryWritesBothFilesThenKeepsTheEntry()
    {
        // The vehicle sends 5 × 1000 = 5000 kWh consumed.
        setPort1030({0, 5, 0}, {});
        ddu1Cycle();
        QVERIFY(enterEnergyCounters({123, 456, 7}, {8, 9, 0}));
        const KeptEnergy kept = keptEnergy();
        QCOMPARE(kept.consumed, (EnergyCounter{123, 456, 7}));
        QCOMPARE(kept.regenerated, (EnergyCounter{8, 9, 0}));
        // 123 + 456 × 1000 + 7 × 1000000 = 7456123.
        QCOMPARE(kept.File_Energy_Consumbed, 7456123);
        // 8 + 9 × 1000 = 9008.
        QCOMPARE(kept.File_Energy_Regenerated, 9008);
        QVERIFY(readFile(eng()).endsWith(rec({123, 456, 7}, {8, 9, 0})));
        QVERIFY(readFile(dup()).endsWith(rec({123, 456, 7}, {8, 9, 0})));
        // The bus compares the vehicle's counters with the entry: a lower
        // one leaves it, and what is sent and shown is the entry.
        ddu1Cycle();
        QCOMPARE(keptEnergy().consumed, (EnergyCounter{123, 456, 7}));
        QCOMPARE(busImage().MVB_Energy_Consumbed_String, QStringLiteral("7456123"));
        QCOMPARE(busImage().MVB_Energy_Regenerated_String, QStringLiteral("9008"));
        // A higher one takes over from it.
        setPort1030({124, 456, 7}, {8, 9, 0});
        // 7456124 is one more than the entry, so the bus value replaces it.
        ddu1Cycle();
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 7456124);
        // An entry below the vehicle's counter gives way to it at the next
        // cycle, as any lower kept total does.
        QVERIFY(enterEnergyCounters({1, 0, 0}, {2, 0, 0}));
        // An entry takes effect at once, even below the bus value.
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 1);
        ddu1Cycle();
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 7456124);
    }

    void aFailedEntryWriteKeepsTheKeptValues_data()
    {
        QTest::addColumn<int>("blocked");
        QTest::newRow("ENG_File") << kEngFile;
        QTest::newRow("ENG_File_Duplicate") << kEngFileDuplicate;
    }
    // One file is made unwritable, so the entry is refused and every kept value stays as before.
    void aFailedEntryWriteKeepsTheKeptValues()
    {
        QFETCH(int, blocked);
        setPort1030({500, 2, 0}, {7, 0, 0});
        ddu1Cycle();
        const KeptEnergy before = keptEnergy();
        const QByteArray keptRecord = rec(before.consumed, before.regenerated);
        // A folder where the counter file should be: it cannot be opened for writing.
        const QString path = energyFilePath(blocked);
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        QVERIFY(!enterEnergyCounters({1, 2, 3}, {4, 5, 6}));
        const KeptEnergy after = keptEnergy();
        QCOMPARE(after.consumed, before.consumed);
        QCOMPARE(after.regenerated, before.regenerated);
        QCOMPARE(after.File_Energy_Consumbed, before.File_Energy_Consumbed);
        QCOMPARE(after.File_Energy_Regenerated, before.File_Energy_Regenerated);
        // The file that could be written ends on the kept record again.
        const QString other = energyFilePath(blocked == kEngFile ? kEngFileDuplicate : kEngFile);
        QVERIFY(readFile(other).endsWith(keptRecord));
        // A restart reads the kept values back, not the refused entry.
        resetEnergyState();
        Read_Enegry();
        // {500, 2, 0} gives 500 + 2000 = 2500 from both files.
        QCOMPARE(keptEnergy().File_Energy_Consumbed, before.File_Energy_Consumbed);
    }

    // ---- Reset and its hold ----

    void resetZeroesTheCounterForElevenFreshCycles()
    {
        setPort1030({500, 12, 1}, {0, 3, 0});
        ddu1Cycle();
        // (true, false) asks to reset only the consumed counter, and the kept counter is zeroed at
        // once.
        requestEnergyReset(true, false);
        QCOMPARE(keptEnergy().consumed, EnergyCounter{});
        // For 11 cycles, consumed stays 0 and regenerated keeps its 3000, while the port still
        // sends 1012500.
        for (int cycle = 1; cycle <= 11; ++cycle) {
            ddu1Cycle();
            QCOMPARE(keptEnergy().File_Energy_Consumbed, 0);
            QCOMPARE(keptEnergy().File_Energy_Regenerated, 3000);
            // Emptied, then the zeroed record written, in every held cycle.
            QCOMPARE(readFile(eng()), rec({}, {0, 3, 0}));
            QCOMPARE(readFile(dup()), rec({}, {0, 3, 0}));
            // The reset flag stays 1 through cycle 10 and drops to 0 after the 11th.
            QCOMPARE(Energy_Consumbed_reset.load(), cycle < 11 ? 1 : 0);
        }
        ddu1Cycle(); // released: the kept total follows the bus again
        // After the release, the port's 1012500 is above the kept 0, so it is taken again.
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 1012500);
        QVERIFY(readFile(eng()).endsWith(rec({500, 12, 1}, {0, 3, 0})));
    }

    void aResetRequestedWhilePortIsStaleIsHeldUntilApplied()
    {
        setPort1030({500, 12, 1}, {0, 3, 0});
        ddu1Cycle();
        const QByteArray before = readFile(eng());
        // (false, true) asks to reset only the regenerated counter.
        requestEnergyReset(false, true);
        ports.stale(kEnergyPort);
        for (int cycle = 0; cycle < 30; ++cycle)
            ddu1Cycle();
        // Still pending; files and totals untouched while the port is stale.
        QCOMPARE(Energy_Regenerated_reset.load(), 1);
        QCOMPARE(readFile(eng()), before);
        QCOMPARE(keptEnergy().File_Energy_Regenerated, 3000);
        // The kept regenerated counter is zeroed at the request, while its total and the files
        // wait for a fresh port.
        QCOMPARE(keptEnergy().regenerated, EnergyCounter{});
        // Once fresh, it is applied for 11 cycles and then released.
        setPort1030({500, 12, 1}, {0, 3, 0});
        for (int cycle = 1; cycle <= 11; ++cycle) {
            ddu1Cycle();
            QCOMPARE(keptEnergy().File_Energy_Regenerated, 0);
            // The copy holds only the record with zeroed regenerated, since it is emptied and
            // rewritten in each held cycle.
            QCOMPARE(readFile(dup()), rec({500, 12, 1}, {}));
        }
        QCOMPARE(Energy_Regenerated_reset.load(), 0);
        // delay_write is back at 0 once the hold is released.
        QCOMPARE(busWorkingValues().delay_write, 0);
    }

    // ---- Wheel diameters ----

    void wheelConversions_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("millimetres"); // cab 1: rounded down
        QTest::addColumn<QString>("cab2Text"); // cab 2: rounded to nearest
        // The rows agree with 1090 mm per 4096 counts. For example, 3757 × 1090 / 4096 ≈ 999.8 is
        // floored to 999 on cab 1 and rounded to "1000" on cab 2.
        QTest::newRow("4096") << 4096 << 1090 << "1090";
        QTest::newRow("3757") << 3757 << 999 << "1000";
        QTest::newRow("4697") << 4697 << 1249 << "1250";
        QTest::newRow("0") << 0 << 0 << "0";
        // 65535 × 1090 / 4096 ≈ 17439.7 gives 17439 and "17440", so the full 16-bit range converts
        // without a cap.
        QTest::newRow("65535") << 65535 << 17439 << "17440";
    }
    void wheelConversions()
    {
        QFETCH(int, raw);
        QFETCH(int, millimetres);
        QFETCH(QString, cab2Text);
        QCOMPARE(wheelMillimetres(quint16(raw)), millimetres);
        QCOMPARE(wheelText(quint16(raw)), cab2Text);
    }
    void millimetresToBus_data()
    {
        QTest::addColumn<int>("millimetres");
        QTest::addColumn<int>("raw");
        // 1000 mm gives 3757, below 1000 × 4096 / 1090 ≈ 3757.8, so counts are rounded down. That
        // is why 1000 mm reads back as 999 on cab 1.
        QTest::newRow("1000") << 1000 << 3757;
        QTest::newRow("1250") << 1250 << 4697;
        QTest::newRow("1090") << 1090 << 4096;
    }
    void millimetresToBus()
    {
        QFETCH(int, millimetres);
        QFETCH(int, raw);
        QCOMPARE(int(ownport::wheelCounts(millimetres)), raw);
    }

    void wheelPortChoice_data()
    {
        QTest::addColumn<int>("vcu2");
        QTest::addColumn<bool>("f1500");
        QTest::addColumn<int>("vcu1");
        QTest::addColumn<bool>("f1000");
        QTest::addColumn<bool>("stale3619");
        QTest::addColumn<int>("expected11"); // File_Motor11 after the step
        // Port 3619 carries 3757 (999 mm), port 3519 4096 (1090 mm).
        QTest::newRow("VCU2 in use") << 1 << true << 1 << true << false << 999;
        // With VCU2 chosen but its wheel port stale, nothing is taken. VCU1 is not tried and the
        // start value 1000 stays.
        QTest::newRow("VCU2 port stale: VCU1 not tried") << 1 << true << 1 << true << true << 1000;
        // With VCU2's lifesign 0 or port 1500 stale, VCU1's port 3519 gives 4096 counts, 1090 mm.
        QTest::newRow("VCU2 silent: VCU1") << 0 << true << 1 << true << false << 1090;
        QTest::newRow("1500 stale: VCU1") << 1 << false << 1 << true << false << 1090;
        // VCU2's lifesign 2 and VCU1's lifesign 0 select no port.
        QTest::newRow("neither") << 2 << true << 0 << true << false << 1000;
    }
    void wheelPortChoice()
    {
        QFETCH(int, vcu2);
        QFETCH(bool, f1500);
        QFETCH(int, vcu1);
        QFETCH(bool, f1000);
        QFETCH(bool, stale3619);
        QFETCH(int, expected11);
        // Starting wheel 1 at 1000 shows whether the step changed it.
        File_Motor11 = 1000;
        ports.set(kWheelPortVcu2, {0, 3757, 3757, 3757, 3757, 3757, 3757},
                  stale3619 ? kNeverReceived : 0);
        ports.set(kWheelPortVcu1, {0, 4096, 4096, 4096, 4096, 4096, 4096});
        busImage().VCU2_lifesign = vcu2;
        busImage().VCU1_lifesign = vcu1;
        wheelStepDdu1(bank, ports, busImage(), f1500, f1000);
        QCOMPARE(File_Motor11.load(), expected11);
        // The image string follows the kept value in every case.
        QCOMPARE(busImage().MVB_Wheel1_Dia_Bog1_String, QString::number(expected11));
    }

    void wheelWithNoDiameterShowsUnknownWhileTheBusRuns()
    {
        // Wheel 1 has never had a diameter (kept 0) and the vehicle sends
        // none: it is unknown, not 0 mm, until one is received.
        wheelStepKeeping({0, 1092, 1090, 1088, 1091, 1092});
        QCOMPARE(busImage().MVB_Wheel1_Dia_Bog1_String, QString::fromLatin1(kStaleText));
        QCOMPARE(busImage().MVB_Wheel2_Dia_Bog1_String, QString("1092"));
        // Wheel 1 receives 1000 mm as counts, which reads back rounded down to 999.
        ports.set(kWheelPortVcu2, {0, ownport::wheelCounts(1000), 0, 0, 0, 0, 0});
        wheelStepDdu1(bank, ports, busImage(), true, true);
        QCOMPARE(busImage().MVB_Wheel1_Dia_Bog1_String, QString("999"));
    }

    void wheelUpdateTakesChangedNonZeroDiameters()
    {
        const int kept[6] = {1092, 1092, 1090, 1088, 1091, 1092};
        // All zero: nothing changes and Wheel_Dia is not written.
        wheelStepKeeping(kept);
        // Zero words keep every kept diameter.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(keptWheelFile(i)->load(), kept[i]);
        // With no change, the Wheel_Dia file is not even created.
        QVERIFY(!QFile::exists(platform::faultDir() + "Wheel_Dia"));
        QCOMPARE(busImage().MVB_Wheel3_Dia_Bog2_String, QString("1092"));
        // One changed, one zero: only the changed one is taken and saved.
        ports.set(kWheelPortVcu2, {0, 0, ownport::wheelCounts(1000), 0, 0, 0, 0});
        wheelStepDdu1(bank, ports, busImage(), true, true);
        QCOMPARE(File_Motor12.load(), 999);
        QCOMPARE(File_Motor11.load(), 1092);
        QCOMPARE(busImage().MVB_Wheel2_Dia_Bog1_String, QString("999"));
        // The saved record holds all six kept diameters in File_Motor11 to 23 order, framed like
        // an energy record.
        QCOMPARE(readFile(WheelDia_Dir()), QByteArray("$^1092^999^1090^1088^1091^1092^@\n"));
        // The same values again: no new save.
        QVERIFY(QFile::remove(WheelDia_Dir()));
        // The same words again change nothing, so the removed file is not written again.
        wheelStepDdu1(bank, ports, busImage(), true, true);
        QVERIFY(!QFile::exists(WheelDia_Dir()));
    }

    void aHandEditStopsTheBusUpdates()
    {
        const int edited[6] = {1100, 1101, 1102, 1103, 1104, 1105};
        // Saving a hand edit sets Wheel_bool to 1 and writes the edited values.
        saveEditedWheelDiameters(edited);
        QCOMPARE(Wheel_bool.load(), 1);
        busImage().VCU1_lifesign = 1;
        ports.set(kWheelPortVcu1, {0, 4096, 4096, 4096, 4096, 4096, 4096});
        // VCU1 sends 4096 counts (1090 mm) from a port the step would otherwise take, yet the
        // edited 1100 stays.
        wheelStepDdu1(bank, ports, busImage(), false, true);
        QCOMPARE(File_Motor11.load(), 1100);
        QCOMPARE(File_Motor23.load(), 1105);
        // The check returns false and does not overwrite the edited values.
        QVERIFY(!Check_Wheel_Dia(busImage()));
        QCOMPARE(File_Motor11.load(), 1100);
        QCOMPARE(readFile(WheelDia_Dir()), QByteArray("$^1100^1101^1102^1103^1104^1105^@\n"));
    }

    // ---- In the bus cycle ----

    void cab1SendsTheKeptValuesInPort3520()
    {
        // The record written here is what goes out on the condition port, since the energy port is
        // stale below.
        QVERIFY(writeFile(eng(), rec({5, 12, 1}, {250, 3, 0})));
        File_Motor11 = 1000;
        File_Motor23 = 1250;
        // DDU_Select 3 runs the cycle in the cab 1 role, and 4 runs it in the cab 2 role.
        DDU_Select = 3;
        BusCycle cycle(ports, standardBusCycleSteps(), busImage(), busWorkingValues());
        cycle.start();
        ports.stale(kEnergyPort);
        cycle.runLive(3);
        // By these asserts, the 16 words put counters at words 2 to 7 and wheel 1 to wheel 6
        // counts at words 10 to 15.
        QVector<quint16> sent = ports.written(kConditionPort);
        QCOMPARE(sent.size(), 16);
        QCOMPARE(sent.mid(2, 6), (QVector<quint16>{5, 12, 1, 250, 3, 0}));
        // File_Motor11's 1000 mm goes out as 3757 counts, and File_Motor23's 1250 mm as 4697.
        QCOMPARE(sent[10], quint16(3757));
        QCOMPARE(sent[15], quint16(4697));
        QCOMPARE(busImage().MVB_Energy_Consumbed_String, QString("????"));
        // A larger received total reaches the port in the same cycle and
        // both files by the end of it.
        setPort1030({0, 13, 1}, {250, 3, 0});
        cycle.runLive(3);
        sent = ports.written(kConditionPort);
        QCOMPARE(sent.mid(2, 3), (QVector<quint16>{0, 13, 1}));
        QVERIFY(readFile(eng()).endsWith(rec({0, 13, 1}, {250, 3, 0})));
        QVERIFY(readFile(dup()).endsWith(rec({0, 13, 1}, {250, 3, 0})));
    }

    void cab2ShowsPort3520InTheCycle()
    {
        DDU_Select = 4;
        BusCycle cycle(ports, standardBusCycleSteps(), busImage(), busWorkingValues());
        cycle.start();
        // Word 2 is consumed kWh and word 10 is wheel 1's counts. Cab 2 reads the port instead of
        // keeping counters.
        ports.set(kConditionPort, {0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 3757});
        cycle.runLive(4);
        QCOMPARE(busImage().MVB_Energy_Consumbed_String, QString("7"));
        // 3757 counts are shown rounded to the nearest mm on cab 2, as "1000".
        QCOMPARE(busImage().MVB_Wheel1_Dia_Bog1_String, QString("1000"));
        // Cab 2 writes no counter record, whether or not the file exists.
        QVERIFY(!QFile::exists(eng()) || QFileInfo(eng()).size() == 0);
    }

    // ---- Role DDU2 ----

    void cab2ShowsWhatCab1Sends()
    {
        // Counters are at words 2 to 7 and wheel counts at words 10 to 15, the same layout that
        // cab 1 sends.
        ports.set(kConditionPort, {0x0100, 30001, 500, 12, 1, 0, 3, 0, 0, 0, 4096, 3757, 4697,
                                   0, 1, 65535});
        conditionStepDdu2(bank, ports, busImage());
        const ProcessImage &img = busImage();
        QCOMPARE(img.MVB_Energy_Consumbed_String, QString("1012500"));
        QCOMPARE(img.MVB_Energy_Regenerated_String, QString("3000"));
        QCOMPARE(img.Loco_Energy_Consumbed, 1012500);
        QCOMPARE(int(img.Loco_parameter.word[6]), 1012);
        const QStringList wheels{img.MVB_Wheel1_Dia_Bog1_String, img.MVB_Wheel2_Dia_Bog1_String,
                                 img.MVB_Wheel3_Dia_Bog1_String, img.MVB_Wheel1_Dia_Bog2_String,
                                 img.MVB_Wheel2_Dia_Bog2_String, img.MVB_Wheel3_Dia_Bog2_String};
        // 1 count is 0.27 mm and rounds to "0". 65535 gives "17440".
        QCOMPARE(wheels, (QStringList{"1090", "1000", "1250", "0", "0", "17440"}));
        // Cab 2 keeps nothing and writes no file.
        QCOMPARE(keptEnergy().File_Energy_Consumbed, 0);
        QVERIFY(!QFile::exists(eng()));

        ports.stale(kConditionPort);
        conditionStepDdu2(bank, ports, busImage());
        for (const QString &text : {img.MVB_Energy_Consumbed_String, img.MVB_Energy_Regenerated_String,
                                    img.MVB_Wheel1_Dia_Bog1_String, img.MVB_Wheel3_Dia_Bog2_String})
            QCOMPARE(text, QString("????"));
        // The parameter word keeps its last fresh 1012.
        QCOMPARE(int(img.Loco_parameter.word[6]), 1012);
    }

    // ---- Two threads on the same files ----

    void entryAndBusWritesNeverInterleave()
    {
        // One thread makes 300 entries while this one runs bus cycles until it ends. Both write
        // the same two files, and every line must stay one whole record.
        std::atomic<bool> done{false};
        std::thread gui([&] {
            for (int i = 0; i < 300; ++i)
                enterEnergyCounters({i % 1000, 1, 0}, {i % 1000, 2, 0});
            done = true;
        });
        int kwh = 0;
        while (!done) {
            kwh = (kwh + 1) % 1000;
            // With 900 MWh and 1 GWh the bus total is at least 1900000, far above any entry (at
            // most 1999), so the bus side also writes in most cycles.
            setPort1030({kwh, 900, 1}, {kwh, 900, 1});
            ddu1Cycle();
        }
        gui.join();
        // records() sets this flag to false as soon as any line is not one whole record.
        bool whole = false;
        QVERIFY(!records(eng(), &whole).isEmpty());
        QVERIFY(whole);
        records(dup(), &whole);
        QVERIFY(whole);
    }
};

QTEST_GUILESS_MAIN(EnergyCountersTest)
#include "test_energy_counters.moc"
