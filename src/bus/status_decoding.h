#pragma once
// Vehicle status decoding: the section of every live bus cycle that reads
// the vehicle's status ports, decodes them into the process image and merges
// what two sources send about the same thing (the two ICP nodes, the two VCU
// information ports, the two subsystem port sets, the two brake pipe ports,
// the two cab ports and the two lamp ports of each cab).
//
// Every port read is judged by its freshness: a stale port's words are not
// used in that cycle. What a stale port does to each member (stale text,
// no-data code, 0, or keep the last value) is decided member by member below.

#include "bus/bus_working_values.h"
#include "bus/port_bank.h"
#include "bus/process_image.h"

// What the section reads of the rest of the program, once per cycle.
struct StatusInputs {
    unsigned dduSelect = 0;  // DDU_Select: the screen commands need a role 1 to 4
    bool reverseWheel = false;
    int fileLocoNo = 0;      // File_Loco_No: above 70000 the 32-bit number layout
};

// Kept from one cycle to the next by the bus thread: whether ports 1500 and
// 1000 were fresh at their last read (both count as fresh before the first).
struct VcuFreshness {
    bool F1500 = true;
    bool F1000 = true;
};

// Whether each port was fresh at its read in this cycle, and the cycle's
// no-subsystem-data marks of the two locomotives.
struct StatusFlags {
    bool FICP1 = false, FICP2 = false;
    bool F1170 = false, F1080 = false, F1090 = false;
    bool F3501 = false, F3601 = false;
    bool F1035 = false;
    bool F1310 = false, F1810 = false, F1311 = false, F1811 = false, F1312 = false, F1812 = false;
    bool F1540 = false, F1040 = false;
    bool F1510 = false, F1010 = false;
    bool F1160b = false, F1105 = false;
    bool F1580 = false, F2080 = false, F1660 = false, F2160 = false;
    bool F1590 = false, F2090 = false, F1670 = false, F2170 = false;
    bool NoData1 = false, NoData2 = false;
};

// One run of the section: the ports, the buffers, what it writes and the
// flags it keeps while it runs.
struct StatusContext {
    PortSource &source;
    PortBank &bank;
    ProcessImage &image;
    BusWorkingValues &work;
    VcuFreshness &vcu;
    StatusInputs inputs;
    StatusFlags flags;

    PortBank::Read read(quint16 port, quint16 fCode) { return bank.read(source, port, fCode); }
};

namespace status {

// Scalings of the vehicle's words.
// w x K / 4096, in double arithmetic.
double scaled(quint16 word, double k);
// The word as a signed 16-bit number, x 100 / 4096 rounding toward zero.
double signedEffort(quint16 word);

// The whole section, in the cycle's order: 50 reads of 46 ports.
void decodeVehicleStatus(StatusContext &c);

// The stages, in the order decodeVehicleStatus runs them.
void decodeLifesignPorts(StatusContext &c);        // 1500, 1000
void decodeIcp(StatusContext &c, int icp);         // 1020 (icp 1), 1520 (icp 2)
void decodePantographAndBreaker(StatusContext &c); // 1170, 1160, 1080, 1090
void decodeVcuInfo(StatusContext &c, int vcu);     // 3501 (vcu 1), 3601 (vcu 2)
void decodeNodesAndMotors(StatusContext &c);       // 104, 204, 105, 205, 105, 205
void decodeSimulationTemperaturesVersions(StatusContext &c); // 1035 ... 1570
void decodeSubsystemPorts(StatusContext &c);       // 1310 ... 1812
void mergeSubsystems(StatusContext &c);            // arrays and isolation summaries
void mergeIcp(StatusContext &c);                   // speed, effort and voltage texts
void mergeScreenCommands(StatusContext &c);        // only for a role 1 to 4
void decodeBrakePipe(StatusContext &c);            // 1540, 1040
void decodeCabPorts(StatusContext &c);             // 1510, 1010 and the active cab
void decodeBrakesAndReservoir(StatusContext &c);   // 1160, 1170 again
void decodeCabLamps1(StatusContext &c);            // 1580, 2080, 1660, 2160
void decodeDirection(StatusContext &c);            // 1605, 1105, 1215, 1715
void decodeCabLamps2(StatusContext &c);            // 1590, 2090, 1670, 2170

// The isolation summary code of a locomotive's 20 subsystem entries
// (0, 1, 2, 90, 91, 92, or 10 with no subsystem data) and its text.
int isolationSummary(const std::array<int, 20> &entries, bool noData);
QString isolationSummaryText(int code);

// Run later in the cycle, after the RIOM page: the parameter-record bit
// that combines the two brake health values.
void combineBrakeHealthBit(ProcessImage &image, const BusWorkingValues &work);

} // namespace status
