// Power cuts: a helper process records events, patches, stamps and condition
// files and is killed (SIGKILL) at random moments. After every kill each file
// must still parse and everything the helper reported as written must be
// there. The next round starts the helper again on the same files, so the
// start-up repairs run on whatever the kill left behind.
#include "recorder/dds_record.h"
#include "recorder_fixture.h"
#include "support/fault_catalogue_writer.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QXmlStreamReader>

namespace {

constexpr int kRounds = 24;
// Each kill comes once the helper has reported a random number of lines
// after READY (it reports some four lines a record), then a random delay
// later. The lines tie the kill to the helper's progress however slowly it
// runs (a sanitizer build, a loaded machine); the delay lands it anywhere
// inside an operation.
constexpr int kKillAfterMaxLines = 32;
constexpr int kKillDelayMaxMs = 30;
// Before each round the current file is topped up to this many records
// (those of earlier rounds count), so that every few rounds one rotates,
// some while being killed.
constexpr int kToppedUpRecords = 1990;

struct Expected {
    int file = 0;
    int ref = 0;
    QString timeOff; // empty until the going was reported
};

// What the helper has reported over all rounds.
struct Ledger {
    QHash<int, Expected> byDisturbance;
    quint32 lastStamp[3] = {0, 0, 0};
    QList<QByteArray> stampsThisRound[3];
    qint64 loco = -1;
    qint64 wheel = -1;
    int rotations = 0;       // announced
    int doneRotations = 0;   // completed
    int records = 0;         // reported over all rounds

    void take(const QByteArray &line)
    {
        const QList<QByteArray> f = line.split(' ');
        if (f[0] == "P" && f.size() == 2) {
            // That file is about to be emptied: nothing in it can be required.
            const int file = f[1].toInt();
            for (auto it = byDisturbance.begin(); it != byDisturbance.end();)
                it = it->file == file ? byDisturbance.erase(it) : std::next(it);
            ++rotations;
        } else if (f[0] == "X" && f.size() == 2) {
            ++doneRotations;
        } else if (f[0] == "R" && f.size() == 4) {
            ++records;
            byDisturbance[f[3].toInt()] = {f[2].toInt(), f[1].toInt(), QString()};
        } else if (f[0] == "G" && f.size() >= 3) {
            auto it = byDisturbance.find(f[1].toInt());
            if (it != byDisturbance.end())
                it->timeOff = QString::fromLatin1(line.mid(f[0].size() + f[1].size() + 2));
        } else if (f[0] == "S" && f.size() == 3) {
            stampsThisRound[f[1].toInt()].append(f[2]);
            lastStamp[f[1].toInt()] = f[2].toUInt();
        } else if (f[0] == "L" && f.size() == 2) {
            loco = f[1].toLongLong();
        } else if (f[0] == "W" && f.size() == 2) {
            wheel = f[1].toLongLong();
        }
    }
};

// The records of one DDS file by disturbance count; fails the test when a
// whole record does not parse or more than a torn tail follows them.
QHash<QString, DDS_All_Variable> recordsOf(const QString &path)
{
    QHash<QString, DDS_All_Variable> out;
    const QByteArray bytes = RecorderFixture::read(path);
    const int whole = bytes.size() / Max_DDS_Char;
    for (int i = 0; i < whole; ++i) {
        DDS_All_Variable v;
        const QByteArray record = bytes.mid(i * Max_DDS_Char, Max_DDS_Char);
        if (!ddsrecord::parse(record, &v) || !record.endsWith('\n')) {
            QTest::qFail(qPrintable(QString("record %1 of %2 does not parse").arg(i).arg(path)), __FILE__, __LINE__);
            return out;
        }
        out.insert(v.DisturbanceCounter, v);
    }
    return out;
}

bool singleLine(const QString &path, int parts, qint64 *value)
{
    const QByteArray bytes = RecorderFixture::read(path);
    const QList<QByteArray> p = bytes.split('^');
    if (!bytes.endsWith("^@\n") || p.size() != parts || p[0] != "$")
        return false;
    for (int i = 1; i < parts - 1; ++i) {
        if (p[i] != p[1])
            return false;
    }
    bool ok = false;
    *value = p[1].toLongLong(&ok);
    return ok;
}

} // namespace

class RecorderPowerCutTest : public QObject {
    Q_OBJECT
    RecorderFixture fx;

private slots:
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    void everyReportedWriteSurvivesAKill()
    {
        QVERIFY(testcatalogue::write(DDS_Catalogue_B_Dir(), testcatalogue::many(200)));
        Ledger ledger;
        QRandomGenerator random(20240607);
        for (int round = 0; round < kRounds; ++round) {
            topUp(round);
            QProcess child;
            child.setStandardErrorFile(QProcess::nullDevice());
            child.start(RECORDER_CRASH_CHILD, {fx.tmp->path(), QString::number(round)});
            QVERIFY2(child.waitForStarted(testsupport::scaledMs(10000)), qPrintable(child.errorString()));
            QByteArray out;
            while (!out.contains("READY\n")) {
                QVERIFY2(child.waitForReadyRead(testsupport::scaledMs(10000)), "the helper did not finish its start-up");
                out += child.readAllStandardOutput();
            }
            const qsizetype ready = out.indexOf("READY\n") + 6;
            const int killAfterLines = random.bounded(kKillAfterMaxLines);
            while (out.mid(ready).count('\n') < killAfterLines) {
                QVERIFY2(child.waitForReadyRead(testsupport::scaledMs(10000)), "the helper stopped reporting");
                out += child.readAllStandardOutput();
            }
            QThread::msleep(random.bounded(kKillDelayMaxMs));
            child.kill();
            QVERIFY(child.waitForFinished(testsupport::scaledMs(10000)));
            out += child.readAllStandardOutput();
            QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() == 0,
                     qPrintable(QString("helper failed with %1").arg(child.exitCode())));

            for (int k = 1; k <= 2; ++k)
                ledger.stampsThisRound[k].clear();
            QList<QByteArray> lines = out.split('\n');
            lines.removeLast(); // empty, or a line the kill cut short
            for (const QByteArray &line : lines)
                ledger.take(line);
            verify(ledger, round);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo() << ledger.records << "records reported over" << kRounds << "kills," << ledger.rotations
                << "rotations";
        QVERIFY(ledger.doneRotations > 0);
        QVERIFY(ledger.records > 0);
        QVERIFY(ledger.rotations > 0);
    }

private:
    // Fills the current DDS file with filler records up to kToppedUpRecords,
    // after the same start-up repair the display makes.
    void topUp(int round)
    {
        file_thread::Read_DDS_File();
        file_thread::DDS_File_Check();
        const QString path = DDS_Fault_DIR();
        const QByteArray bytes = fx.read(path);
        int ref = 0;
        DDS_All_Variable last;
        if (bytes.size() >= Max_DDS_Char && ddsrecord::parse(bytes.right(Max_DDS_Char), &last))
            ref = last.RefNumber.toInt();
        QByteArray filler;
        for (int i = int(bytes.size() / Max_DDS_Char); i < kToppedUpRecords; ++i) {
            DDS_All_Variable v;
            v.DateTimeOn = "01/01/2023 00:00:00";
            v.DateTimeOff = QString(19, ' ');
            v.TicksOff = QString(5, ' ');
            v.RefNumber = QString::number(++ref);
            v.DisturbanceCounter = QString("filler%1-%2").arg(round).arg(i);
            filler += ddsrecord::build(v);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(filler), qint64(filler.size()));
    }

    void verify(const Ledger &ledger, int round)
    {
        const QString where = QString(" (after kill %1)").arg(round + 1);
        // Both DDS files: whole records that parse, at most a torn tail.
        const QHash<QString, DDS_All_Variable> files[3] = {{}, recordsOf(DDS_File_Path(1)),
                                                             recordsOf(DDS_File_Path(2))};
        if (QTest::currentTestFailed())
            return;
        for (auto it = ledger.byDisturbance.begin(); it != ledger.byDisturbance.end(); ++it) {
            const auto found = files[it->file].constFind(QString::number(it.key()));
            QVERIFY2(found != files[it->file].constEnd(),
                     qPrintable(QString("record %1 missing from file %2 (%3 in the other)")
                                    .arg(it->ref)
                                    .arg(it->file)
                                    .arg(files[3 - it->file].contains(QString::number(it.key())) ? "but" : "nor")
                                + where));
            QCOMPARE(found->RefNumber, QString::number(it->ref));
            if (!it->timeOff.isEmpty())
                QCOMPARE(found->DateTimeOff, it->timeOff);
        }

        // DDS_FileNo is first written by the first rotation; from then on
        // it always names a file.
        if (QFile::exists(DDS_FileNo_DIR())) {
            const QByteArray fileNo = fx.read(DDS_FileNo_DIR());
            QVERIFY2(fileNo == "1\n" || fileNo == "2\n", qPrintable("DDS_FileNo holds " + fileNo + where));
        } else {
            QVERIFY2(ledger.doneRotations == 0, qPrintable("DDS_FileNo is gone" + where));
        }

        // The bookkeeping is first written by the first drain; from then on
        // it is always whole.
        if (!QFile::exists(DDS_Reference_Dir())) {
            QVERIFY2(ledger.records == 0, qPrintable("bookkeeping is missing" + where));
            return verifyOthers(ledger, where);
        }
        QXmlStreamReader xml(fx.read(DDS_Reference_Dir()));
        int counters = 0;
        QHash<QString, int> counter;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement
                && (xml.name() == u"RefNumber" || xml.name() == u"TotalDDS" || xml.name() == u"NewDDS")) {
                bool ok = false;
                const QString name = xml.name().toString();
                counter[name] = xml.readElementText().toInt(&ok);
                counters += ok;
            }
        }
        QVERIFY2(!xml.hasError() && counters == 3, qPrintable("bookkeeping does not parse" + where));

        // The bookkeeping is written before each record: it counts every
        // record on the disk, and the newest is among the new ones (NewDDS),
        // so an export of new records would take it.
        // The helper's disturbance counts grow over all rounds, so the
        // highest one is the newest record on the disk (filler references
        // start again at 1 after a rotation emptied the current file).
        int newest = 0;
        int newestDisturbance = -1;
        for (const auto &file : files) {
            for (const DDS_All_Variable &v : file) {
                bool helper = false;
                const int disturbance = v.DisturbanceCounter.toInt(&helper);
                if (helper && disturbance > newestDisturbance) {
                    newestDisturbance = disturbance;
                    newest = v.RefNumber.toInt();
                }
            }
        }
        if (newest > 0) {
            QVERIFY2(newest <= counter.value("RefNumber"),
                     qPrintable(QString("record %1 is not counted (RefNumber %2)").arg(newest).arg(counter.value("RefNumber")) + where));
            QVERIFY2(counter.value("RefNumber") - counter.value("NewDDS") < newest,
                     qPrintable(QString("record %1 is not counted as new (NewDDS %2)").arg(newest).arg(counter.value("NewDDS")) + where));
        }
        verifyOthers(ledger, where);
    }

    void verifyOthers(const Ledger &ledger, const QString &where)
    {

        for (int kind = 1; kind <= 2; ++kind) {
            const QByteArray stamps = fx.read(kind == 1 ? DDS_DateTime_Dir() : DDS_DateTime_Duplicate_Dir());
            QList<QByteArray> whole;
            for (int i = 0; i + 15 <= stamps.size(); i += 15) {
                const QByteArray s = stamps.mid(i, 15);
                QVERIFY2(s.startsWith("$^") && s.endsWith("^@\n"), qPrintable("stamp does not parse" + where));
                whole.append(s.mid(2, 10));
            }
            for (const QByteArray &reported : ledger.stampsThisRound[kind])
                QVERIFY2(whole.contains(reported), qPrintable("stamp " + reported + " missing" + where));
            // A start keeps each file's last stamp: the previous power-off
            // time is never lost, even before the first new stamp.
            if (ledger.lastStamp[kind] != 0)
                QVERIFY2(!whole.isEmpty() && whole.last().toUInt() >= ledger.lastStamp[kind],
                         qPrintable(QString("stamp file %1 lost its last stamp").arg(kind) + where));
        }

        qint64 loco = -1;
        if (ledger.loco >= 0 || QFile::exists(Loco_No_Dir())) {
            QVERIFY2(singleLine(Loco_No_Dir(), 3, &loco), qPrintable("Loco_Number does not parse" + where));
            QVERIFY2(loco >= ledger.loco, qPrintable("Loco_Number went back" + where));
        }
        qint64 wheel = -1;
        if (ledger.wheel >= 0 || QFile::exists(WheelDia_Dir())) {
            QVERIFY2(singleLine(WheelDia_Dir(), 8, &wheel), qPrintable("Wheel_Dia does not parse" + where));
            QVERIFY2(wheel >= ledger.wheel, qPrintable("Wheel_Dia went back" + where));
        }
    }
};

QTEST_GUILESS_MAIN(RecorderPowerCutTest)
#include "test_recorder_power_cut.moc"
