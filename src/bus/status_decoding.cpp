/*
 * Decodes the vehicle's sink ports, read through StatusContext, into working values, the process
 * image and bits of the locomotive parameter record. Each decode step reads a port with its
 * F-code. When the read is fresh it copies words or bits; when stale it stores the stale text,
 * kNoMvbData or 0, and records the freshness in c.flags. Where two ports carry the same value, a
 * merge step takes the fresh one, and the first source wins when both are fresh.
 * decodeVehicleStatus clears the flags and runs the steps in a fixed order, because later steps
 * read flags, the master request and the active cab that earlier steps set.
 */
#include "bus/status_decoding.h"

#include "bus/lifesign.h"
#include "bus/text_forms.h"

namespace status {
namespace {

using Read = PortBank::Read;

// Sink ports and their F-codes.
constexpr quint16 kF1 = 1, kF2 = 2, kF3 = 3, kF4 = 4;

// Positions in the locomotive parameter record.
constexpr int LP14 = Loco_Parameter_Record::kFlagWord1;
constexpr int LP16 = Loco_Parameter_Record::kFlagWord2;
constexpr int LP18 = Loco_Parameter_Record::kFlagWord3;

// Up to this own locomotive number the information ports carry 16-bit
// locomotive numbers; above it, 32-bit ones.
constexpr int kLastSixteenBitLocoNo = 70000;

// Brake pipe demand at or below which the automatic brake counts as applied.
constexpr double kAutoBrakeLimit = 3.8;

// The static is built on the first call and kept, so kStaleText is converted only once, however
// many stale fields are written per cycle.
const QString &stale()
{
    static const QString text = QString::fromLatin1(kStaleText);
    return text;
}

// Truncates toward zero: 12.9 gives 12 and -12.9 gives -12.
int truncated(double value) { return static_cast<int>(value); }

Loco_Parameter_Record &lp(StatusContext &c) { return c.image.Loco_parameter; }

// Any non-zero value sets the bit, so a value of 3 still sets just the one bit.
void setLp(StatusContext &c, int word, int bit, int on) { lp(c).setBit(word, bit, on != 0); }

// Pads to at least five digits, so 427 gives "00427"; a number with more than five digits is kept
// whole.
QString locoNumberText(int number) { return textform::decimal(number).rightJustified(5, QLatin1Char('0')); }

} // namespace

// The word is a fraction of 4096 times k: word 2048 with k 100 gives 50.0. A word above 4096 gives
// more than k.
double scaled(quint16 word, double k) { return static_cast<double>(word) * (1.0 / 4096.0) * k; }

// The word is read as signed 16-bit and scaled in integer arithmetic, which truncates before the
// conversion to double. 0xF800 (-2048) gives -50, and 100 gives 2, since 10000 / 4096 truncates to
// 2.
double signedEffort(quint16 word)
{
    const int value = static_cast<qint16>(word);
    return static_cast<double>(value * 100 / 4096);
}

// ---- 1500, 1000: life signs and master request ----
void decodeLifesignPorts(StatusContext &c)
{
    // Port 1500 comes first because its word 2 is the master request that this function publishes
    // at its end.
    const Read vcu2 = c.read(1500, kF3);
    if (vcu2.fresh()) {
        c.image.VCU2_lifesign = lifesignCheck(c.work, vcu2.w(1), kVcu2LifesignSlot);
        c.work.MVB_FLG2_Master_Request = vcu2.w(2);
        c.vcu.F1500 = true;
    } else {
        c.vcu.F1500 = false;
    }

    const Read vcu1 = c.read(1000, kF3);
    if (vcu1.fresh()) {
        c.image.VCU1_lifesign = lifesignCheck(c.work, vcu1.w(1), kVcu1LifesignSlot);
        c.vcu.F1000 = true;
    } else {
        c.vcu.F1000 = false;
    }

    // The master request counts only while 1500 is fresh. Otherwise it is 0, which sends
    // decodeBrakePipe to port 1040 and decodeCabPorts to port 1010.
    c.work.MVB_Master_Request = c.vcu.F1500 ? c.work.MVB_FLG2_Master_Request : 0;
}

// ---- 1020, 1520: the two ICP nodes, each into its own working values ----
void decodeIcp(StatusContext &c, int icp)
{
    // icp 1 selects port 1020 and the working values ending in 1; any other value selects 1520 and
    // those ending in 2.
    const bool first = icp == 1;
    const Read r = c.read(first ? 1020 : 1520, kF4);
    QString &nodeText = first ? c.image.MVB_ICP1_Node_String : c.image.MVB_ICP2_Node_String;
    bool &flag = first ? c.flags.FICP1 : c.flags.FICP2;
    // On a stale read, the numeric working values keep their last decoded numbers; only the node
    // text and flag change, and mergeIcp then passes this node over.
    if (!r.fresh()) {
        nodeText = stale();
        flag = false;
        return;
    }
    BusWorkingValues &w = c.work;
    // The words used are: 0 node, 9 effort demand, 11 effort actual, 14 speed, 10 battery voltage,
    // 13 primary voltage, 15 master node.
    nodeText = textform::decimal(r.w(0));
    (first ? w.MVB_te_be_Demand1 : w.MVB_te_be_Demand2) = signedEffort(r.w(9));
    (first ? w.MVB_te_be_Actual1 : w.MVB_te_be_Actual2) = signedEffort(r.w(11));
    // Speed is kept both as the scaled float and as its truncated integer: word 1229 gives
    // 30.0048..., stored as 30.
    const double speed = scaled(r.w(14), 100);
    (first ? w.MVB_Float_Speed1 : w.MVB_Float_Speed2) = speed;
    (first ? w.MVB_speed1 : w.MVB_speed2) = truncated(speed);
    (first ? w.MVB_UBattery1 : w.MVB_UBattery2) = scaled(r.w(10), 100);
    (first ? w.MVB_UPRIM1 : w.MVB_UPRIM2) = scaled(r.w(13), 10);
    (first ? w.MVB_Master_Node_ICP1 : w.MVB_Master_Node_ICP2) = r.w(15);
    flag = true;
}

// ---- 1170, 1160, 1080, 1090 (first reads): pantograph and breaker ----
void decodePantographAndBreaker(StatusContext &c)
{
    BusWorkingValues &w = c.work;
    ProcessImage &img = c.image;

    const Read p1170 = c.read(1170, kF4);
    c.flags.F1170 = p1170.fresh();
    if (p1170.fresh())
        w.MVB_Panto2 = p1170.bit(7, 1);

    const Read p1160 = c.read(1160, kF4);
    if (p1160.fresh()) {
        w.MVB_Panto1 = p1160.bit(7, 0);
        // With 1160 fresh, pantograph 1's bit is ORed with pantograph 2's value, which is current
        // if 1170 was fresh and otherwise left over from an earlier cycle.
        img.MVB_Panto = w.MVB_Panto1 | w.MVB_Panto2;
    } else {
        // With 1160 stale but 1170 fresh, the last decoded MVB_Panto1 still takes part. Only with
        // both ports stale is the result kNoMvbData.
        img.MVB_Panto = c.flags.F1170 ? (w.MVB_Panto1 | w.MVB_Panto2) : kNoMvbData;
    }

    const Read p1080 = c.read(1080, kF4);
    c.flags.F1080 = p1080.fresh();
    if (p1080.fresh()) {
        w.MVB_VCB1 = p1080.bit(7, 4);
        w.brkelehlth_temp1 = p1080.bit(4, 7);
    } else {
        // MVB_VCB1 keeps its last value here, but the brake health part is zeroed, so
        // combineBrakeHealthBit sees no bit from a stale 1080.
        w.brkelehlth_temp1 = 0;
    }

    const Read p1090 = c.read(1090, kF4);
    c.flags.F1090 = p1090.fresh();
    if (p1090.fresh()) {
        setLp(c, LP14, 5, p1090.bit(3, 12));
        setLp(c, LP14, 6, p1090.bit(3, 10));
        setLp(c, LP14, 7, p1090.bit(4, 0));
        w.MVB_VCB2 = p1090.bit(7, 2);
    } else {
        setLp(c, LP14, 5, 0);
        setLp(c, LP14, 6, 0);
        setLp(c, LP14, 7, 0);
    }

    // When both breaker ports are fresh but disagree (1080 says 1, 1090 says 0), the result is
    // kNoMvbData rather than either value.
    if (c.flags.F1080 && c.flags.F1090)
        img.MVB_VCB = w.MVB_VCB1 == w.MVB_VCB2 ? w.MVB_VCB1 : kNoMvbData;
    else if (c.flags.F1080)
        img.MVB_VCB = w.MVB_VCB1;
    else if (c.flags.F1090)
        img.MVB_VCB = w.MVB_VCB2;
    else
        img.MVB_VCB = kNoMvbData;

    // Record bit 9 of the second flag word is the breaker's lowest bit, or 0 when there is no
    // data.
    setLp(c, LP16, 9, img.MVB_VCB == kNoMvbData ? 0 : (img.MVB_VCB & 1));
    // MVB_LSDJ inverts the breaker: 0 gives 1, 1 gives 0, and any other value gives kNoMvbData.
    img.MVB_LSDJ = img.MVB_VCB == 0 ? 1 : img.MVB_VCB == 1 ? 0 : kNoMvbData;
}

// ---- 3501, 3601: the VCU information ports ----
void decodeVcuInfo(StatusContext &c, int vcu)
{
    const bool first = vcu == 1;
    const Read r = c.read(first ? 3501 : 3601, kF4);
    (first ? c.flags.F3501 : c.flags.F3601) = r.fresh();
    // The freshness flag is stored before this return, so mergeScreenCommands can see that the
    // port is stale.
    if (!r.fresh())
        return;

    BusWorkingValues &w = c.work;
    (first ? w.MVB_Inching_mod_Active1 : w.MVB_Inching_mod_Active2) = r.bit(0, 4);
    (first ? w.MVB_SET_SCREEN1 : w.MVB_SET_SCREEN2) = r.bit(0, 6);
    (first ? w.MVB_CLEAR_SCREEN1 : w.MVB_CLEAR_SCREEN2) = r.bit(0, 7);
    // Pointers let one loop fill the six info bits (bits 8 to 13 of word 1) for either port.
    int *info[6] = {first ? &w.MVB_INFO11 : &w.MVB_INFO21, first ? &w.MVB_INFO12 : &w.MVB_INFO22,
                    first ? &w.MVB_INFO13 : &w.MVB_INFO23, first ? &w.MVB_INFO14 : &w.MVB_INFO24,
                    first ? &w.MVB_INFO15 : &w.MVB_INFO25, first ? &w.MVB_INFO16 : &w.MVB_INFO26};
    for (int i = 0; i < 6; ++i)
        *info[i] = r.bit(1, 8 + i);
    (first ? w.MVB_INFO_CLEAR1 : w.MVB_INFO_CLEAR2) = r.bit(1, 15);
    (first ? w.MVB_FAULT_SCREEN1 : w.MVB_FAULT_SCREEN2) = r.w(2);

    int &faultLoco = first ? w.MVB_Fault_Loco1_No : w.MVB_Fault_Loco2_No;
    int &member1 = first ? w.MVB_Loco11_NO : w.MVB_Loco12_NO;
    int &member2 = first ? w.MVB_Loco21_NO : w.MVB_Loco22_NO;
    int &member3 = first ? w.MVB_Loco31_NO : w.MVB_Loco32_NO;
    double &inching = first ? w.MVB_Inching_Set_Speed1 : w.MVB_Inching_Set_Speed2;
    // The layout depends on this display's own locomotive number. A number of 70000 or less uses
    // the 16-bit layout, even if the locomotive numbers inside the message are larger.
    if (c.inputs.fileLocoNo > kLastSixteenBitLocoNo) {
        // Numbers of more than 16 bits: high word after the low word. The
        // number the message concerns and member 1 share their two words;
        // member 3 has no room in this layout and keeps its value.
        const auto join = [&r](int low, int high) {
            // join(9, 10) with word 9 = 0x1170 and word 10 = 1 gives 65536 + 4464 = 70000.
            return static_cast<int>(static_cast<quint32>(r.w(high)) * 65536u + r.w(low));
        };
        faultLoco = join(9, 10);
        member1 = join(9, 10);
        member2 = join(11, 12);
        inching = scaled(r.w(13), 100);
    } else {
        // In the 16-bit layout the inching speed comes from word 10 rather than word 13.
        faultLoco = r.w(7);
        member1 = r.w(8);
        member2 = r.w(9);
        member3 = r.w(11);
        inching = scaled(r.w(10), 100);
    }
}

// ---- 104, 204, 105, 205: nodes, converters, motors, line converters ----
void decodeNodesAndMotors(StatusContext &c)
{
    ProcessImage &img = c.image;
    auto &conv = img.MVB_Motor_Converter_Status;

    // Converters 1-3 from port 104, 4-6 from port 204: per converter the
    // locked flag (even bit) and the disabled flag (odd bit).
    const auto nodePort = [&](quint16 port, QString &slgText, QString &algText, int firstEntry,
                              int &wheelSlip) {
        // Converter k of the port fills entries firstEntry + 3k and firstEntry + 3k + 1 from bits
        // 2k and 2k + 1 of word 1. For port 204 (firstEntry 9) and k = 1, entries 12 and 13 come
        // from bits 2 and 3. Entry firstEntry + 3k + 2 is not touched here.
        const Read r = c.read(port, kF4);
        if (r.fresh()) {
            slgText = textform::decimal(r.w(4));
            algText = textform::upperHex(r.w(3));
            for (int k = 0; k < 3; ++k) {
                conv[firstEntry + 3 * k] = r.bit(1, 2 * k);
                conv[firstEntry + 3 * k + 1] = r.bit(1, 2 * k + 1);
            }
            wheelSlip = r.bit(7, 10);
        } else {
            slgText = stale();
            algText = stale();
            for (int k = 0; k < 3; ++k) {
                conv[firstEntry + 3 * k] = kNoMvbData;
                conv[firstEntry + 3 * k + 1] = kNoMvbData;
            }
            wheelSlip = 0;
        }
    };
    nodePort(104, img.MVB_VIU1_SLG1_Node_String, img.MVB_ALG1_Node_String, 0, c.work.mlampwslip_temp1);
    nodePort(204, img.MVB_VIU2_SLG2_Node_String, img.MVB_ALG2_Node_String, 9, c.work.mlampwslip_temp2);
    // Record bit 0 of the third flag word is set when either bogie reports wheel slip; a stale
    // node contributes 0.
    setLp(c, LP18, 0, c.work.mlampwslip_temp1 | c.work.mlampwslip_temp2);

    auto &motors = img.traction_motor_status;
    const Read m105 = c.read(105, kF4);
    // A stale port gives motor status 0 here, not kNoMvbData.
    for (int k = 0; k < 3; ++k)
        motors[k] = m105.fresh() ? m105.bit(10, 2 + k) : 0;
    const Read m205 = c.read(205, kF4);
    for (int k = 0; k < 3; ++k) {
        // Bogie 2 can be numbered the other way round.
        const int bit = c.inputs.reverseWheel ? 4 - k : 2 + k;
        // With reverseWheel set, motor 4 reads bit 4 and motor 6 reads bit 2 of word 12; otherwise
        // motors 4 to 6 read bits 2, 3 and 4.
        motors[3 + k] = m205.fresh() ? m205.bit(12, bit) : 0;
    }

    const Read l105 = c.read(105, kF4);
    img.line_convertor1_status = l105.fresh() ? l105.bit(10, 5) : 0;
    img.line_convertor2_status = l105.fresh() ? l105.bit(10, 6) : 0;
    const Read l205 = c.read(205, kF4);
    img.line_convertor3_status = l205.fresh() ? l205.bit(12, 5) : 0;
    img.line_convertor4_status = l205.fresh() ? l205.bit(12, 6) : 0;
    // The stale flags are 1 when the port is stale and 0 when it is fresh, the reverse of fresh().
    img.bogie1_motor_port_stale = l105.fresh() ? 0 : 1;
    img.bogie2_motor_port_stale = l205.fresh() ? 0 : 1;
}

// ---- 1035, 1535, 107, 207, 2010, 2110, 2210, 19, 1070, 1570 ----
void decodeSimulationTemperaturesVersions(StatusContext &c)
{
    ProcessImage &img = c.image;
    BusWorkingValues &w = c.work;

    const Read s1035 = c.read(1035, kF3);
    // Only 1035 gets a flag; 1535 is used only when 1035 is stale, and its fresh() is checked
    // directly.
    c.flags.F1035 = s1035.fresh();
    if (s1035.fresh())
        w.MVB_Loco_Simulation_Status1 = s1035.bit(0, 6);
    const Read s1535 = c.read(1535, kF3);
    if (s1535.fresh())
        w.MVB_Loco_Simulation_Status2 = s1535.bit(0, 6);
    img.MVB_Loco_Simulation_Status = c.flags.F1035 ? w.MVB_Loco_Simulation_Status1
        : s1535.fresh()                           ? w.MVB_Loco_Simulation_Status2
                                                  : kNoMvbData;

    const auto temperature = [](const Read &r, int word) {
        // The temperature is the word scaled by 100: word 1024 gives 25.0 before formatting to two
        // decimals.
        return textform::twoDecimals(scaled(r.w(word), 100));
    };
    const Read t107 = c.read(107, kF4);
    QString *bogie1[3] = {&img.MVB_Motor1_Temp_String, &img.MVB_Motor2_Temp_String,
                          &img.MVB_Motor3_Temp_String};
    for (int k = 0; k < 3; ++k)
        *bogie1[k] = t107.fresh() ? temperature(t107, 3 + k) : stale();
    img.MVB_Soft_Ver_SLG1_VIU1_String = t107.fresh() ? textform::version(t107.w(11)) : stale();

    const Read t207 = c.read(207, kF4);
    QString *bogie2[3] = {&img.MVB_Motor4_Temp_String, &img.MVB_Motor5_Temp_String,
                          &img.MVB_Motor6_Temp_String};
    for (int k = 0; k < 3; ++k) {
        // With reverseWheel set, motor 4 shows word 5 and motor 6 shows word 3.
        const int word = c.inputs.reverseWheel ? 5 - k : 3 + k;
        *bogie2[k] = t207.fresh() ? temperature(t207, word) : stale();
    }
    img.MVB_Soft_Ver_SLG2_VIU2_String = t207.fresh() ? textform::version(t207.w(11)) : stale();

    const auto versionPort = [&](quint16 port, quint16 fCode, int word, QString &text) {
        const Read r = c.read(port, fCode);
        text = r.fresh() ? textform::version(r.w(word)) : stale();
    };
    versionPort(2010, kF2, 3, img.MVB_Soft_Ver_BUR1_ACI1_String);
    versionPort(2110, kF3, 6, img.MVB_Soft_Ver_BUR2_ACI2_String);
    versionPort(2210, kF3, 6, img.MVB_Soft_Ver_BUR3_ACI3_String);

    const Read gateway = c.read(19, kF3);
    if (gateway.fresh()) {
        img.MVB_Soft_Ver_Gateway_String = textform::byteVersion(gateway.w(0));
        // The high byte of word 3, so 0x0100 gives 1.
        img.MVB_LOCO2_Show = gateway.w(3) >> 8;
    } else {
        img.MVB_Soft_Ver_Gateway_String = stale();
        img.MVB_LOCO2_Show = 0;
    }

    versionPort(1070, kF2, 3, img.MVB_Soft_Ver_ICP1_String);
    versionPort(1570, kF2, 3, img.MVB_Soft_Ver_ICP2_String);
}

// ---- 1310, 1810, 1311, 1811, 1312, 1812: subsystem words ----
void decodeSubsystemPorts(StatusContext &c)
{
    BusWorkingValues &w = c.work;
    // Only entries 0 to 15 are written here; entries 16 to 19 come from the shared ports below. A
    // stale port leaves the earlier numbers in place, and only its flag records that it is stale.
    const auto sixteen = [&](quint16 port, std::array<int, 20> &into, bool &flag) {
        const Read r = c.read(port, kF4);
        flag = r.fresh();
        if (r.fresh())
            for (int k = 0; k < 16; ++k)
                into[k] = r.w(k);
    };
    sixteen(1310, w.MVB_LOCO11_SUB_System, c.flags.F1310);
    sixteen(1810, w.MVB_LOCO12_SUB_System, c.flags.F1810);
    sixteen(1311, w.MVB_LOCO21_SUB_System, c.flags.F1311);
    sixteen(1811, w.MVB_LOCO22_SUB_System, c.flags.F1811);

    // Entries 16 to 19 of both locomotives share one port per source.
    const auto tail = [&](quint16 port, std::array<int, 20> &loco1, std::array<int, 20> &loco2,
                          bool &flag) {
        // Words 0 to 3 go to the first locomotive's entries 16 to 19, and words 4 to 7 to the
        // second locomotive's.
        const Read r = c.read(port, kF4);
        flag = r.fresh();
        if (!r.fresh())
            return;
        for (int k = 0; k < 4; ++k) {
            loco1[16 + k] = r.w(k);
            loco2[16 + k] = r.w(4 + k);
        }
    };
    tail(1312, w.MVB_LOCO11_SUB_System, w.MVB_LOCO21_SUB_System, c.flags.F1312);
    tail(1812, w.MVB_LOCO12_SUB_System, w.MVB_LOCO22_SUB_System, c.flags.F1812);
}

// The order of the checks sets the precedence: 90 with 1 gives 91, 90 with 2 gives 92 (91 when 1,
// 2 and 90 all appear), then 90 alone, then 1, then 2. noData matters only when none of 1, 2 or 90
// appears.
int isolationSummary(const std::array<int, 20> &entries, bool noData)
{
    bool has1 = false, has2 = false, has90 = false;
    for (int e : entries) {
        has1 = has1 || e == 1;
        has2 = has2 || e == 2;
        has90 = has90 || e == 90;
    }
    if (has90 && has1)
        return 91;
    if (has90 && has2)
        return 92;
    if (has90)
        return 90;
    if (has1)
        return 1;
    if (has2)
        return 2;
    if (noData)
        return kSubsystemNoData;
    return 0;
}

QString isolationSummaryText(int code)
{
    if (code == kSubsystemNoData)
        return QString::fromLatin1(kStaleIsoText);
    // Two digits with a leading zero: 1 gives "01" and 91 gives "91".
    return QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0'));
}

void mergeSubsystems(StatusContext &c)
{
    BusWorkingValues &w = c.work;
    ProcessImage &img = c.image;
    // Entries 0 to 15 come wholly from the first source when it is fresh, else from the second,
    // else they are kSubsystemNoData. Sources are never mixed within one locomotive.
    const auto head = [](std::array<int, 20> &out, const std::array<int, 20> &first, bool fFirst,
                         const std::array<int, 20> &second, bool fSecond, bool &noData) {
        for (int k = 0; k < 16; ++k)
            out[k] = fFirst ? first[k] : fSecond ? second[k] : kSubsystemNoData;
        // noData covers only entries 0 to 15. Entries 16 to 19 can still carry data from 1312 or
        // 1812 while noData is true.
        noData = !fFirst && !fSecond;
    };
    head(img.MVB_LOCO1_SUB_System, w.MVB_LOCO11_SUB_System, c.flags.F1310, w.MVB_LOCO12_SUB_System,
         c.flags.F1810, c.flags.NoData1);
    head(img.MVB_LOCO2_SUB_System, w.MVB_LOCO21_SUB_System, c.flags.F1311, w.MVB_LOCO22_SUB_System,
         c.flags.F1811, c.flags.NoData2);
    // Entries 16 to 19 choose 1312 before 1812, independently of the source chosen for entries 0
    // to 15.
    for (int k = 16; k < 20; ++k) {
        if (c.flags.F1312) {
            img.MVB_LOCO1_SUB_System[k] = w.MVB_LOCO11_SUB_System[k];
            img.MVB_LOCO2_SUB_System[k] = w.MVB_LOCO21_SUB_System[k];
        } else if (c.flags.F1812) {
            img.MVB_LOCO1_SUB_System[k] = w.MVB_LOCO12_SUB_System[k];
            img.MVB_LOCO2_SUB_System[k] = w.MVB_LOCO22_SUB_System[k];
        } else {
            img.MVB_LOCO1_SUB_System[k] = kSubsystemNoData;
            img.MVB_LOCO2_SUB_System[k] = kSubsystemNoData;
        }
    }

    img.MVB_Loco1_ISO_Status = isolationSummary(img.MVB_LOCO1_SUB_System, c.flags.NoData1);
    img.MVB_Loco1_ISO_Status_String = isolationSummaryText(img.MVB_Loco1_ISO_Status);
    img.MVB_Loco2_ISO_Status = isolationSummary(img.MVB_LOCO2_SUB_System, c.flags.NoData2);
    img.MVB_Loco2_ISO_Status_String = isolationSummaryText(img.MVB_Loco2_ISO_Status);
}

// The ICP source is chosen by freshness alone: ICP1 first.
void mergeIcp(StatusContext &c)
{
    ProcessImage &img = c.image;
    const BusWorkingValues &w = c.work;
    // With both ICPs stale, the numeric MVB_UPRIM and MVB_UBattery are not reset and keep their
    // last values.
    if (!c.flags.FICP1 && !c.flags.FICP2) {
        img.MVB_Speed_String = QString::fromLatin1(kStaleSpeedText);
        img.MVB_Float_Speed_String = stale();
        img.MVB_Speed = 0;
        img.MVB_VACT_String = stale();
        img.MVB_te_be_b1_String = stale();
        img.MVB_te_be_b1 = 0;
        img.MVB_te_be_b2_String = stale();
        img.MVB_te_be_b2 = 0;
        img.MVB_te_be_Demand_String = stale();
        img.MVB_UPRIM_String = stale();
        img.MVB_UBattery_String = stale();
        img.MVB_Master_Node_ICP_String = stale();
        return;
    }
    // ICP1 is used whenever it is fresh, so ICP2 shows only while ICP1 is stale.
    const bool one = c.flags.FICP1;
    const int speed = one ? w.MVB_speed1 : w.MVB_speed2;
    const double demand = one ? w.MVB_te_be_Demand1 : w.MVB_te_be_Demand2;
    const double actual = one ? w.MVB_te_be_Actual1 : w.MVB_te_be_Actual2;
    const double uprim = one ? w.MVB_UPRIM1 : w.MVB_UPRIM2;
    const double ubattery = one ? w.MVB_UBattery1 : w.MVB_UBattery2;

    img.MVB_Speed_String = textform::decimal(speed);
    img.MVB_Float_Speed_String = textform::oneDecimal(one ? w.MVB_Float_Speed1 : w.MVB_Float_Speed2);
    img.MVB_Speed = speed;
    img.MVB_VACT_String = textform::decimal(speed);
    img.MVB_te_be_b1_String = textform::twoDecimals(demand);
    img.MVB_te_be_b1 = truncated(demand);
    img.MVB_te_be_b2_String = textform::twoDecimals(actual);
    img.MVB_te_be_b2 = truncated(actual);
    img.MVB_te_be_Demand_String = textform::twoDecimals(demand);
    img.MVB_UPRIM_String = textform::oneDecimal(uprim);
    img.MVB_UPRIM = uprim;
    img.MVB_UBattery_String = textform::oneDecimal(ubattery);
    img.MVB_UBattery = ubattery;
    img.MVB_Master_Node_ICP_String =
        textform::decimal(one ? w.MVB_Master_Node_ICP1 : w.MVB_Master_Node_ICP2);

    // The raw words of the ICP in use go into the parameter record.
    const PortBank::Words *words = c.bank.find(one ? 1020 : 1520);
    // When the bank has no words for the port, the record words keep their previous values.
    if (!words)
        return;
    auto &rec = lp(c).word;
    // Words are placed by position: ICP word 14 (speed) goes to record word 3, and word 0 (node)
    // goes to record word 12.
    rec[3] = (*words)[14];
    rec[4] = (*words)[13];
    rec[5] = (*words)[12];
    rec[7] = (*words)[10];
    rec[9] = (*words)[9];
    rec[10] = (*words)[1];
    rec[11] = (*words)[2];
    rec[12] = (*words)[0];
}

// The information-port source is chosen by freshness alone: 3501 first.
void mergeScreenCommands(StatusContext &c)
{
    // With dduSelect outside 1 to 4, all the screen command values in the image are left as they
    // were.
    if (c.inputs.dduSelect < 1 || c.inputs.dduSelect > 4)
        return;
    ProcessImage &img = c.image;
    const BusWorkingValues &w = c.work;
    if (!c.flags.F3501 && !c.flags.F3601) {
        img.MVB_Loco1_NO_String = stale();
        img.MVB_Loco2_NO_String = stale();
        img.MVB_Inching_mod_Active = kNoMvbData;
        img.MVB_Inching_Set_Speed_String = stale();
        img.MVB_SET_SCREEN = img.MVB_CLEAR_SCREEN = img.MVB_FAULT_SCREEN = img.MVB_INFO_CLEAR = 0;
        img.MVB_INFO1 = img.MVB_INFO2 = img.MVB_INFO3 = 0;
        img.MVB_INFO4 = img.MVB_INFO5 = img.MVB_INFO6 = 0;
        return;
    }
    const bool one = c.flags.F3501;
    img.MVB_Fault_Loco_No_String = locoNumberText(one ? w.MVB_Fault_Loco1_No : w.MVB_Fault_Loco2_No);
    img.MVB_Loco1_NO_String = locoNumberText(one ? w.MVB_Loco11_NO : w.MVB_Loco12_NO);
    img.MVB_Loco2_NO_String = locoNumberText(one ? w.MVB_Loco21_NO : w.MVB_Loco22_NO);
    // Member 3 is shown without the five-digit padding used for the other numbers.
    img.MVB_Loco3_NO_String = textform::decimal(one ? w.MVB_Loco31_NO : w.MVB_Loco32_NO);
    img.MVB_Inching_mod_Active = one ? w.MVB_Inching_mod_Active1 : w.MVB_Inching_mod_Active2;
    img.MVB_Inching_Set_Speed_String =
        textform::oneDecimal(one ? w.MVB_Inching_Set_Speed1 : w.MVB_Inching_Set_Speed2);
    img.MVB_SET_SCREEN = one ? w.MVB_SET_SCREEN1 : w.MVB_SET_SCREEN2;
    img.MVB_CLEAR_SCREEN = one ? w.MVB_CLEAR_SCREEN1 : w.MVB_CLEAR_SCREEN2;
    img.MVB_FAULT_SCREEN = one ? w.MVB_FAULT_SCREEN1 : w.MVB_FAULT_SCREEN2;
    img.MVB_INFO_CLEAR = one ? w.MVB_INFO_CLEAR1 : w.MVB_INFO_CLEAR2;
    img.MVB_INFO1 = one ? w.MVB_INFO11 : w.MVB_INFO21;
    img.MVB_INFO2 = one ? w.MVB_INFO12 : w.MVB_INFO22;
    img.MVB_INFO3 = one ? w.MVB_INFO13 : w.MVB_INFO23;
    img.MVB_INFO4 = one ? w.MVB_INFO14 : w.MVB_INFO24;
    img.MVB_INFO5 = one ? w.MVB_INFO15 : w.MVB_INFO25;
    img.MVB_INFO6 = one ? w.MVB_INFO16 : w.MVB_INFO26;
    // Only the low 16 bits are kept: 70000 is stored as 4464.
    lp(c).word[0] = static_cast<quint16>((one ? w.MVB_Loco11_NO : w.MVB_Loco12_NO) & 0xFFFF);
}

// ---- 1540, 1040: brake pipe; the master request picks the source ----
void decodeBrakePipe(StatusContext &c)
{
    BusWorkingValues &w = c.work;
    ProcessImage &img = c.image;
    const auto port = [&](quint16 number, double &demand, bool &flag) {
        const Read r = c.read(number, kF4);
        flag = r.fresh();
        // The record bits end with the last port read (1040).
        setLp(c, LP16, 10, r.fresh() ? r.bit(2, 5) : 0);
        setLp(c, LP16, 11, r.fresh() ? r.bit(2, 10) : 0);
        setLp(c, LP16, 14, r.fresh() ? r.bit(2, 11) : 0);
        // A stale port keeps its last demand, but the choice below never uses the demand of a
        // stale source.
        if (r.fresh())
            demand = scaled(r.w(6), 10);
    };
    port(1540, w.MVB_BP_Demand1, c.flags.F1540);
    port(1040, w.MVB_BP_Demand2, c.flags.F1040);

    // A master request of 1 takes port 1540 as the source; 0 takes 1040.
    const bool master = w.MVB_Master_Request != 0;
    const bool sourceFresh = master ? c.flags.F1540 : c.flags.F1040;
    const bool otherFresh = master ? c.flags.F1040 : c.flags.F1540;
    if (sourceFresh) {
        const double v = master ? w.MVB_BP_Demand1 : w.MVB_BP_Demand2;
        img.MVB_BP_Demand_String = textform::sixSignificant(v);
        img.MVB_BP_Demand = v;
        // A demand at or below 3.8 counts as applied: 3.8 gives 1 and 3.9 gives 0.
        img.MVB_Auto_Break = v <= kAutoBrakeLimit ? 1 : 0;
        lp(c).word[8] = (*c.bank.find(master ? 1540 : 1040))[6];
    } else {
        img.MVB_BP_Demand_String = stale();
        // While the other port is fresh, MVB_Auto_Break and MVB_BP_Demand keep their last values.
        // Only with both ports stale does the brake become kNoMvbData.
        if (!otherFresh)
            img.MVB_Auto_Break = kNoMvbData;
    }
}

// ---- 1510, 1010: cab ports and the active cab ----
void decodeCabPorts(StatusContext &c)
{
    BusWorkingValues &w = c.work;
    ProcessImage &img = c.image;

    const Read p1510 = c.read(1510, kF3);
    c.flags.F1510 = p1510.fresh();
    if (p1510.fresh()) {
        // The cab-active bits are kept as working values even when the port is stale; only the
        // traction interlock parts fall to 0.
        w.tractioninterlock_temp3 = p1510.bit(1, 6);
        w.tractioninterlock_temp4 = p1510.bit(1, 7);
        w.MVB_Loco1_Cab_Active11 = p1510.bit(3, 7);
        w.MVB_Loco1_Cab_Active21 = p1510.bit(4, 8);
    } else {
        w.tractioninterlock_temp3 = w.tractioninterlock_temp4 = 0;
    }

    const Read p1010 = c.read(1010, kF3);
    c.flags.F1010 = p1010.fresh();
    if (p1010.fresh()) {
        w.tractioninterlock_temp1 = p1010.bit(1, 6);
        w.tractioninterlock_temp2 = p1010.bit(1, 7);
        w.MVB_Loco1_Cab_Active12 = p1010.bit(3, 7);
        w.MVB_Loco1_Cab_Active22 = p1010.bit(4, 8);
    } else {
        w.tractioninterlock_temp1 = w.tractioninterlock_temp2 = 0;
    }

    w.tractioninterlock_2 = w.tractioninterlock_temp3 | w.tractioninterlock_temp4;
    w.tractioninterlock_1 = w.tractioninterlock_temp1 | w.tractioninterlock_temp2;
    setLp(c, LP16, 15, w.tractioninterlock_1 | w.tractioninterlock_2);

    // 3 is the value for both cab ports stale; decodeCabLamps1 and decodeCabLamps2 then fall to
    // their default case and store no data.
    if (!c.flags.F1510 && !c.flags.F1010) {
        img.MVB_Loco1_Cab_Active = 3;
        setLp(c, LP14, 1, 0);
        setLp(c, LP14, 9, 0);
        setLp(c, LP18, 1, 0);
        return;
    }
    const bool master = w.MVB_Master_Request != 0;
    const Read &source = master ? p1510 : p1010;
    // If only the port that was not chosen is fresh, the active cab and its three record bits keep
    // their previous values.
    if (!source.fresh())
        return;
    const int cab1 = master ? w.MVB_Loco1_Cab_Active11 : w.MVB_Loco1_Cab_Active12;
    const int cab2 = master ? w.MVB_Loco1_Cab_Active21 : w.MVB_Loco1_Cab_Active22;
    // Cab 1 wins when both bits are set. With neither set, MVB_Loco1_Cab_Active keeps its previous
    // value, including 3 from an earlier cycle with both ports stale.
    if (cab1 == 1)
        img.MVB_Loco1_Cab_Active = 1;
    else if (cab2 == 1)
        img.MVB_Loco1_Cab_Active = 2;
    setLp(c, LP14, 1, cab1);
    setLp(c, LP14, 9, cab2);
    setLp(c, LP18, 1, source.bit(2, 14));
}

// ---- 1160, 1170 (second reads): brakes and main reservoir ----
void decodeBrakesAndReservoir(StatusContext &c)
{
    BusWorkingValues &w = c.work;
    ProcessImage &img = c.image;

    const Read b1160 = c.read(1160, kF4);
    // F1160b is read again below and by decodeDirection, which therefore must run after this
    // function.
    c.flags.F1160b = b1160.fresh();
    if (b1160.fresh()) {
        w.MVB_Loco_Break1 = b1160.bit(7, 1);
        w.MVB_LSVW4 = b1160.bit(7, 14);
        w.emgbrkapplied_temp1 = b1160.bit(7, 4);
        setLp(c, LP16, 0, b1160.bit(7, 6));
        setLp(c, LP16, 1, b1160.bit(7, 7));
        setLp(c, LP16, 3, b1160.bit(7, 1));
        setLp(c, LP14, 8, b1160.bit(4, 0));
    } else {
        w.MVB_LSVW4 = 0;
        w.emgbrkapplied_temp1 = 0;
        setLp(c, LP16, 0, 0);
        setLp(c, LP16, 1, 0);
        setLp(c, LP16, 3, 0);
        setLp(c, LP14, 8, 0);
    }

    const Read b1170 = c.read(1170, kF4);
    if (b1170.fresh()) {
        img.MVB_MR = b1170.bit(7, 5);
        w.MVB_Loco_Break2 = b1170.bit(7, 4);
        w.brkelehlth_temp2 = b1170.bit(6, 11);
        setLp(c, LP16, 2, b1170.bit(7, 0));
        setLp(c, LP16, 4, b1170.bit(7, 4));
        setLp(c, LP16, 5, b1170.bit(7, 5));
        setLp(c, LP16, 7, b1170.bit(6, 8));
        setLp(c, LP16, 8, b1170.bit(6, 9));
        // The emergency brake bit from 1160 is ORed in here, and still reaches the record through
        // the stale branch below.
        setLp(c, LP16, 12, b1170.bit(6, 15) | w.emgbrkapplied_temp1);
        setLp(c, LP16, 13, b1170.bit(6, 13));
        setLp(c, LP14, 13, b1170.bit(3, 12));
        setLp(c, LP14, 14, b1170.bit(3, 10));
        setLp(c, LP14, 15, b1170.bit(4, 0));
        setLp(c, LP18, 2, b1170.bit(7, 3));
        // The brake is 1 when 1160 is fresh with its brake bit set; otherwise it is 1170's bit, so
        // a fresh 1170 covers a stale 1160.
        img.MVB_Loco_Break = (c.flags.F1160b && w.MVB_Loco_Break1 == 1) ? 1 : w.MVB_Loco_Break2;
    } else {
        img.MVB_MR = kNoMvbData;
        w.brkelehlth_temp2 = 0;
        for (int bit : {2, 4, 5, 7, 8, 13})
            setLp(c, LP16, bit, 0);
        setLp(c, LP16, 12, w.emgbrkapplied_temp1);
        for (int bit : {13, 14, 15})
            setLp(c, LP14, bit, 0);
        setLp(c, LP18, 2, 0);
        img.MVB_Loco_Break = c.flags.F1160b ? w.MVB_Loco_Break1 : kNoMvbData;
    }
}

namespace {

// One cab's lamp values from its first source when fresh, else its second,
// else no data.
template <int N>
void chooseLamps(const std::array<int *, N> &out, bool fresh1, const std::array<int, N> &from1,
                 bool fresh2, const std::array<int, N> &from2)
{
    // With both flags false, every output becomes kNoMvbData, which is what the default cases rely
    // on.
    for (int k = 0; k < N; ++k)
        *out[k] = fresh1 ? from1[k] : fresh2 ? from2[k] : kNoMvbData;
}

} // namespace

// ---- 1580, 2080, 1660, 2160: first lamp set of the active cab ----
void decodeCabLamps1(StatusContext &c)
{
    BusWorkingValues &w = c.work;
    ProcessImage &img = c.image;
    const auto lamps = [&](quint16 port, int &bppb, int &bpcs, int &lsp, bool &flag) {
        const Read r = c.read(port, kF4);
        flag = r.fresh();
        if (r.fresh()) {
            bppb = r.bit(1, 7);
            bpcs = r.bit(1, 1);
            lsp = r.bit(1, 0);
        }
        // The Read is returned so the caller can take extra bits from the same read.
        return r;
    };
    lamps(1580, w.MVB_BPPB11, w.MVB_BPCS11, w.MVB_LSP11, c.flags.F1580);
    const Read r2080 = lamps(2080, w.MVB_BPPB12, w.MVB_BPCS12, w.MVB_LSP12, c.flags.F2080);
    w.cab1comproff_temp2 = r2080.fresh() ? r2080.bit(3, 13) : 0;
    lamps(1660, w.MVB_BPPB21, w.MVB_BPCS21, w.MVB_LSP21, c.flags.F1660);
    const Read r2160 = lamps(2160, w.MVB_BPPB22, w.MVB_BPCS22, w.MVB_LSP22, c.flags.F2160);
    // When 2160 is stale, cab2comproff_temp2 keeps its last value, while cab1comproff_temp2 above
    // falls to 0.
    if (r2160.fresh())
        w.cab2comproff_temp2 = r2160.bit(2, 11);

    const std::array<int *, 3> out = {&img.MVB_BPPB, &img.MVB_BPCS, &img.MVB_LSP};
    // This relies on decodeCabPorts having already set the active cab in this cycle.
    switch (img.MVB_Loco1_Cab_Active) {
    case 1:
        chooseLamps<3>(out, c.flags.F1580, {w.MVB_BPPB11, w.MVB_BPCS11, w.MVB_LSP11}, c.flags.F2080,
                       {w.MVB_BPPB12, w.MVB_BPCS12, w.MVB_LSP12});
        break;
    case 2:
        chooseLamps<3>(out, c.flags.F1660, {w.MVB_BPPB21, w.MVB_BPCS21, w.MVB_LSP21}, c.flags.F2160,
                       {w.MVB_BPPB22, w.MVB_BPCS22, w.MVB_LSP22});
        break;
    default:
        chooseLamps<3>(out, false, {}, false, {});
        break;
    }
}

// ---- 1605, 1105, 1215, 1715: direction and MVB_LSVW ----
void decodeDirection(StatusContext &c)
{
    BusWorkingValues &w = c.work;
    ProcessImage &img = c.image;

    const Read d1605 = c.read(1605, kF1);
    w.MVB_LSVW1 = d1605.fresh() ? d1605.bit(0, 5) : 0;
    w.MVB_LSVW2 = d1605.fresh() ? d1605.bit(0, 7) : 0;
    w.MVB_Direction_For3 = d1605.fresh() ? d1605.bit(0, 12) : 0;
    w.MVB_Direction_Rev3 = d1605.fresh() ? d1605.bit(0, 13) : 0;

    const Read d1105 = c.read(1105, kF1);
    c.flags.F1105 = d1105.fresh();
    w.MVB_LSVW3 = d1105.fresh() ? d1105.bit(1, 10) : 0;
    w.MVB_Direction_For1 = d1105.fresh() ? d1105.bit(0, 12) : 0;
    w.MVB_Direction_Rev1 = d1105.fresh() ? d1105.bit(0, 13) : 0;

    const Read d1215 = c.read(1215, kF1);
    w.MVB_Direction_For2 = d1215.fresh() ? d1215.bit(0, 8) : 0;
    w.MVB_Direction_Rev2 = d1215.fresh() ? d1215.bit(0, 9) : 0;

    const Read d1715 = c.read(1715, kF1);
    w.MVB_Direction_For4 = d1715.fresh() ? d1715.bit(0, 8) : 0;
    w.MVB_Direction_Rev4 = d1715.fresh() ? d1715.bit(0, 9) : 0;

    // Ports 1105 and 1215 form the first pair and 1605 and 1715 the second. Each pair sets its own
    // record bits: 3 and 11 for forward, 4 and 12 for reverse.
    const int for12 = w.MVB_Direction_For1 | w.MVB_Direction_For2;
    const int for34 = w.MVB_Direction_For3 | w.MVB_Direction_For4;
    const int rev12 = w.MVB_Direction_Rev1 | w.MVB_Direction_Rev2;
    const int rev34 = w.MVB_Direction_Rev3 | w.MVB_Direction_Rev4;
    // Forward wins when forward and reverse bits are both set.
    if (for12 | for34) {
        img.MVB_Direction = 1;
        setLp(c, LP14, 3, for12);
        setLp(c, LP14, 4, 0);
        setLp(c, LP14, 11, for34);
        setLp(c, LP14, 12, 0);
    } else if (rev12 | rev34) {
        img.MVB_Direction = 2;
        setLp(c, LP14, 3, 0);
        setLp(c, LP14, 4, rev12);
        setLp(c, LP14, 11, 0);
        setLp(c, LP14, 12, rev34);
    } else {
        img.MVB_Direction = 0;
        for (int bit : {3, 4, 11, 12})
            setLp(c, LP14, bit, 0);
    }

    // The no-data test uses F1160b from decodeBrakesAndReservoir together with 1105. A fresh 1605
    // alone does not prevent kNoMvbData.
    if (!c.flags.F1160b && !c.flags.F1105)
        img.MVB_LSVW = kNoMvbData;
    else
        img.MVB_LSVW = (w.MVB_LSVW1 | w.MVB_LSVW2 | w.MVB_LSVW3 | w.MVB_LSVW4) ? 1 : 0;
}

// ---- 1590, 2090, 1670, 2170: second lamp set of the active cab ----
void decodeCabLamps2(StatusContext &c)
{
    BusWorkingValues &w = c.work;
    ProcessImage &img = c.image;
    const auto lamps = [&](quint16 port, int &bpfa, int &lsfi, bool &flag) {
        const Read r = c.read(port, kF4);
        flag = r.fresh();
        if (r.fresh()) {
            bpfa = r.bit(1, 0);
            lsfi = r.bit(1, 1);
        }
        return r;
    };
    lamps(1590, w.MVB_BPFA11, w.MVB_LSFI11, c.flags.F1590);
    const Read r2090 = lamps(2090, w.MVB_BPFA12, w.MVB_LSFI12, c.flags.F2090);
    w.cab1comproff_temp4 = r2090.fresh() ? r2090.bit(2, 13) : 0;
    // cab1comproff_temp2 was set by decodeCabLamps1, so that step must run before this one.
    setLp(c, LP14, 2, w.cab1comproff_temp2 | w.cab1comproff_temp4);
    lamps(1670, w.MVB_BPFA21, w.MVB_LSFI21, c.flags.F1670);
    const Read r2170 = lamps(2170, w.MVB_BPFA22, w.MVB_LSFI22, c.flags.F2170);
    if (r2170.fresh())
        w.cab2comproff_temp4 = r2170.bit(3, 12);
    setLp(c, LP14, 10, w.cab2comproff_temp2 | w.cab2comproff_temp4);

    const std::array<int *, 2> out = {&img.MVB_BPFA, &img.MVB_LSFI};
    switch (img.MVB_Loco1_Cab_Active) {
    case 1:
        chooseLamps<2>(out, c.flags.F1590, {w.MVB_BPFA11, w.MVB_LSFI11}, c.flags.F2090,
                       {w.MVB_BPFA12, w.MVB_LSFI12});
        break;
    case 2:
        chooseLamps<2>(out, c.flags.F1670, {w.MVB_BPFA21, w.MVB_LSFI21}, c.flags.F2170,
                       {w.MVB_BPFA22, w.MVB_LSFI22});
        break;
    default:
        chooseLamps<2>(out, false, {}, false, {});
        break;
    }
}

// The flags are cleared so that no freshness carries over between cycles. The order matters: the
// lifesign ports before the brake pipe and cab ports (master request), both ICPs before mergeIcp,
// cab ports before both lamp steps (active cab), brakes before direction (F1160b), and the first
// lamp step before the second.
void decodeVehicleStatus(StatusContext &c)
{
    c.flags = StatusFlags{};
    decodeLifesignPorts(c);
    decodeIcp(c, 1);
    decodePantographAndBreaker(c);
    decodeVcuInfo(c, 1);
    decodeVcuInfo(c, 2);
    decodeIcp(c, 2);
    decodeNodesAndMotors(c);
    decodeSimulationTemperaturesVersions(c);
    decodeSubsystemPorts(c);
    mergeSubsystems(c);
    mergeIcp(c);
    mergeScreenCommands(c);
    decodeBrakePipe(c);
    decodeCabPorts(c);
    decodeBrakesAndReservoir(c);
    decodeCabLamps1(c);
    decodeDirection(c);
    decodeCabLamps2(c);
}

void combineBrakeHealthBit(ProcessImage &image, const BusWorkingValues &work)
{
    // The bit is set when either the 1080 part or the 1170 part of the brake health is set; each
    // part is 0 when its port was stale in the last decode.
    image.Loco_parameter.setBit(LP16, 6, (work.brkelehlth_temp1 | work.brkelehlth_temp2) != 0);
}

} // namespace status
