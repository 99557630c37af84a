// The record of a captured event as a value (event + catalogue -> record),
// and its way through the store: record -> file -> the diagnosis rows the
// list gets from the ring and from a load, and the row of its going.
#include "recorder/dds_store.h"
#include "recorder/record_from_event.h"
#include "recorder_fixture.h"
#include "support/fault_catalogue_writer.h"

#include <QRegularExpression>

namespace {

DDS_File_Entry capturedEvent(const QString &processor = "FLG1", const QString &fault = "5")
{
    DDS_File_Entry e;
    e.SeqNumber = "7";
    e.MVBDevID = "20";
    e.EnvData = "1,2";
    e.NumFaults = 1;
    e.State = 1;
    e.DateTimeOn = "01/02/2023 10:00:00";
    e.DisturbanceCounter = "3";
    e.TicksOn = "258";
    e.LimitValue = "1";
    e.EnvNumWords = "2";
    e.EnvNumBlocks = "1";
    e.FaultNumber = fault;
    e.MVBDev = processor;
    return e;
}

// The catalogue's entry of FLG1 fault 5, whose processor name differs from
// its code.
FaultCatalogueEntry knownEntry()
{
    FaultCatalogueEntry c = testcatalogue::entry("FLG1", 5);
    c.ProcessorName = "Main control 1";
    return c;
}

// The catalogue texts of a record, in member order.
QStringList catalogueTexts(const DDS_All_Variable &r)
{
    return {r.PROC, r.SUB, r.PR, r.ZI, r.SIGNALNAME, r.FaultMessage, r.SCHUTZMASS, r.ENTPANNUNG,
            r.FK,   r.SYMPTOME, r.URSACHEN, r.BEMERKUNG, r.MVBDev};
}

QStringList catalogueTexts(const FaultCatalogueEntry &c)
{
    return {c.PROC, c.SUB, c.PR, c.ZI, c.SIGNALNAME, c.R_TEXT, c.SCHUTZMASS, c.ENTPANNUNG,
            c.FK,   c.SYMPTOME, c.URSACHEN, c.BEMERKUNG, c.PROC};
}

// Every text of a diagnosis row, named, so that a mismatch says where.
QStringList textsOf(const DiagnosisRow &r)
{
    return {"on " + r.timeOn,         "off " + r.timeOff,    "proc " + r.proc,      "sub " + r.sub,
            "text " + r.faultText,    "signal " + r.signalName, "symptom " + r.symptom, "cause " + r.cause,
            "advice " + r.advice,     "name " + r.processorName, "dist " + r.disturbance, "fault " + r.fault};
}

// A text as a record stores it: "^", CR and LF blank, one "?" for each
// character Latin-1 cannot hold.
QString stored(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isLowSurrogate())
            continue;
        out += c == '^' || c == '\r' || c == '\n' ? QChar(' ') : c.unicode() > 0xFF ? QChar('?') : c;
    }
    return out;
}

enum class Catalogue { Written, Missing, Oversized, NotXml, None };

} // namespace
Q_DECLARE_METATYPE(Catalogue)
Q_DECLARE_METATYPE(faultcatalogue::Result)

class DdsEventRecordTest : public QObject {
    Q_OBJECT
    RecorderFixture fx;

    ddsrecord::CatalogueLookup catalogue(Catalogue kind)
    {
        const QString path = DDS_Catalogue_B_Dir();
        QFile::remove(path);
        switch (kind) {
        case Catalogue::Written:
            [&] { QVERIFY(testcatalogue::write(path, {knownEntry(), testcatalogue::entry("FLG1", 117)})); }();
            break;
        case Catalogue::Oversized: {
            QByteArray big = testcatalogue::document({knownEntry()});
            big.replace("</DDS_MESSAGES>",
                        "<!--" + QByteArray(faultcatalogue::kMaxCatalogueBytes, ' ') + "--></DDS_MESSAGES>");
            [&] { QVERIFY(testcatalogue::writeFile(path, big)); }();
            break;
        }
        case Catalogue::NotXml:
            [&] { QVERIFY(testcatalogue::writeFile(path, QByteArray("\x00\xff<A_KRV_DDS><PROC>FLG1", 22))); }();
            break;
        case Catalogue::Missing:
            break;
        case Catalogue::None:
            return {};
        }
        return ddsrecord::catalogueFile(path);
    }

private slots:
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    void recordOfAnEvent_data()
    {
        QTest::addColumn<Catalogue>("kind");
        QTest::addColumn<QString>("processor");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<faultcatalogue::Result>("answer");
        using R = faultcatalogue::Result;
        QTest::newRow("known fault") << Catalogue::Written << "FLG1" << "5" << R::Found;
        QTest::newRow("fault unknown") << Catalogue::Written << "FLG1" << "6" << R::NotFound;
        QTest::newRow("processor unknown") << Catalogue::Written << "FLG2" << "5" << R::NotFound;
        QTest::newRow("processor in other case") << Catalogue::Written << "flg1" << "5" << R::NotFound;
        QTest::newRow("fault with a leading zero") << Catalogue::Written << "FLG1" << "05" << R::NotFound;
        QTest::newRow("empty codes") << Catalogue::Written << "" << "" << R::NotFound;
        QTest::newRow("catalogue missing") << Catalogue::Missing << "FLG1" << "5" << R::Unreadable;
        QTest::newRow("catalogue over its bound") << Catalogue::Oversized << "FLG1" << "5" << R::Unreadable;
        QTest::newRow("catalogue not XML") << Catalogue::NotXml << "FLG1" << "5" << R::NotFound;
        QTest::newRow("no catalogue (no cab)") << Catalogue::None << "FLG1" << "5" << R::NotFound;
    }
    void recordOfAnEvent()
    {
        QFETCH(Catalogue, kind);
        QFETCH(QString, processor);
        QFETCH(QString, fault);
        QFETCH(faultcatalogue::Result, answer);
        const ddsrecord::CatalogueLookup lookup = catalogue(kind);
        if (kind == Catalogue::Oversized)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged file"));
        const DDS_File_Entry e = capturedEvent(processor, fault);

        faultcatalogue::Result got = faultcatalogue::Result::Found;
        const DDS_All_Variable r = ddsrecord::recordOf(e, lookup, 42, &got);
        QCOMPARE(got, answer);

        // From the event, whatever the catalogue says; the fault number
        // stays the event's so that its going finds the record.
        const QStringList fromEvent{r.DateTimeOn,    r.FaultNumber,   r.DisturbanceCounter, r.EnvData,
                                    r.SeqNumber,     r.MVBDevID,      r.TicksOn,            r.LimitValue,
                                    r.EnvNumWords,   r.EnvNumBlocks,  r.RefNumber,          r.Active,
                                    r.EnvDataOldest, r.EnvDataTrigger, r.DateTimeOff,       r.TicksOff};
        QCOMPARE(fromEvent, (QStringList{"01/02/2023 10:00:00", fault, "3", "1,2", "7", "20", "258", "1", "2", "1",
                                         "42", "1", "0", "0", QString(19, ' '), QString(5, ' ')}));

        const bool found = answer == faultcatalogue::Result::Found;
        QCOMPARE(catalogueTexts(r), found ? catalogueTexts(knownEntry()) : QStringList(13, QString()));
        QCOMPARE(r.ProcessorName, found ? knownEntry().ProcessorName : processor);
        // The processor text a going looks the record up by is the stored one.
        QCOMPARE(ddsrecord::storedProcessorName(e, lookup), r.ProcessorName);
    }

    void powerOffRecordIsFault117AtThePowerOffTime()
    {
        const ddsrecord::CatalogueLookup lookup = catalogue(Catalogue::Written);
        DDS_File_Entry e = capturedEvent("FLG1", "91");
        const DDS_All_Variable r = ddsrecord::recordOf(ddsrecord::powerOffEvent(e, "31/01/2023 22:00:00"), lookup, 9);
        QCOMPARE(r.FaultNumber, QString("117"));
        QCOMPARE(r.DateTimeOn, QString("31/01/2023 22:00:00"));
        QCOMPARE(r.SUB, testcatalogue::entry("FLG1", 117).SUB); // looked up as fault 117
        QCOMPARE(r.SeqNumber, e.SeqNumber);
        QCOMPARE(r.DisturbanceCounter, e.DisturbanceCounter);
        QCOMPARE(r.RefNumber, QString("9"));
    }

    // A record goes to the file, and comes back to the list the same way
    // from the ring and from a load, every column; its going reaches the
    // list with texts that find that row. Catalogue texts may hold the
    // grid's separator, line breaks and characters the file cannot hold.
    void recordFileAndRowsAgree_data()
    {
        QTest::addColumn<QString>("name");    // the catalogue's processor name
        QTest::addColumn<QString>("message"); // its R_TEXT
        QTest::addColumn<QString>("fault");
        QTest::newRow("plain") << "Main control 1" << "Lifesign missing" << "5";
        QTest::newRow("separator and line breaks") << "Main^control\n1" << "Life^sign\nmissing" << "5";
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("Steuerger\u00e4t \u03a91") << QString::fromUtf8("Fehler \u2013 \U0001F525")
                                        << "5";
        QTest::newRow("long fault number") << "Main control 1" << "Lifesign missing" << "123456";
        QTest::newRow("unknown fault") << "" << "" << "6";
    }
    void recordFileAndRowsAgree()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, fault);
        FaultCatalogueEntry c = knownEntry();
        c.STNR = "5";
        c.ProcessorName = name;
        c.R_TEXT = message;
        c.SYMPTOME = "Symptom\n" + message;
        QVERIFY(testcatalogue::write(DDS_Catalogue_B_Dir(), {c}));
        const ddsrecord::CatalogueLookup lookup = ddsrecord::catalogueFile(DDS_Catalogue_B_Dir());
        const bool known = fault == "5";

        DDS_File_Entry e = capturedEvent("FLG1", fault);
        fx.write(DDS_File_Path(1), {});
        fx.write(DDS_File_Path(2), {});
        file_thread::DDS_Data_Write(ddsrecord::recordOf(e, lookup, 1));

        DiagnosisRow expected;
        expected.timeOn = e.DateTimeOn;
        expected.timeOff = "---";
        expected.fault = fault.rightJustified(4, '0');
        if (known) {
            expected.proc = c.PROC;
            expected.sub = c.SUB;
            expected.faultText = expected.fault + ": " + stored(c.R_TEXT);
            expected.signalName = c.SIGNALNAME;
            expected.symptom = stored(c.SYMPTOME);
            expected.cause = c.URSACHEN;
            expected.advice = c.BEMERKUNG;
            expected.processorName = stored(c.ProcessorName);
        } else {
            expected.faultText = expected.fault + ": ";
            expected.processorName = "FLG1";
        }
        expected.disturbance = e.DisturbanceCounter;

        DDS_Table_Update live;
        QVERIFY(dds_table_update.pop(live));
        QCOMPARE(live.state, 1);
        QCOMPARE(textsOf(live.row), textsOf(expected));
        QList<DiagnosisRow> loaded;
        ddsstore::readAllRows([&](const DiagnosisRow &row) {
            loaded.append(row);
            return true;
        });
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(textsOf(loaded[0]), textsOf(expected));

        // The fault goes: the record is patched, and the gone row carries
        // the texts of the row it belongs to.
        DDS_File_Entry going = e;
        going.State = 0;
        going.DateTimeOn = "01/02/2023 10:05:00";
        going.TicksOn = "300";
        file_thread::DDS_Data_Update(ddsrecord::goingOf(going, ddsrecord::storedProcessorName(going, lookup)));
        DDS_Table_Update gone;
        QVERIFY(dds_table_update.pop(gone));
        QCOMPARE(gone.state, 2);
        QCOMPARE(gone.row.timeOff, QString("01/02/2023 10:05:00"));
        QCOMPARE(gone.row.processorName, expected.processorName);
        QCOMPARE(gone.row.disturbance, expected.disturbance);
        QCOMPARE(gone.row.fault, expected.fault);
        expected.timeOff = "01/02/2023 10:05:00";
        QCOMPARE(textsOf(ddsstore::rowOf(ddsstore::readAll().value(0))), textsOf(expected));
    }
};

QTEST_GUILESS_MAIN(DdsEventRecordTest)
#include "test_dds_event_record.moc"
