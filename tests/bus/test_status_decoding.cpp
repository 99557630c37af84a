// The vehicle status section against an in-memory port source: every rule
// with the edges where a decoder typically goes wrong (a stale source, the
// fallback to the second source, signed efforts, thresholds, the two
// locomotive number layouts, the order of the isolation codes, reversed
// bogie 2 numbering, version texts).

#include "bus/status_decoding.h"
#include "support/memory_port_source.h"

#include <QtTest>

namespace {

// Runs status::decodeVehicleStatus over a MemoryPortSource whose port words and freshness each
// test sets, then checks the texts, codes and parameter bits written into the ProcessImage.
// Vehicle bundles one bus thread's inputs: ports, bank, image, working values, VCU freshness and
// StatusInputs. decode() builds a new StatusContext from them on every call, so anything carried
// from one cycle to the next lives in those members. A port never given a value is stale, and
// put() makes a port fresh. Many tests decode twice, fresh and then stale, to show which values
// are kept and which turn into this four-mark stale text.
const QString kStale = QStringLiteral("????");

// One bus thread's worth of state, decoded with a local image.
struct Vehicle {
    MemoryPortSource ports;
    PortBank bank;
    ProcessImage img;
    BusWorkingValues work;
    VcuFreshness vcu;
    // By field use these are dduSelect, reverseWheel and fileLocoNo: cab role 3, which counts as
    // DDU1; bogie 2 not reversed; and 30001, not above 70000, so the 16-bit number layout applies.
    StatusInputs in{3, false, 30001};

    // Sets one word of a port and makes the port fresh.
    void put(quint16 port, int word, quint16 value)
    {
        ports.setWord(port, word, value);
        // Freshness 0 means fresh, so one put() is enough to make a port usable for the next
        // decode.
        ports.setFreshness(port, 0);
    }
    void setBit(quint16 port, int word, int bit)
    {
        quint16 w[kMaxPortWords] = {};
        ports.readSink(port, 4, w);
        put(port, word, quint16(w[word] | (1u << bit)));
    }
    void fresh(quint16 port) { ports.setFreshness(port, 0); }
    void stale(quint16 port) { ports.stale(port); }
    void decode()
    {
        StatusContext c{ports, bank, img, work, vcu, in, {}};
        status::decodeVehicleStatus(c);
    }
    // Reads one bit of the Loco_parameter record, addressed by word and bit.
    bool lp(int word, int bit) const { return img.Loco_parameter.bit(word, bit); }
};

} // namespace

class TestStatusDecoding : public QObject {
    Q_OBJECT
private slots:
    void allPortsStaleFromStart();
    void readsEveryPortInOrder();
    void icpScaling_data();
    void icpScaling();
    void icpSourceChoice_data();
    void icpSourceChoice();
    void icpGoingStaleKeepsVoltagesButNotTexts();
    void pantograph_data();
    void pantograph();
    void breaker_data();
    void breaker();
    void locoNumberLayouts_data();
    void locoNumberLayouts();
    void screenCommandsFromVcuInUse_data();
    void screenCommandsFromVcuInUse();
    void screenCommandsNeedACabRole();
    void subsystemMergeAndIsolation_data();
    void subsystemMergeAndIsolation();
    void subsystemFallbackSource();
    void brakePipe_data();
    void brakePipe();
    void activeCabAndLamps_data();
    void activeCabAndLamps();
    void directionAndWarningLamp_data();
    void directionAndWarningLamp();
    void reverseWheelNumbersBogie2();
    void nodesAndConverters();
    void versionTexts();
    void lifesignSupervision();
    void masterRequestNeedsFreshPort1500();
    void parameterRecordWordsAndBits();
};

void TestStatusDecoding::allPortsStaleFromStart()
{
    Vehicle v;
    // Nothing has been put, so every port read in this decode is stale.
    v.decode();
    const ProcessImage &i = v.img;
    for (const QString *text :
         {&i.MVB_ICP1_Node_String, &i.MVB_ICP2_Node_String, &i.MVB_VIU1_SLG1_Node_String,
          &i.MVB_VIU2_SLG2_Node_String, &i.MVB_ALG1_Node_String, &i.MVB_ALG2_Node_String,
          &i.MVB_Master_Node_ICP_String, &i.MVB_Float_Speed_String, &i.MVB_te_be_b1_String,
          &i.MVB_te_be_b2_String, &i.MVB_te_be_Demand_String, &i.MVB_UPRIM_String,
          &i.MVB_UBattery_String, &i.MVB_Motor1_Temp_String, &i.MVB_Motor6_Temp_String,
          &i.MVB_Soft_Ver_ICP1_String, &i.MVB_Soft_Ver_ICP2_String, &i.MVB_Soft_Ver_SLG1_VIU1_String,
          &i.MVB_Soft_Ver_SLG2_VIU2_String, &i.MVB_Soft_Ver_BUR1_ACI1_String,
          &i.MVB_Soft_Ver_BUR2_ACI2_String, &i.MVB_Soft_Ver_BUR3_ACI3_String,
          &i.MVB_Soft_Ver_Gateway_String, &i.MVB_Loco1_NO_String, &i.MVB_Loco2_NO_String,
          &i.MVB_Inching_Set_Speed_String, &i.MVB_BP_Demand_String, &i.MVB_VACT_String})
        QCOMPARE(*text, kStale);
    // The speed text uses three marks, not the four of kStale; the number falls back to 0.
    QCOMPARE(i.MVB_Speed_String, QStringLiteral("???"));
    QCOMPARE(i.MVB_Speed, 0);
    for (int k = 0; k < 20; ++k) {
        QCOMPARE(i.MVB_LOCO1_SUB_System[k], 10);
        QCOMPARE(i.MVB_LOCO2_SUB_System[k], 10);
    }
    QCOMPARE(i.MVB_Loco1_ISO_Status, 10);
    QCOMPARE(i.MVB_Loco2_ISO_Status, 10);
    QCOMPARE(i.MVB_Loco1_ISO_Status_String, QStringLiteral("??"));
    QCOMPARE(i.MVB_Loco2_ISO_Status_String, QStringLiteral("??"));
    // Two-state indications use 2 for "no data".
    for (int code : {i.MVB_Panto, i.MVB_VCB, i.MVB_LSDJ, i.MVB_MR, i.MVB_Loco_Break, i.MVB_Auto_Break,
                     i.MVB_Loco_Simulation_Status, i.MVB_Inching_mod_Active, i.MVB_BPPB, i.MVB_BPCS,
                     i.MVB_LSP, i.MVB_BPFA, i.MVB_LSFI, i.MVB_LSVW})
        QCOMPARE(code, 2);
    // Cab code 3 means no active cab.
    QCOMPARE(i.MVB_Loco1_Cab_Active, 3);
    QCOMPARE(i.MVB_Direction, 0);
    for (int command : {i.MVB_SET_SCREEN, i.MVB_CLEAR_SCREEN, i.MVB_FAULT_SCREEN, i.MVB_INFO1,
                        i.MVB_INFO2, i.MVB_INFO3, i.MVB_INFO4, i.MVB_INFO5, i.MVB_INFO6, i.MVB_INFO_CLEAR})
        QCOMPARE(command, 0);
    // Converter entries: 2 in the used ones, 0 in every third.
    for (int k = 0; k < 18; ++k)
        QCOMPARE(i.MVB_Motor_Converter_Status[k], k % 3 == 2 ? 0 : 2);
    QCOMPARE(i.MVB_LOCO2_Show, 0);
    QVERIFY(i.MVB_Fault_Loco_No_String.isEmpty()); // keeps its (empty) start value
    QVERIFY(i.MVB_Loco3_NO_String.isEmpty());
}

void TestStatusDecoding::readsEveryPortInOrder()
{
    // 46 ports, four of them read twice: 50 reads in all.
    struct Recording : MemoryPortSource {
        QVector<quint16> order;
        // Every read goes through readSink, so overriding it logs each port in the order
        // decodeVehicleStatus asks for it.
        quint16 readSink(quint16 port, quint16 f, quint16 *w) override
        {
            order.append(port);
            return MemoryPortSource::readSink(port, f, w);
        }
    } ports;
    PortBank bank;
    ProcessImage img;
    BusWorkingValues work;
    VcuFreshness vcu;
    StatusContext c{ports, bank, img, work, vcu, {3, false, 0}, {}};
    status::decodeVehicleStatus(c);
    // Ports 105 and 205 are read twice in a row. Ports 1170 and 1160 are read early and again
    // later in the opposite order. Adding, dropping or moving a read fails this comparison.
    const QVector<quint16> expected = {
        1500, 1000, 1020, 1170, 1160, 1080, 1090, 3501, 3601, 1520, 104, 204, 105, 205, 105, 205,
        1035, 1535, 107, 207, 2010, 2110, 2210, 19, 1070, 1570, 1310, 1810, 1311, 1811, 1312, 1812,
        1540, 1040, 1510, 1010, 1160, 1170, 1580, 2080, 1660, 2160, 1605, 1105, 1215, 1715,
        1590, 2090, 1670, 2170};
    QCOMPARE(ports.order, expected);
}

void TestStatusDecoding::icpScaling_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<quint16>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    // Speed, word 14: 4096 counts are 100 km/h.
    QTest::newRow("speed 100") << 14 << quint16(4096) << "100" << 100;
    QTest::newRow("speed truncated") << 14 << quint16(4095) << "99" << 99;
    // Effort, word 9: signed, x 100 / 4096 rounding toward zero.
    QTest::newRow("effort -1 count is 0") << 9 << quint16(0xFFFF) << "0.00" << 0;
    // 0x8000 is -32768, and -32768 * 100 / 4096 = -800 exactly. 0x7FFF is 32767, giving 799.98,
    // which truncates to 799.
    QTest::newRow("effort most negative") << 9 << quint16(0x8000) << "-800.00" << -800;
    QTest::newRow("effort most positive") << 9 << quint16(0x7FFF) << "799.00" << 799;
    // -40 * 100 / 4096 = -0.98 becomes 0, while -41 gives -1.0009 and becomes -1, so rounding is
    // toward zero and not downward.
    QTest::newRow("effort -40 counts rounds toward zero") << 9 << quint16(0xFFD8) << "0.00" << 0;
    QTest::newRow("effort -41 counts") << 9 << quint16(0xFFD7) << "-1.00" << -1;
    // Primary voltage, word 13: x 10 / 4096; battery, word 10: x 100 / 4096.
    QTest::newRow("catenary 25 kV") << 13 << quint16(10240) << "25.0" << 25;
    QTest::newRow("battery 110 V") << 10 << quint16(4506) << "110.0" << 110;
}

void TestStatusDecoding::icpScaling()
{
    QFETCH(int, word);
    QFETCH(quint16, value);
    QFETCH(QString, text);
    QFETCH(int, number);
    Vehicle v;
    v.put(1020, word, value);
    v.decode();
    switch (word) {
    case 14:
        QCOMPARE(v.img.MVB_Speed_String, text);
        QCOMPARE(v.img.MVB_Speed, number);
        QCOMPARE(v.img.MVB_VACT_String, text); // message 99's summary
        // The float speed text is not truncated: it is the exact value with one decimal.
        QCOMPARE(v.img.MVB_Float_Speed_String, QString::number(value * 100.0 / 4096, 'f', 1));
        break;
    case 9:
        QCOMPARE(v.img.MVB_te_be_b1_String, text);
        // The demand text equals bogie 1's effort text.
        QCOMPARE(v.img.MVB_te_be_Demand_String, text);
        QCOMPARE(v.img.MVB_te_be_b1, number);
        break;
    case 13:
        QCOMPARE(v.img.MVB_UPRIM_String, text);
        QCOMPARE(int(v.img.MVB_UPRIM), number);
        break;
    case 10:
        QCOMPARE(v.img.MVB_UBattery_String, text);
        QCOMPARE(int(v.img.MVB_UBattery), number);
        break;
    }
}

void TestStatusDecoding::icpSourceChoice_data()
{
    QTest::addColumn<bool>("icp1");
    QTest::addColumn<bool>("icp2");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("icp1Node");
    QTest::addColumn<QString>("master");
    QTest::newRow("both fresh: ICP1") << true << true << "50" << "1" << "11";
    QTest::newRow("ICP1 stale: ICP2") << false << true << "80" << "????" << "22";
    QTest::newRow("ICP2 stale: ICP1") << true << false << "50" << "1" << "11";
    QTest::newRow("both stale") << false << false << "???" << "????" << "????";
}

void TestStatusDecoding::icpSourceChoice()
{
    QFETCH(bool, icp1);
    QFETCH(bool, icp2);
    Vehicle v;
    // Port 1020 says 50 km/h, port 1520 80 km/h; also the effort of the
    // second bogie (word 11) and the master node (word 15).
    v.put(1020, 0, 1);
    // 2048 counts are 50 km/h and 3277 are 80.004, shown as 80. Word 0 holds the node number each
    // ICP reports.
    v.put(1020, 14, 2048);
    // quint16(-4096) is the signed -4096, so bogie 2 effort is -100.00 from ICP1 and +100.00 from
    // ICP2.
    v.put(1020, 11, quint16(-4096));
    v.put(1020, 15, 11);
    v.put(1520, 0, 2);
    v.put(1520, 14, 3277);
    v.put(1520, 11, 4096);
    v.put(1520, 15, 22);
    if (!icp1)
        v.stale(1020);
    if (!icp2)
        v.stale(1520);
    v.decode();
    // ICP1 is used whenever port 1020 is fresh; ICP2 is used only when 1020 is stale.
    QTEST(QString(v.img.MVB_Speed_String), "speed");
    // The summary text follows the speed text, but with both sources stale it shows four marks
    // while the speed text shows three.
    QCOMPARE(v.img.MVB_VACT_String, icp1 || icp2 ? v.img.MVB_Speed_String : kStale);
    QTEST(QString(v.img.MVB_ICP1_Node_String), "icp1Node");
    QTEST(QString(v.img.MVB_Master_Node_ICP_String), "master");
    // Each ICP's own node text depends only on its own port, not on which ICP is chosen.
    QCOMPARE(v.img.MVB_ICP2_Node_String, icp2 ? QStringLiteral("2") : kStale);
    const QString b2 = icp1 ? "-100.00" : icp2 ? "100.00" : "????";
    QCOMPARE(v.img.MVB_te_be_b2_String, b2);
    QCOMPARE(v.img.MVB_te_be_b2, icp1 ? -100 : icp2 ? 100 : 0);
}

void TestStatusDecoding::icpGoingStaleKeepsVoltagesButNotTexts()
{
    Vehicle v;
    v.put(1020, 13, 10240);
    v.put(1020, 10, 4506);
    v.decode();
    QCOMPARE(v.img.MVB_UPRIM, 25.0);
    v.stale(1020);
    v.decode();
    QCOMPARE(v.img.MVB_UPRIM_String, kStale);
    QCOMPARE(v.img.MVB_UBattery_String, kStale);
    // The numeric voltages keep the last decoded value, 25 kV and the exact 4506 * 100 / 4096,
    // while their texts turn stale.
    QCOMPARE(v.img.MVB_UPRIM, 25.0);
    QCOMPARE(v.img.MVB_UBattery, 4506 * 100.0 / 4096);
    // Both ICPs back: the second source's voltage replaces the kept one.
    v.put(1520, 13, 8192);
    v.decode();
    // ICP2's 8192 counts give 8192 * 10 / 4096 = 20 kV.
    QCOMPARE(v.img.MVB_UPRIM, 20.0);
}

void TestStatusDecoding::pantograph_data()
{
    QTest::addColumn<int>("p1170"); // -1 stale, else bit 1 of word 7
    QTest::addColumn<int>("p1160"); // -1 stale, else bit 0 of word 7
    QTest::addColumn<int>("expected");
    QTest::newRow("both down") << 0 << 0 << 0;
    QTest::newRow("pantograph 2 up") << 1 << 0 << 1;
    QTest::newRow("pantograph 1 up") << 0 << 1 << 1;
    QTest::newRow("1160 stale, 1170 up") << 1 << -1 << 1;
    QTest::newRow("1160 stale, 1170 down: last pantograph 1 kept") << 0 << -1 << 1;
    QTest::newRow("1170 stale: its last bit kept") << -1 << 0 << 1;
    QTest::newRow("both stale") << -1 << -1 << 2;
}

void TestStatusDecoding::pantograph()
{
    QFETCH(int, p1170);
    QFETCH(int, p1160);
    Vehicle v;
    // A first cycle with both pantographs up, so that kept bits show.
    v.put(1170, 7, 0x0002);
    v.put(1160, 7, 0x0001);
    v.decode();
    // MVB_Panto is 1 when either pantograph bit is set and 0 when both are clear. A stale port
    // contributes its last bit, and only two stale ports give 2.
    QCOMPARE(v.img.MVB_Panto, 1);
    if (p1170 < 0)
        v.stale(1170);
    else
        v.put(1170, 7, quint16(p1170 << 1));
    if (p1160 < 0)
        v.stale(1160);
    else
        v.put(1160, 7, quint16(p1160));
    v.decode();
    QTEST(v.img.MVB_Panto, "expected");
}

void TestStatusDecoding::breaker_data()
{
    QTest::addColumn<int>("vcb1"); // port 1080 w7 b4, -1 stale
    QTest::addColumn<int>("vcb2"); // port 1090 w7 b2, -1 stale
    QTest::addColumn<int>("vcb");
    QTest::addColumn<int>("lsdj");
    // VCB is 1 or 0 when every fresh source agrees, and 2 on disagreement or with no fresh source.
    // LSDJ is its inverse, with 2 in the same cases.
    QTest::newRow("both closed") << 1 << 1 << 1 << 0;
    QTest::newRow("both open") << 0 << 0 << 0 << 1;
    QTest::newRow("sources disagree") << 1 << 0 << 2 << 2;
    QTest::newRow("only 1080") << 1 << -1 << 1 << 0;
    QTest::newRow("only 1090") << -1 << 0 << 0 << 1;
    QTest::newRow("neither") << -1 << -1 << 2 << 2;
}

void TestStatusDecoding::breaker()
{
    QFETCH(int, vcb1);
    QFETCH(int, vcb2);
    QFETCH(int, vcb);
    Vehicle v;
    if (vcb1 >= 0)
        v.put(1080, 7, quint16(vcb1 << 4));
    if (vcb2 >= 0)
        v.put(1090, 7, quint16(vcb2 << 2));
    v.decode();
    QCOMPARE(v.img.MVB_VCB, vcb);
    QTEST(v.img.MVB_LSDJ, "lsdj");
    // Parameter word 16 bit 9 is set only when the breaker reads closed, code 1.
    QCOMPARE(v.lp(16, 9), vcb == 1);
}

void TestStatusDecoding::locoNumberLayouts_data()
{
    QTest::addColumn<int>("fileLocoNo");
    QTest::addColumn<QString>("member1");
    QTest::addColumn<QString>("member2");
    QTest::addColumn<QString>("member3");
    QTest::addColumn<QString>("faultLoco");
    QTest::addColumn<QString>("inching");
    // 16-bit layout: w7 fault loco, w8/w9/w11 members, w10 inching speed.
    QTest::newRow("70000 is still 16-bit") << 70000 << "00007" << "01234" << "99" << "00005" << "50.0";
    // 32-bit layout: w10:w9 fault loco and member 1, w12:w11 member 2, w13
    // inching speed; member 3 keeps its value (the text of the first cycle).
    QTest::newRow("70001 is 32-bit") << 70001 << "123456" << "70002" << "3" << "123456" << "25.0";
}

void TestStatusDecoding::locoNumberLayouts()
{
    QFETCH(int, fileLocoNo);
    Vehicle v;
    // A first cycle in the 16-bit layout with member 3 = 3.
    v.put(3501, 11, 3);
    v.decode();
    QCOMPARE(v.img.MVB_Loco3_NO_String, QStringLiteral("3"));

    v.in.fileLocoNo = fileLocoNo;
    const quint16 words[16] = {0, 0, 0, 0, 0, 0, 0, 5, 7, 1234, 2048, 99, 0, 0, 0, 0};
    for (int k = 0; k < 16; ++k)
        v.put(3501, k, words[k]);
    if (fileLocoNo > 70000) {
        // 123456 = 1 * 65536 + 57920, so word 9 gets 57920 (low half) and word 10 gets 1. 70002
        // likewise splits into 4466 and 1 in words 11 and 12.
        v.put(3501, 9, quint16(123456 & 0xFFFF));
        v.put(3501, 10, quint16(123456 >> 16));
        v.put(3501, 11, quint16(70002 & 0xFFFF));
        v.put(3501, 12, quint16(70002 >> 16));
        v.put(3501, 13, 1024);
    }
    v.decode();
    QTEST(QString(v.img.MVB_Loco1_NO_String), "member1");
    QTEST(QString(v.img.MVB_Loco2_NO_String), "member2");
    QTEST(QString(v.img.MVB_Loco3_NO_String), "member3");
    QTEST(QString(v.img.MVB_Fault_Loco_No_String), "faultLoco");
    QTEST(QString(v.img.MVB_Inching_Set_Speed_String), "inching");
    // Parameter word 0 takes the low 16 bits of the first member: 7 in the 16-bit layout, 123456 &
    // 0xFFFF = 57920 in the 32-bit one.
    QCOMPARE(v.img.Loco_parameter.word[0], quint16(fileLocoNo > 70000 ? (123456 & 0xFFFF) : 7));
}

void TestStatusDecoding::screenCommandsFromVcuInUse_data()
{
    QTest::addColumn<bool>("vcu1");
    QTest::addColumn<bool>("vcu2");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("info3");
    QTest::addColumn<QString>("loco1");
    // With both VCU ports fresh, port 3501 supplies the commands.
    QTest::newRow("both fresh: 3501") << true << true << 20101 << 1 << "00011";
    QTest::newRow("3501 stale: 3601") << false << true << 8 << 0 << "00012";
    QTest::newRow("both stale") << false << false << 0 << 0 << "????";
}

void TestStatusDecoding::screenCommandsFromVcuInUse()
{
    QFETCH(bool, vcu1);
    QFETCH(bool, vcu2);
    Vehicle v;
    // VCU1 asks for message 20101 with information message 3 and inching on.
    v.put(3501, 0, (1 << 6) | (1 << 4));
    v.put(3501, 1, (1 << 10) | (1 << 15));
    v.put(3501, 2, 20101);
    // Word 8 is the first locomotive number, shown zero-padded to five digits: 11 gives "00011".
    v.put(3501, 8, 11);
    // VCU2 asks for page 8 and clears.
    v.put(3601, 0, (1 << 6) | (1 << 7));
    v.put(3601, 2, 8);
    v.put(3601, 8, 12);
    if (!vcu1)
        v.stale(3501);
    if (!vcu2)
        v.stale(3601);
    v.decode();
    QTEST(v.img.MVB_FAULT_SCREEN, "fault");
    QTEST(v.img.MVB_INFO3, "info3");
    QTEST(QString(v.img.MVB_Loco1_NO_String), "loco1");
    QCOMPARE(v.img.MVB_SET_SCREEN, vcu1 || vcu2 ? 1 : 0);
    // The clear bit (word 0 bit 7) is set only in port 3601, so the clear command appears only
    // when 3601 is the source.
    QCOMPARE(v.img.MVB_CLEAR_SCREEN, !vcu1 && vcu2 ? 1 : 0);
    QCOMPARE(v.img.MVB_INFO_CLEAR, vcu1 ? 1 : 0);
    // Inching reads 1 from VCU1, 0 from VCU2 whose bit is clear, and 2 when no VCU port is fresh.
    QCOMPARE(v.img.MVB_Inching_mod_Active, vcu1 ? 1 : vcu2 ? 0 : 2);
}

void TestStatusDecoding::screenCommandsNeedACabRole()
{
    Vehicle v;
    // 5 is neither the DDU1 nor the DDU2 role. Screen commands, the number text and inching in the
    // image must stay as preset.
    v.in.dduSelect = 5;
    v.img.MVB_Loco1_NO_String = QStringLiteral("kept");
    v.img.MVB_SET_SCREEN = 7;
    v.img.MVB_Inching_mod_Active = 9;
    v.put(3501, 0, 1 << 6);
    v.put(3501, 8, 11);
    v.decode();
    QCOMPARE(v.img.MVB_Loco1_NO_String, QStringLiteral("kept"));
    QCOMPARE(v.img.MVB_SET_SCREEN, 7);
    QCOMPARE(v.img.MVB_Inching_mod_Active, 9);
    QCOMPARE(v.work.MVB_Loco11_NO, 11); // the port is still decoded
}

void TestStatusDecoding::subsystemMergeAndIsolation_data()
{
    QTest::addColumn<QVector<int>>("entries"); // pairs: entry index, code
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Codes 1 and 2 are faults, and 1 outranks 2. 90 is an isolation, raised to 91 or 92 when a 1
    // or a 2 occurs in any entry. Every other code counts as healthy.
    QTest::newRow("healthy") << QVector<int>{} << 0 << "00";
    QTest::newRow("priority 1") << QVector<int>{3, 1} << 1 << "01";
    QTest::newRow("priority 2") << QVector<int>{19, 2} << 2 << "02";
    QTest::newRow("1 wins over 2") << QVector<int>{3, 2, 4, 1} << 1 << "01";
    QTest::newRow("isolated") << QVector<int>{0, 90} << 90 << "90";
    QTest::newRow("isolated with 1 anywhere") << QVector<int>{0, 90, 18, 1, 5, 2} << 91 << "91";
    QTest::newRow("isolated with 2") << QVector<int>{15, 90, 16, 2} << 92 << "92";
    QTest::newRow("other codes count as none") << QVector<int>{2, 10, 3, 7} << 0 << "00";
}

void TestStatusDecoding::subsystemMergeAndIsolation()
{
    QFETCH(QVector<int>, entries);
    Vehicle v;
    // All three ports are made fresh so that entries never put read 0 instead of the stale 10.
    v.fresh(1310);
    v.fresh(1311);
    v.fresh(1312);
    for (int k = 0; k + 1 < entries.size(); k += 2) {
        const int entry = entries[k];
        // Entries 0-15 come from port 1310, words 0-15. Entries 16-19 come from port 1312.
        if (entry < 16)
            v.put(1310, entry, quint16(entries[k + 1]));
        else
            v.put(1312, entry - 16, quint16(entries[k + 1])); // loco 1: words 0-3
    }
    v.decode();
    QTEST(v.img.MVB_Loco1_ISO_Status, "code");
    QTEST(QString(v.img.MVB_Loco1_ISO_Status_String), "text");
    for (int k = 0; k + 1 < entries.size(); k += 2)
        QCOMPARE(v.img.MVB_LOCO1_SUB_System[entries[k]], entries[k + 1]);
    // Locomotive 2's ports are fresh but all zero, so its merged status is healthy.
    QCOMPARE(v.img.MVB_Loco2_ISO_Status, 0);
}

void TestStatusDecoding::subsystemFallbackSource()
{
    Vehicle v;
    // Locomotive 1: 1310 stale, 1810 fresh with an isolation; locomotive 2:
    // neither 1311 nor 1811, but entry 17 from 1312 holds a 2.
    v.put(1810, 4, 90);
    // Port 1312 words 4-7 hold locomotive 2's entries 16-19, so word 5 is entry 17.
    v.put(1312, 5, 2); // locomotive 2, entry 17
    v.decode();
    QCOMPARE(v.img.MVB_LOCO1_SUB_System[4], 90);
    QCOMPARE(v.img.MVB_Loco1_ISO_Status_String, QStringLiteral("90"));
    for (int k = 0; k < 16; ++k)
        QCOMPARE(v.img.MVB_LOCO2_SUB_System[k], 10);
    QCOMPARE(v.img.MVB_LOCO2_SUB_System[17], 2);
    QCOMPARE(v.img.MVB_Loco2_ISO_Status_String, QStringLiteral("02"));
    // Entries 16-19 fall back to 1812 when 1312 goes stale.
    v.stale(1312);
    v.put(1812, 4, 1);
    v.decode();
    QCOMPARE(v.img.MVB_LOCO2_SUB_System[16], 1);
    // Port 1812 is fresh and its word 5 is 0, so entry 17 becomes 0 instead of keeping the 2.
    QCOMPARE(v.img.MVB_LOCO2_SUB_System[17], 0);
    QCOMPARE(v.img.MVB_Loco2_ISO_Status_String, QStringLiteral("01"));
}

void TestStatusDecoding::brakePipe_data()
{
    QTest::addColumn<int>("master");  // master request in port 1500 w2
    QTest::addColumn<int>("p1540");   // w6, -1 stale
    QTest::addColumn<int>("p1040");   // w6, -1 stale
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("autoBrake");
    QTest::addColumn<double>("demand");
    // 10 / 4096 per count: 1556 counts are 3.798828125 and 1557 are 3.80126953125. The auto brake
    // threshold lies between these two, and the text keeps six significant digits.
    QTest::newRow("3.798828125 applies the brake") << 0 << 2000 << 1556 << "3.79883" << 1 << 3.798828125;
    QTest::newRow("3.80126953125 does not") << 0 << 2000 << 1557 << "3.80127" << 0 << 3.80126953125;
    // With a master request in word 2 of port 1500, port 1540 is the source: 2048 counts give 5.0,
    // shown as "5".
    QTest::newRow("master request picks 1540") << 1 << 2048 << 1556 << "5" << 0 << 5.0;
    // The requested source is stale while the other is fresh: the text turns stale, the auto brake
    // reads 0, and the demand keeps 5.0.
    QTest::newRow("source stale, other fresh: kept") << 1 << -1 << 1556 << "????" << 0 << 5.0;
    // Only with both ports stale does the auto brake read 2; the demand still keeps 5.0.
    QTest::newRow("both stale") << 0 << -1 << -1 << "????" << 2 << 5.0;
}

void TestStatusDecoding::brakePipe()
{
    QFETCH(int, master);
    QFETCH(int, p1540);
    QFETCH(int, p1040);
    Vehicle v;
    // A first cycle with 5.0 (2048 counts) on both ports.
    v.put(1540, 6, 2048);
    v.put(1040, 6, 2048);
    v.decode();
    QCOMPARE(v.img.MVB_BP_Demand, 5.0);
    v.put(1500, 2, quint16(master));
    if (p1540 < 0)
        v.stale(1540);
    else
        v.put(1540, 6, quint16(p1540));
    if (p1040 < 0)
        v.stale(1040);
    else
        v.put(1040, 6, quint16(p1040));
    v.decode();
    QTEST(QString(v.img.MVB_BP_Demand_String), "text");
    QTEST(v.img.MVB_Auto_Break, "autoBrake");
    QTEST(v.img.MVB_BP_Demand, "demand");
}

void TestStatusDecoding::activeCabAndLamps_data()
{
    QTest::addColumn<int>("master");
    QTest::addColumn<bool>("fresh1510");
    QTest::addColumn<bool>("fresh1010");
    QTest::addColumn<bool>("fresh1580");
    QTest::addColumn<int>("cab");
    QTest::addColumn<int>("bppb");
    // Port 1010 reports cab 1 active, port 1510 cab 2; the first cycle of
    // every row sets cab 1 from 1010.
    QTest::newRow("1010 in use: cab 1, lamps of 1580") << 0 << true << true << true << 1 << 1;
    QTest::newRow("cab 1, 1580 stale: lamps of 2080") << 0 << true << true << false << 1 << 0;
    QTest::newRow("master request: 1510 says cab 2") << 1 << true << true << true << 2 << 1;
    // A stale 1510 does not hand the choice back to 1010: the cab from the first cycle stays.
    QTest::newRow("master request, 1510 stale: cab kept") << 1 << false << true << true << 1 << 1;
    // Without a fresh cab port the cab is 3 and the lamp 2, even though 1580 is fresh.
    QTest::newRow("both cab ports stale: no cab") << 0 << false << false << true << 3 << 2;
}

void TestStatusDecoding::activeCabAndLamps()
{
    QFETCH(int, master);
    QFETCH(bool, fresh1510);
    QFETCH(bool, fresh1010);
    QFETCH(bool, fresh1580);
    Vehicle v;
    // Cab 1 is word 3 bit 7 of port 1010; cab 2 is word 4 bit 8 of port 1510.
    v.put(1010, 3, 1 << 7); // cab 1 bit
    v.put(1510, 4, 1 << 8); // cab 2 bit
    v.put(1580, 1, 1 << 7); // cab 1, source 1: BPPB on
    // For cab 1, BPPB comes from word 1 bit 7 of port 1580, with port 2080 used only when 1580 is
    // stale.
    v.put(2080, 1, 0);      // cab 1, source 2: BPPB off
    v.put(1660, 1, 1 << 7); // cab 2, source 1: BPPB on
    v.decode();
    QCOMPARE(v.img.MVB_Loco1_Cab_Active, 1);

    v.put(1500, 2, quint16(master));
    if (!fresh1510)
        v.stale(1510);
    if (!fresh1010)
        v.stale(1010);
    if (!fresh1580)
        v.stale(1580);
    v.decode();
    QTEST(v.img.MVB_Loco1_Cab_Active, "cab");
    QTEST(v.img.MVB_BPPB, "bppb");
}

void TestStatusDecoding::directionAndWarningLamp_data()
{
    QTest::addColumn<quint16>("w1105");
    QTest::addColumn<quint16>("w1715");
    QTest::addColumn<bool>("stale1105");
    QTest::addColumn<bool>("stale1160");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("lsvw");
    QTest::newRow("neutral") << quint16(0) << quint16(0) << false << false << 0 << 0;
    QTest::newRow("forward, cab 1") << quint16(1 << 12) << quint16(0) << false << false << 1 << 0;
    QTest::newRow("reverse, bogie 4 port") << quint16(0) << quint16(1 << 9) << false << false << 2 << 0;
    // When a forward and a reverse bit are both set, direction is 1.
    QTest::newRow("forward wins over reverse") << quint16(1 << 13) << quint16(1 << 8) << false << false << 1 << 0;
    // The warning lamp reads 2 only when both 1105 and 1160 are stale; a fresh 1160 alone gives 0.
    QTest::newRow("1105 and 1160 stale: no warning data") << quint16(0) << quint16(0) << true << true << 0 << 2;
    QTest::newRow("1160 fresh alone decides") << quint16(0) << quint16(0) << true << false << 0 << 0;
}

void TestStatusDecoding::directionAndWarningLamp()
{
    QFETCH(quint16, w1105);
    QFETCH(quint16, w1715);
    QFETCH(bool, stale1105);
    QFETCH(bool, stale1160);
    QFETCH(int, direction);
    Vehicle v;
    v.put(1105, 0, w1105);
    v.put(1715, 0, w1715);
    // Port 1160 is never put, so it is made fresh here; otherwise it would stay stale in every
    // row.
    v.fresh(1160);
    if (stale1105)
        v.stale(1105);
    if (stale1160)
        v.stale(1160);
    v.decode();
    QCOMPARE(v.img.MVB_Direction, direction);
    QTEST(v.img.MVB_LSVW, "lsvw");
    // Parameter word 14 bits 3 and 11 follow the forward bits of 1105 (bit 12) and 1715 (bit 8)
    // only while direction is 1; bit 12 means reverse.
    QCOMPARE(v.lp(14, 3), direction == 1 && (w1105 & (1 << 12)) != 0);
    QCOMPARE(v.lp(14, 11), direction == 1 && (w1715 & (1 << 8)) != 0);
    QCOMPARE(v.lp(14, 12), direction == 2);

    // Any of the four warning bits lights the lamp.
    v.put(1605, 0, 1 << 7);
    v.decode();
    QCOMPARE(v.img.MVB_LSVW, stale1105 && stale1160 ? 2 : 1);
}

void TestStatusDecoding::reverseWheelNumbersBogie2()
{
    for (bool reverse : {false, true}) {
        Vehicle v;
        v.in.reverseWheel = reverse;
        // The axle-three motor status bit in port 205 lands in entry 5 normally and in entry 3
        // when reversed. Bogie 1's bit from port 105 stays in entry 2.
        v.put(205, 12, 1 << 4); // motor status bit of the third axle
        v.put(105, 10, 1 << 4);
        // Temperatures scale 4096 counts to 100.00. With reversal, the 8192-count reading (200.00)
        // moves from motor 6 to motor 4.
        v.put(207, 3, 4096);
        v.put(207, 5, 8192);
        v.put(107, 5, 4096);
        v.decode();
        const auto &m = v.img.traction_motor_status;
        QCOMPARE(m[3], reverse ? 1 : 0);
        QCOMPARE(m[5], reverse ? 0 : 1);
        QCOMPARE(m[2], 1); // bogie 1 never reversed
        QCOMPARE(v.img.MVB_Motor4_Temp_String, reverse ? QStringLiteral("200.00") : QStringLiteral("100.00"));
        QCOMPARE(v.img.MVB_Motor6_Temp_String, reverse ? QStringLiteral("100.00") : QStringLiteral("200.00"));
        QCOMPARE(v.img.MVB_Motor3_Temp_String, QStringLiteral("100.00"));
    }
}

void TestStatusDecoding::nodesAndConverters()
{
    Vehicle v;
    v.put(104, 4, 12);
    // Word 4 gives a decimal node text ("12"); word 3 a hexadecimal one (0x3A gives "3A").
    v.put(104, 3, 0x3A);
    v.put(104, 1, 0b100110); // converter 1 disabled, 2 locked, 3 disabled
    v.put(104, 7, 1 << 10);  // wheel slip lamp
    v.put(105, 10, (1 << 5) | (1 << 2));
    v.decode();
    const auto &c = v.img.MVB_Motor_Converter_Status;
    QCOMPARE(v.img.MVB_VIU1_SLG1_Node_String, QStringLiteral("12"));
    QCOMPARE(v.img.MVB_ALG1_Node_String, QStringLiteral("3A"));
    QCOMPARE((std::array<int, 9>{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]}),
             (std::array<int, 9>{0, 1, 0, 1, 0, 0, 0, 1, 0}));
    // Entries 9-17 come from port 204, which is stale, so they read 2, except every third entry,
    // which stays 0.
    QCOMPARE(c[9], 2); // port 204 stale
    QCOMPARE(c[11], 0);
    QCOMPARE(v.img.MVB_ALG2_Node_String, kStale);
    // Word 7 bit 10 of port 104 sets parameter word 18 bit 0.
    QVERIFY(v.lp(18, 0));
    QCOMPARE(v.img.traction_motor_status[0], 1);
    QCOMPARE(v.img.line_convertor1_status, 1);
    QCOMPARE(v.img.line_convertor3_status, 0);
}

void TestStatusDecoding::versionTexts()
{
    Vehicle v;
    // ICP1 and ACI2 versions split the word into value >> 4 and value & 0xF, padded to two digits:
    // 0x0A05 is 160 and 5, giving "160.05"; 0x123 is 18 and 3.
    v.put(1070, 3, 0x0A05);
    v.put(2110, 6, 0x123);
    // The gateway text splits by byte instead: 0x03 and 0x10 give "3.16".
    v.put(19, 0, 0x0310);
    v.put(19, 3, 0x0200);
    // 0x0010 gives 1 and 0 by the nibble rule, "1.00".
    v.put(107, 11, 0x0010);
    v.decode();
    QCOMPARE(v.img.MVB_Soft_Ver_ICP1_String, QStringLiteral("160.05"));
    QCOMPARE(v.img.MVB_Soft_Ver_BUR2_ACI2_String, QStringLiteral("18.03"));
    QCOMPARE(v.img.MVB_Soft_Ver_Gateway_String, QStringLiteral("3.16"));
    QCOMPARE(v.img.MVB_Soft_Ver_SLG1_VIU1_String, QStringLiteral("1.00"));
    QCOMPARE(v.img.MVB_Soft_Ver_ICP2_String, kStale);
    QCOMPARE(v.img.MVB_LOCO2_Show, 2);
    v.stale(19);
    v.decode();
    // The show flag from port 19 falls back to 0 once that port is stale.
    QCOMPARE(v.img.MVB_LOCO2_Show, 0);
    QCOMPARE(v.img.MVB_Soft_Ver_Gateway_String, kStale);
}

void TestStatusDecoding::lifesignSupervision()
{
    Vehicle v;
    v.put(1500, 1, 7);
    v.decode();
    // 7 differs from the previous value 0, so the lifesign state is 1, meaning changed.
    QCOMPARE(v.img.VCU2_lifesign, 1); // changed from 0
    for (int read = 1; read <= 999; ++read) {
        v.decode();
        // Each further equal read gives 0 until the 1000th in a row, which gives 2, and 2 holds
        // while the value stays equal.
        QCOMPARE(v.img.VCU2_lifesign, 0);
    }
    v.decode(); // the 1000th equal read
    QCOMPARE(v.img.VCU2_lifesign, 2);
    v.decode();
    QCOMPARE(v.img.VCU2_lifesign, 2);
    // A stale port leaves the state and the slot alone.
    v.stale(1500);
    v.decode();
    QCOMPARE(v.img.VCU2_lifesign, 2);
    // A stale read changes neither the state nor the stored value, but clears F1500.
    QVERIFY(!v.vcu.F1500);
    v.put(1500, 1, 8);
    v.decode();
    // 8 differs from the stored 7, so the state returns to 1.
    QCOMPARE(v.img.VCU2_lifesign, 1);
    QVERIFY(v.vcu.F1500);
    // Port 1000 has a slot of its own.
    v.put(1000, 1, 8);
    v.decode();
    QCOMPARE(v.img.VCU1_lifesign, 1);
    // Port 1000 keeps its own value and count. Port 1500 read 8 again, so VCU2 drops to 0.
    QCOMPARE(v.img.VCU2_lifesign, 0);
}

void TestStatusDecoding::masterRequestNeedsFreshPort1500()
{
    Vehicle v;
    v.put(1500, 2, 1);
    v.decode();
    QCOMPARE(v.work.MVB_Master_Request, 1);
    v.stale(1500);
    v.decode();
    // A stale 1500 clears the master request, while the FLG2 master request keeps the last value
    // read.
    QCOMPARE(v.work.MVB_Master_Request, 0);
    QCOMPARE(v.work.MVB_FLG2_Master_Request, 1);
}

void TestStatusDecoding::parameterRecordWordsAndBits()
{
    Vehicle v;
    for (int k = 0; k < 16; ++k)
        v.put(1520, k, quint16(0x100 + k)); // ICP1 stale: ICP2's words
    v.put(1040, 6, 1234);
    v.put(1040, 2, (1 << 5) | (1 << 11));
    v.put(1170, 7, (1 << 0) | (1 << 3));
    v.put(1170, 6, 1 << 15);
    v.put(1010, 1, 1 << 7);
    v.put(2160, 2, 1 << 11);
    v.decode();
    const auto &w = v.img.Loco_parameter.word;
    QCOMPARE((std::array<quint16, 8>{w[3], w[4], w[5], w[7], w[9], w[10], w[11], w[12]}),
             (std::array<quint16, 8>{0x10E, 0x10D, 0x10C, 0x10A, 0x109, 0x101, 0x102, 0x100}));
    // Parameter word 8 carries port 1040 word 6 unscaled.
    QCOMPARE(w[8], quint16(1234));
    QVERIFY(v.lp(16, 10));
    QVERIFY(!v.lp(16, 11));
    QVERIFY(v.lp(16, 14));
    QVERIFY(v.lp(16, 2));
    QVERIFY(v.lp(18, 2));
    QVERIFY(v.lp(16, 12)); // 1170 w6 b15
    QVERIFY(v.lp(16, 15)); // interlock from 1010
    QVERIFY(v.lp(14, 10)); // compressor off in cab 2
    // 2160 going stale keeps its last compressor bit; 1170 stale clears its bits.
    v.stale(2160);
    v.stale(1170);
    v.decode();
    // Port 2160 going stale keeps its last compressor bit, while the bits from a stale 1170 are
    // cleared.
    QVERIFY(v.lp(14, 10));
    QVERIFY(!v.lp(16, 2));
    QVERIFY(!v.lp(18, 2));
    QVERIFY(!v.lp(16, 12));
    // The brake health bit is combined later in the cycle.
    v.put(1080, 4, 1 << 7);
    v.decode();
    // The test calls this separately after decodeVehicleStatus, with the image and working values
    // that decode just filled; word 16 bit 6 is checked only after this call.
    status::combineBrakeHealthBit(v.img, v.work);
    QVERIFY(v.lp(16, 6));
}

QTEST_GUILESS_MAIN(TestStatusDecoding)
#include "test_status_decoding.moc"
