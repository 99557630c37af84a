// The recorder's drain: events into records with catalogue texts, chosen by
// the cab role; repetitions; the power-off record before the first fault 91;
// going faults; the pass's heartbeat and stamp arming; the thread's stop.
#include "recorder/fault_catalogue.h"
#include "recorder_fixture.h"
#include "support/fault_catalogue_writer.h"
#include "support/promise_time.h"

#include "platform/stop_request.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <array>

namespace {

void queue(std::initializer_list<DDS_File_Entry> events)
{
    for (const auto &e : events)
        QVERIFY(File_Details.push(e));
}

// Every record of both DDS files, older file first.
QList<DDS_All_Variable> stored()
{
    QList<DDS_All_Variable> out;
    for (int n : {DDS_File_No.load() == 1 ? 2 : 1, DDS_File_No.load()}) {
        const QByteArray bytes = RecorderFixture::read(DDS_File_Path(n));
        for (int i = 0; i + Max_DDS_Char <= bytes.size(); i += Max_DDS_Char) {
            DDS_All_Variable v;
            if (ddsrecord::parse(bytes.mid(i, Max_DDS_Char), &v))
                out.append(v);
        }
    }
    return out;
}

int info(int i) { return dds_info[i].load(); }

} // namespace

class RecorderTest : public QObject {
    Q_OBJECT
    RecorderFixture fx;

private slots:
    void init()
    {
        fx.setUp();
        QVERIFY(testcatalogue::write(DDS_Catalogue_A_Dir(), {testcatalogue::entry("FLG1", 5, "A:"),
                                                             testcatalogue::entry("FLG1", 91, "A:"),
                                                             testcatalogue::entry("FLG1", 117, "A:")}));
        QVERIFY(testcatalogue::write(DDS_Catalogue_B_Dir(), {testcatalogue::entry("FLG1", 5, "B:"),
                                                             testcatalogue::entry("FLG1", 91, "B:"),
                                                             testcatalogue::entry("FLG1", 117, "B:")}));
    }
    void cleanup() { fx.tearDown(); }

    void catalogueByRole_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("tag"); // empty: dropped
        QTest::newRow("no cab: dropped") << 0 << "";
        QTest::newRow("cab 1 (3): catalogue B") << 3 << "B:";
        QTest::newRow("cab 2 (4): catalogue B") << 4 << "B:";
        QTest::newRow("role 1: catalogue A") << 1 << "A:";
        QTest::newRow("role 2: catalogue A") << 2 << "A:";
    }
    void catalogueByRole()
    {
        QFETCH(int, role);
        QFETCH(QString, tag);
        DDU_Select = role;
        queue({faultEvent(5)});
        QCOMPARE(file_thread::drainEvents(), tag.isEmpty() ? 0 : 1);
        QVERIFY(File_Details.empty()); // consumed either way
        const auto records = stored();
        if (tag.isEmpty()) {
            QVERIFY(records.isEmpty());
            QCOMPARE(info(0) + info(1) + info(2), 0);
            return;
        }
        QCOMPARE(records.size(), 1);
        const FaultCatalogueEntry c = testcatalogue::entry("FLG1", 5, tag);
        const DDS_All_Variable &r = records[0];
        QCOMPARE(r.DateTimeOn, QString("01/02/2023 10:00:00"));
        QCOMPARE(r.DateTimeOff, QString(19, ' '));
        QCOMPARE(r.TicksOff, QString(5, ' '));
        QCOMPARE(r.DisturbanceCounter, QString("3"));
        QCOMPARE(r.FaultNumber, QString("5"));
        QCOMPARE(r.ProcessorName, c.ProcessorName);
        QCOMPARE(r.PROC, c.PROC);
        QCOMPARE(r.SUB, c.SUB);
        QCOMPARE(r.PR, c.PR);
        QCOMPARE(r.ZI, c.ZI);
        QCOMPARE(r.SIGNALNAME, c.SIGNALNAME);
        QCOMPARE(r.FaultMessage, c.R_TEXT);
        QCOMPARE(r.SCHUTZMASS, c.SCHUTZMASS);
        QCOMPARE(r.ENTPANNUNG, c.ENTPANNUNG);
        QCOMPARE(r.FK, c.FK);
        QCOMPARE(r.SYMPTOME, c.SYMPTOME);
        QCOMPARE(r.URSACHEN, c.URSACHEN);
        QCOMPARE(r.BEMERKUNG, c.BEMERKUNG);
        QCOMPARE(r.EnvData, QString("1,2"));
        QCOMPARE(r.RefNumber, QString("1"));
        QCOMPARE(r.SeqNumber, QString("7"));
        QCOMPARE(r.MVBDevID, QString("20"));
        QCOMPARE(r.TicksOn, QString("258"));
        QCOMPARE(r.LimitValue, QString("1"));
        QCOMPARE(r.Active, QString("1"));
        QCOMPARE(r.EnvNumWords, QString("2"));
        QCOMPARE(r.EnvDataOldest, QString("0"));
        QCOMPARE(r.EnvNumBlocks, QString("1"));
        QCOMPARE(r.EnvDataTrigger, QString("0"));
        QCOMPARE(r.MVBDev, c.PROC);
        QCOMPARE(info(0), 1);
        QCOMPARE(info(1), 1);
        QCOMPARE(info(2), 1);
        QCOMPARE(fx.read(DDS_Reference_Dir()).contains("<RefNumber>1</RefNumber>"), true);
    }

    void faultMissingFromTheCatalogueKeepsItsNumber()
    {
        DDU_Select = 3;
        queue({faultEvent(42, 1, "STB2")});
        file_thread::drainEvents();
        const auto r = stored().value(0);
        QCOMPARE(r.FaultNumber, QString("42"));
        QCOMPARE(r.ProcessorName, QString("STB2"));
        for (const QString &text : {r.PROC, r.SUB, r.PR, r.ZI, r.SIGNALNAME, r.FaultMessage, r.SCHUTZMASS, r.ENTPANNUNG,
                                    r.FK, r.SYMPTOME, r.URSACHEN, r.BEMERKUNG, r.MVBDev})
            QVERIFY(text.isEmpty());

        // With its number kept, the fault's going finds the record.
        queue({faultEvent(42, 0, "STB2", "01/02/2023 10:05:00")});
        file_thread::drainEvents();
        QCOMPARE(stored().value(0).DateTimeOff, QString("01/02/2023 10:05:00"));
    }

    void missingCatalogueStillRecords()
    {
        QVERIFY(QFile::remove(DDS_Catalogue_B_Dir()));
        DDU_Select = 4;
        queue({faultEvent(5)});
        QTest::ignoreMessage(QtDebugMsg, qPrintable("unable to open xml file " + DDS_Catalogue_B_Dir()));
        QCOMPARE(file_thread::drainEvents(), 1);
        QCOMPARE(stored().value(0).FaultNumber, QString("5"));
        QVERIFY(stored().value(0).FaultMessage.isEmpty());
    }

    // A catalogue over its size bound is unreadable, read and logged once
    // while it stays as it is; the events are still recorded by number.
    void oversizedCatalogueIsUnreadableOnce()
    {
        QByteArray big = testcatalogue::document(testcatalogue::many(8));
        big.replace("</DDS_MESSAGES>", "<!--" + QByteArray(faultcatalogue::kMaxCatalogueBytes, ' ') + "--></DDS_MESSAGES>");
        QVERIFY(testcatalogue::writeFile(DDS_Catalogue_B_Dir(), big));
        FaultCatalogueEntry e;
        const QRegularExpression damaged("Damaged file");
        QTest::ignoreMessage(QtWarningMsg, damaged);
        QTest::failOnWarning(damaged);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(faultcatalogue::lookup(DDS_Catalogue_B_Dir(), "FLG1", "0", &e), faultcatalogue::Result::Unreadable);

        DDU_Select = 3;
        queue({faultEvent(5)});
        QTest::ignoreMessage(QtDebugMsg, qPrintable("unable to open xml file " + DDS_Catalogue_B_Dir()));
        QCOMPARE(file_thread::drainEvents(), 1);
        QCOMPARE(stored().value(0).FaultNumber, QString("5"));
    }

    // A text over its bound ends the reading; the records before it stay.
    void overlongTextEndsTheCatalogue()
    {
        QList<FaultCatalogueEntry> entries{testcatalogue::entry("FLG1", 1), testcatalogue::entry("FLG1", 2),
                                           testcatalogue::entry("FLG1", 3)};
        entries[1].SYMPTOME = QString(faultcatalogue::kMaxTextChars + 1, 's');
        QVERIFY(testcatalogue::write(DDS_Catalogue_B_Dir(), entries));
        FaultCatalogueEntry e;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is damaged \\(Text longer"));
        QCOMPARE(faultcatalogue::lookup(DDS_Catalogue_B_Dir(), "FLG1", "1", &e), faultcatalogue::Result::Found);
        QCOMPARE(faultcatalogue::lookup(DDS_Catalogue_B_Dir(), "FLG1", "2", &e), faultcatalogue::Result::NotFound);
        QCOMPARE(faultcatalogue::lookup(DDS_Catalogue_B_Dir(), "FLG1", "3", &e), faultcatalogue::Result::NotFound);
    }

    // What the catalogue keeps is bounded by count and by the size of its
    // texts together: the records past a bound end the reading as a damage
    // does, those before it stay, and one line says so.
    void recordsPastABoundEndTheCatalogue_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("textChars");
        QTest::addColumn<QString>("why");
        QTest::newRow("more records than kept") << faultcatalogue::kMaxRecords + 1 << 0 << "More than";
        // Each record's symptom text within its own bound, together past theirs.
        const int textChars = int(faultcatalogue::kMaxTextChars) - 100;
        QTest::newRow("texts past their bound together")
            << int(faultcatalogue::kMaxKeptTextBytes / textChars + 1) << textChars << "Texts longer";
    }
    void recordsPastABoundEndTheCatalogue()
    {
        QFETCH(int, records);
        QFETCH(int, textChars);
        QFETCH(QString, why);
        const QByteArray symptom(textChars, 's');
        QByteArray document = "<DDS_MESSAGES>";
        for (int i = 0; i < records; ++i)
            document += "<A_KRV_DDS><PROC>FLG1</PROC><STNR>" + QByteArray::number(i) + "</STNR><SYMPTOME>" + symptom
                        + "</SYMPTOME></A_KRV_DDS>";
        fx.write(DDS_Catalogue_B_Dir(), document + "</DDS_MESSAGES>");
        const QRegularExpression damaged("is damaged \\(" + why);
        QTest::ignoreMessage(QtWarningMsg, damaged);
        QTest::failOnWarning(damaged);
        FaultCatalogueEntry e;
        QCOMPARE(faultcatalogue::lookup(DDS_Catalogue_B_Dir(), "FLG1", "0", &e), faultcatalogue::Result::Found);
        QCOMPARE(e.SYMPTOME.size(), textChars);
        const QString last = QString::number(records - 1);
        QCOMPARE(faultcatalogue::lookup(DDS_Catalogue_B_Dir(), "FLG1", last, &e), faultcatalogue::Result::NotFound);
    }

    // A record comes back as the file gave it, every field, texts beyond
    // ASCII and empty ones included.
    void recordsComeBackWhole()
    {
        FaultCatalogueEntry written = testcatalogue::entry("FLG1", 7, QStringLiteral("Überstrom – "));
        written.ZI.clear();
        written.BEMERKUNG.clear();
        QVERIFY(testcatalogue::write(DDS_Catalogue_B_Dir(), {testcatalogue::entry("FLG1", 6), written}));
        FaultCatalogueEntry read;
        QCOMPARE(faultcatalogue::lookup(DDS_Catalogue_B_Dir(), "FLG1", "7", &read), faultcatalogue::Result::Found);
        for (QString FaultCatalogueEntry::*field :
             {&FaultCatalogueEntry::PROC, &FaultCatalogueEntry::ProcessorName, &FaultCatalogueEntry::STNR,
              &FaultCatalogueEntry::SUB, &FaultCatalogueEntry::PR, &FaultCatalogueEntry::ZI,
              &FaultCatalogueEntry::SIGNALNAME, &FaultCatalogueEntry::R_TEXT, &FaultCatalogueEntry::SCHUTZMASS,
              &FaultCatalogueEntry::ENTPANNUNG, &FaultCatalogueEntry::FK, &FaultCatalogueEntry::SYMPTOME,
              &FaultCatalogueEntry::URSACHEN, &FaultCatalogueEntry::BEMERKUNG})
            QCOMPARE(read.*field, written.*field);
    }

    void catalogueRecordsAreMatchedStrictly()
    {
        // Records other than A_KRV_DDS are ignored; the first matching
        // record counts; within a record the later of two elements counts;
        // any element containing R_TEXT is the message, PROC never is.
        fx.write(DDS_Catalogue_B_Dir(),
                 "<Root>"
                 "<OTHER><PROC>FLG1</PROC><STNR>5</STNR><SUB>wrong</SUB></OTHER>"
                 "<A_KRV_DDS><PROC>flg1</PROC><STNR>5</STNR><SUB>case differs</SUB></A_KRV_DDS>"
                 "<A_KRV_DDS><PROC>FLG1</PROC><STNR>5</STNR><SUB>first</SUB><SUB>later</SUB>"
                 "<ProcessorName>Main control 1</ProcessorName><X_R_TEXT_DE>the message</X_R_TEXT_DE></A_KRV_DDS>"
                 "<A_KRV_DDS><PROC>FLG1</PROC><STNR>5</STNR><SUB>second record</SUB></A_KRV_DDS>"
                 "</Root>");
        DDU_Select = 3;
        queue({faultEvent(5)});
        file_thread::drainEvents();
        const auto r = stored().value(0);
        QCOMPARE(r.SUB, QString("later"));
        QCOMPARE(r.FaultMessage, QString("the message"));
        QCOMPARE(r.ProcessorName, QString("Main control 1"));
        QCOMPARE(r.PROC, QString("FLG1"));
        QVERIFY(r.ZI.isEmpty()); // an element missing from the record
    }

    void aChangedCatalogueIsReadAgain()
    {
        DDU_Select = 3;
        queue({faultEvent(5)});
        file_thread::drainEvents();
        QVERIFY(testcatalogue::write(DDS_Catalogue_B_Dir(), {testcatalogue::entry("FLG1", 5, "new catalogue, longer:")}));
        queue({faultEvent(5, 1, "FLG1", "01/02/2023 10:00:01")});
        file_thread::drainEvents();
        QCOMPARE(stored().value(1).SUB, testcatalogue::entry("FLG1", 5, "new catalogue, longer:").SUB);
    }

    void sampleTreeCataloguesAreWellFormed()
    {
        const QString master = qEnvironmentVariable("DDU_TEST_SOURCE_DIR") + "/tools/sample_tree/data/home/qen/file/master/";
        for (const char *name : {"DDSMessagesVCUA.xml", "DDSMessagesVCUB.xml"}) {
            faultcatalogue::Catalogue catalogue;
            QVERIFY2(faultcatalogue::load(master + name, &catalogue) == faultcatalogue::Load::Read, name);
            QVERIFY(catalogue.size() >= 10);
            for (const auto &[proc, fault] : {std::pair{"FLG1", "5"}, {"FLG1", "91"}, {"FLG1", "117"}}) {
                FaultCatalogueEntry entry;
                QVERIFY2(catalogue.find(proc, fault, &entry), name);
                QVERIFY(!entry.R_TEXT.isEmpty());
                QCOMPARE(entry.ProcessorName, QString(proc));
            }
        }
    }

    void repetitionIsSuppressed()
    {
        DDU_Select = 3;
        queue({faultEvent(5), faultEvent(5)});
        QCOMPARE(file_thread::drainEvents(), 1);
        queue({faultEvent(6), faultEvent(5)}); // after a different fault it counts again
        QCOMPARE(file_thread::drainEvents(), 2);
        queue({faultEvent(5, 1, "FLG2"), faultEvent(5, 1, "FLG2", "01/02/2023 10:00:01")});
        QCOMPARE(file_thread::drainEvents(), 2);
        QCOMPARE(stored().size(), 5);
        QCOMPARE(info(0), 5);
    }

    // The program's stop cuts the catalogue's read at the drain's first
    // event: nothing is written from it (no record without its texts, no
    // patch with the device's name for the catalogue's, no bookkeeping, no
    // power-off record spent), one line counts the events left, and those
    // behind it stay in the ring for a drain that reads the catalogue whole.
    void aDrainTheStopCutsWritesNothing_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("state");
        QTest::newRow("a fault comes") << 5 << 1;
        QTest::newRow("the first fault 91") << 91 << 1;
        QTest::newRow("a recorded fault goes") << 5 << 0;
    }
    void aDrainTheStopCutsWritesNothing()
    {
        QFETCH(int, fault);
        QFETCH(int, state);
        const DDS_File_Entry first = faultEvent(fault, state, "FLG1", "01/02/2023 10:05:00");
        DDU_Select = 3;
        if (state == 0) {
            queue({faultEvent(5)});
            QCOMPARE(file_thread::drainEvents(), 1);
            faultcatalogue::clearCache(); // the next lookup reads the file
        }
        const QByteArray before = RecorderFixture::read(DDS_File_Path(DDS_File_No.load()));
        const QByteArray reference = RecorderFixture::read(DDS_Reference_Dir());
        const std::array<int, 3> counters{info(0), info(1), info(2)};
        queue({first, faultEvent(117, 1, "FLG1", "01/02/2023 10:06:00"), faultEvent(5, 1, "FLG1", "01/02/2023 10:07:00")});
        {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("3 events left unrecorded"));
            platform::requestStop(1000);
            const auto withdraw = qScopeGuard([] { platform::withdrawStop(); });
            QCOMPARE(file_thread::drainEvents(), 0);
        }
        QCOMPARE(RecorderFixture::read(DDS_File_Path(DDS_File_No.load())), before);
        QCOMPARE(RecorderFixture::read(DDS_Reference_Dir()), reference);
        QCOMPARE((std::array<int, 3>{info(0), info(1), info(2)}), counters);
        QVERIFY(!DDS_OFF_OneTime);
        QCOMPARE(File_Details.size(), 2);

        QCOMPARE(file_thread::drainEvents(), 2);
        const QList<DDS_All_Variable> records = stored();
        QCOMPARE(records.last().FaultMessage, testcatalogue::entry("FLG1", 5, "B:").R_TEXT);
    }

    void powerOffRecordBeforeTheFirstFault91()
    {
        const quint32 off = 1690000000; // 22/07/2023
        datetime_linux_Read = off;
        DDU_Select = 3;
        queue({faultEvent(91)});
        QCOMPARE(file_thread::drainEvents(), 2);
        auto records = stored();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].FaultNumber, QString("117"));
        QCOMPARE(records[0].DateTimeOn, fx.human(off));
        QCOMPARE(records[0].RefNumber, QString("1"));
        QCOMPARE(records[0].FaultMessage, testcatalogue::entry("FLG1", 117, "B:").R_TEXT);
        QCOMPARE(records[0].DisturbanceCounter, QString("3"));
        QCOMPARE(records[0].SeqNumber, QString("7"));
        QCOMPARE(records[1].FaultNumber, QString("91"));
        QCOMPARE(records[1].DateTimeOn, QString("01/02/2023 10:00:00"));
        QCOMPARE(records[1].RefNumber, QString("2"));
        QCOMPARE(info(0), 2);
        QCOMPARE(info(1), 2);
        QCOMPARE(info(2), 2);

        queue({faultEvent(91, 1, "FLG1", "01/02/2023 11:00:00")});
        QCOMPARE(file_thread::drainEvents(), 1);
        QCOMPARE(stored().last().FaultNumber, QString("91"));
    }

    void powerOffRecordWithoutAKnownPowerOffTime()
    {
        datetime_linux_Read = 1514764799; // not after 2017
        DDU_Select = 4;
        queue({faultEvent(91)});
        file_thread::drainEvents();
        QCOMPARE(stored().value(0).DateTimeOn, fx.human(kFixedNow));
    }

    void fault91DroppedWithoutCabKeepsThePowerOffRecord()
    {
        datetime_linux_Read = 1690000000;
        queue({faultEvent(91)});
        QCOMPARE(file_thread::drainEvents(), 0);
        DDU_Select = 3;
        queue({faultEvent(91, 1, "FLG1", "01/02/2023 10:00:05")});
        QCOMPARE(file_thread::drainEvents(), 2);
        QCOMPARE(stored().value(0).FaultNumber, QString("117"));
    }

    // The catalogue names the processor otherwise than the event's code: the
    // record keeps the name, and the going event (which carries the code)
    // still closes it.
    void goingFaultWithACataloguedProcessorName_data()
    {
        QTest::addColumn<int>("role");
        QTest::newRow("catalogue B") << 3;
        QTest::newRow("catalogue A") << 1;
    }
    void goingFaultWithACataloguedProcessorName()
    {
        QFETCH(int, role);
        FaultCatalogueEntry named = testcatalogue::entry("FLG1", 5);
        named.ProcessorName = "Traction converter 1";
        FaultCatalogueEntry other = testcatalogue::entry("STB2", 5);
        other.ProcessorName = "FLG1"; // another processor's name that equals the code
        QVERIFY(testcatalogue::write(role == 3 ? DDS_Catalogue_B_Dir() : DDS_Catalogue_A_Dir(), {named, other}));
        DDU_Select = role;
        queue({faultEvent(5, 1, "FLG1", "01/02/2023 10:00:00", "9"), faultEvent(5, 1, "STB2", "01/02/2023 10:00:01", "9")});
        QCOMPARE(file_thread::drainEvents(), 2);
        QCOMPARE(stored().value(0).ProcessorName, QString("Traction converter 1"));

        queue({faultEvent(5, 0, "FLG1", "01/02/2023 10:30:00", "9")});
        file_thread::drainEvents();
        QCOMPARE(stored().value(0).DateTimeOff, QString("01/02/2023 10:30:00"));
        QCOMPARE(stored().value(1).DateTimeOff, QString(19, ' ')); // the other processor's fault stays
        DDS_Table_Update row;
        int going = 0;
        while (dds_table_update.pop(row))
            going += row.state == 2;
        QCOMPARE(going, 1);
    }

    void goingFaultPatchesWhateverTheRole()
    {
        DDU_Select = 3;
        queue({faultEvent(5, 1, "FLG1", "01/02/2023 10:00:00", "9")});
        file_thread::drainEvents();
        DDS_Table_Update row;
        QVERIFY(dds_table_update.pop(row));
        QCOMPARE(row.state, 1);

        DDU_Select = 0;
        DDS_File_Entry going = faultEvent(5, 0, "FLG1", "01/02/2023 10:30:00", "9");
        going.TicksOn = "4242";
        queue({going, faultEvent(5, 2)}); // state 2 is neither: skipped
        QCOMPARE(file_thread::drainEvents(), 0);
        const auto r = stored().value(0);
        QCOMPARE(r.DateTimeOff, QString("01/02/2023 10:30:00"));
        QCOMPARE(r.TicksOff, QString("4242 "));
        QCOMPARE(stored().size(), 1);
        QVERIFY(dds_table_update.pop(row));
        QCOMPARE(row.state, 2);
        QVERIFY(dds_table_update.empty());
    }

    void aFailingEntryDoesNotStopTheDrain()
    {
        // The current DDS file cannot be opened (a folder stands in its
        // place): that record is lost and logged, the others are written.
        DDU_Select = 3;
        QVERIFY(QDir().mkpath(DDS_File_Path(1)));
        queue({faultEvent(5)});
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Unable to open DDS Fault file .*DDS_fault1"));
        file_thread::drainEvents();
        QVERIFY(QDir().rmdir(DDS_File_Path(1)));
        queue({faultEvent(6), faultEvent(7)});
        file_thread::drainEvents();
        const auto records = stored();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].FaultNumber, QString("6"));
        QCOMPARE(records[1].FaultNumber, QString("7"));
    }

    void heartbeatWrapsAt255()
    {
        DDU_File_Thread_Life = 254;
        QList<int> seen;
        for (int i = 0; i < 3; ++i) {
            file_thread::passBeforeSleep();
            seen << DDU_File_Thread_Life.load();
        }
        QCOMPARE(seen, (QList<int>{255, 0, 1}));
    }

    void stampWritesAreArmedByTheTickCounts()
    {
        datetime_counter = 60;
        file_thread::passBeforeSleep();
        QCOMPARE(fx.size(DDS_DateTime_Dir()), qint64(-1));
        QCOMPARE(datetime_counter.load(), 60);

        datetime_counter = 61;
        file_thread::passBeforeSleep();
        QCOMPARE(fx.read(DDS_DateTime_Dir()), QByteArray("$^1700000000^@\n"));
        QCOMPARE(datetime_counter.load(), 0);

        platform::advanceFixedNow(50000);
        datetime_duplicate_counter = 120;
        file_thread::passAfterSleep();
        QCOMPARE(fx.size(DDS_DateTime_Duplicate_Dir()), qint64(-1));
        datetime_duplicate_counter = 121;
        file_thread::passAfterSleep();
        QCOMPARE(fx.read(DDS_DateTime_Duplicate_Dir()), QByteArray("$^1700000050^@\n"));
        QCOMPARE(datetime_duplicate_counter.load(), 0);
    }

    void threadStartsUpAndStopsWithinABoundedWait()
    {
        fx.write(Loco_No_Dir(), "$^31234^@\n");
        fx.write(DDS_DateTime_Duplicate_Dir(), "$^1680000000^@\n$^1690000000^@\n");
        file_thread recorder;
        recorder.start();
        // The start-up runs before the first pause; wait for its last step,
        // which keeps only the file's last stamp.
        QTRY_VERIFY_WITH_TIMEOUT(fx.read(DDS_DateTime_Duplicate_Dir()) == "$^1690000000^@\n", 5000);
        QTRY_COMPARE_WITH_TIMEOUT(File_Loco_No.load(), 31234, 5000);
        QCOMPARE(datetime_linux_Read.load(), quint32(1690000003));
        // The thread is in its 50-second pause: a stop within 5 s shows the
        // pause ends on the request, without timing it.
        QVERIFY(recorder.stop(testsupport::promiseMs(5000)));
        QVERIFY(recorder.isFinished());
    }

    // A stop asked for during the start-up ends the thread before its first
    // pause: its end, which its owner learns of through a lock inside Qt
    // that the thread sanitizer cannot see when the thread ended before the
    // wait, is handed over all the same, so what the start-up did comes
    // before the stop's return and the object's destruction. The object's
    // memory is written over after, as the next frames write over one that
    // lived on the stack.
    void aStopDuringTheStartUpHandsTheEndOver()
    {
        fx.write(Loco_No_Dir(), "$^31234^@\n");
        fx.write(DDS_DateTime_Duplicate_Dir(), "$^1680000000^@\n$^1690000000^@\n");
        alignas(file_thread) unsigned char storage[sizeof(file_thread)];
        auto *recorder = new (storage) file_thread;
        recorder->start();
        recorder->requestStop();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->isFinished(), testsupport::scaledMs(5000));
        QVERIFY(recorder->stop(0));
        recorder->~file_thread();
        for (unsigned char &byte : storage)
            *static_cast<volatile unsigned char *>(&byte) = 0;
    }
};

QTEST_GUILESS_MAIN(RecorderTest)
#include "test_recorder.moc"
