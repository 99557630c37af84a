// The built-in fault catalogue: code and subsystem texts from the key, the
// entries with their own texts, unknown keys that change nothing, and the
// sample diagnostic record.

#include "screens/diagnosis/fault.h"

#include "recorder/dds_record.h"

#include <QtTest>

class TestFaultClass : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a catalogue key with its texts; for 21203 the digits split as 2, 12 and 03,
    // giving the code F1203P2 with the leading digit as the P suffix and the middle pair as the
    // subsystem number.
    void lookups_data()
    {
        QTest::addColumn<uint>("key");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("subsystem");
        QTest::addColumn<QString>("h1");
        QTest::newRow("10101") << 10101u << "F0101P1" << "SS01:Main Power" << "VCB STUCK IN ON POSTION";
        QTest::newRow("10110") << 10110u << "F0110P1" << "SS01:Main Power" << "TOO MANY SUB-SYSTEMS ARE ISOLATED";
        QTest::newRow("11702") << 11702u << "F1702P1" << "SS17 : Processor FLG1" << "SOFTWARE MISMATCH KRV-5/KRM-9";
        QTest::newRow("21203") << 21203u << "F1203P2" << "SS12:Auxiliaries HB2" << "OVERLOAD ON OCB 2";
        QTest::newRow("21801") << 21801u << "F1801P2" << "SS18 : Processor FLG2" << "PROCESSOR FLG2 FAULT 1";
    }

    void lookups()
    {
        QFETCH(uint, key);
        QFETCH(QString, code);
        QFETCH(QString, subsystem);
        QFETCH(QString, h1);
        // Get_Fault returns nothing here; its result is read back from the shared fault_* globals,
        // so each lookup overwrites the previous one.
        fault_fun->Get_Fault(key);
        QCOMPARE(fault_left, code);
        QCOMPARE(fault_right, subsystem);
        QCOMPARE(fault_h1, h1);
        QVERIFY(!fault_details.isEmpty());
    }

    void catalogueShape()
    {
        int count = 0;
        // keys() hands back the catalogue's key array and writes its length into count.
        const unsigned int *keys = fault::keys(&count);
        QCOMPARE(count, 102);
        int first = 0;
        for (int i = 0; i < count; ++i) {
            // For 10503, 10503 / 100 = 105 and 105 % 100 = 5, so the middle pair is the subsystem.
            QVERIFY(keys[i] / 100 % 100 != 5); // no subsystem 5
            // 63 of the 102 keys start with 1; the other 39 start with something else.
            first += keys[i] / 10000 == 1;
            // A strict rise between neighbours also rules out duplicate keys.
            if (i)
                QVERIFY(keys[i - 1] < keys[i]);
        }
        QCOMPARE(first, 63);
        fault_fun->Get_Fault(11702);
        QCOMPARE(fault_details, QString(" Inform TLC and record in the log book, Ask for relief loco immediately."));
        fault_fun->Get_Fault(10104);
        QCOMPARE(fault_h3, QString("CLOSE VCB WHEN VOLTAGE IS OK"));
    }

    void unknownKeysChangeNothing()
    {
        // A known entry is loaded first so that any write by a later unknown key would show up.
        fault_fun->Get_Fault(10105);
        const QStringList before{fault_left, fault_right, fault_h1, fault_h2, fault_h3, fault_details};
        // None of these keys is in the catalogue: subsystem 5, zero, fault number 00 and leading
        // digit 3.
        for (unsigned int key : {10500u, 0u, 10100u, 30101u})
            fault_fun->Get_Fault(key);
        QCOMPARE((QStringList{fault_left, fault_right, fault_h1, fault_h2, fault_h3, fault_details}), before);
        QCOMPARE(fault_left, QString("F0105P1"));
    }

    void sampleRecord()
    {
        DDS_All_Variable record;
        record.ProcessorName = "KEEP";
        record.SUB = "old";
        record.MVBDev = "old";
        // This pair is not the sample, yet it still empties SUB and MVBDev while leaving
        // ProcessorName alone.
        fault_fun->Get_DDS("2", "FLG1", record);
        QCOMPARE(record.SUB, QString());
        QCOMPARE(record.MVBDev, QString()); // the second PROC field is emptied too
        QCOMPARE(record.ProcessorName, QString("KEEP"));
        fault_fun->Get_DDS("1", "FLG2", record);
        QCOMPARE(record.PROC, QString());
        fault_fun->Get_DDS("x", "FLG1", record);
        QCOMPARE(record.PROC, QString());
        // Only "1" with "FLG1" fills the record; the "FLG2" and "x" calls above leave PROC empty.
        fault_fun->Get_DDS("1", "FLG1", record);
        QCOMPARE(record.PROC, QString("ACI1"));
        QCOMPARE(record.MVBDev, QString("ACI1"));
        QCOMPARE(record.ProcessorName, QString("BUR1"));
        QCOMPARE(record.SIGNALNAME, QString("05--_0503-MMVBDisturb"));
        QCOMPARE(record.FaultMessage, QString("Lifesign from ICP missing"));
        QCOMPARE(record.SYMPTOME, QString("The lifesign from ICP-master is missing."));
        QCOMPARE(record.URSACHEN, QString());
    }
};

QTEST_GUILESS_MAIN(TestFaultClass)
#include "test_fault_class.moc"
