#pragma once
// Process-data ports by logical address.
//
// A port is configured in the controller's traffic memory the first time it
// is used: its port index table (PIT) word gets the next free port index (4,
// 8, 12, ...), its port control and status (PCS) entry the F-code and the
// direction, and a new sink re-arms the sink-time supervision.
//
// Traffic-memory layout of port index p:
//   PIT word of logical address a   2 * a
//   PCS entry                       0xC000 + 8 * p  (word0, word1, tack, crc)
//   data page v (v = 0, 1)          0x4000 + 64 * (p / 4) + 32 * v
//
// A port that cannot be read (link failure, bad index or F-code) reports the
// freshness 65535 and leaves the caller's buffer untouched; callers judge a
// port by its freshness alone (above 10000 is stale).
//
// Direction of use: a port is a source while the program writes it. Writing
// a sink port makes it a source at once. Source ports go back to sinks only
// when the caller releases them (lp_releaseSources, on a change of cab role),
// never because a write failed: a link fault must not stop the display
// sending its own ports.

#include "mvb/mvb_types.h"

enum PORT_DIR_TYPE : UNSIGNED16 { LP_SINK = 0, LP_SOURCE = 1, LP_PASSIVE = 2 };

struct DS_NAME {
    UNSIGNED16 logicalAddr;
    PORT_DIR_TYPE direction;
    UNSIGNED16 functionCode;
};

// One port control and status entry.
struct mvb_pcs_type {
    UNSIGNED16 pcs_word0; // F-code << 12 | 0x0402 sink, | 0x0802 source
    UNSIGNED16 pcs_word1; // bits 0-4 error bits, bit 6 valid page
    UNSIGNED16 tack;      // freshness counter, complemented
    UNSIGNED16 crc;
};

constexpr UNSIGNED16 kLpMaxLogicalAddress = 4095;
constexpr UNSIGNED16 kLpMaxPortIndex = 1020; // 255 ports
constexpr UNSIGNED16 kLpMaxFCode = 4;
constexpr UNSIGNED16 kLpNoFreshness = 0xFFFF;

// The last port index given out (0 before the first port).
extern UNSIGNED16 lp_port_Index;

// Traffic-memory addresses of a port index.
inline UNSIGNED16 lp_pitAddress(UNSIGNED16 logAddr) { return UNSIGNED16(2 * logAddr); }
inline UNSIGNED16 lp_pcsAddress(UNSIGNED16 portIndex) { return UNSIGNED16(0xC000 + 8 * portIndex); }
inline UNSIGNED16 lp_pageAddress(UNSIGNED16 portIndex, int page)
{
    return UNSIGNED16(0x4000 + 64 * (portIndex / 4) + 32 * page);
}

// Reads sink port `logAddr` (configured as a sink with `fCode` on first use)
// into `pv_data`, which holds `bufferWords` words (0: 1 << fCode). The port's
// own F-code, read from the controller, gives the number of words; no more
// than the buffer holds are stored. Stores the freshness; 0 when data were
// stored, -1 when the buffer was left untouched.
INTEGER32 readProcessData(UNSIGNED16 logAddr, UNSIGNED16 fCode, UNSIGNED16 *pv_data,
                          UNSIGNED16 *freshnessValue, UNSIGNED16 bufferWords = 0);
// Writes the 1 << fCode words of source port `logAddr` (configured as a
// source on first use); the controller sends them from then on. 0 or -1.
INTEGER32 writeProcessData(UNSIGNED16 logAddr, UNSIGNED16 fCode, const UNSIGNED16 *pv_data);
// Reads only the freshness of port `logAddr` (configured as a sink on first
// use); 0 or -1 (freshness 65535).
INTEGER32 getFreshnessCount(UNSIGNED16 logAddr, UNSIGNED16 fCode, UNSIGNED16 *freshnessValue);

// Reads a configured port: 0 with data, -1 without.
INTEGER32 lp_getDataset(UNSIGNED16 logAddr, UNSIGNED16 *pData, UNSIGNED16 *freshnessValue,
                        UNSIGNED16 bufferWords);
// Writes a configured source port from `dataWords` words (missing words are
// sent as 0) into the page that is not valid, then makes that page valid.
INTEGER32 lp_putDataset(UNSIGNED16 logAddr, const UNSIGNED16 *pData, UNSIGNED16 dataWords);
// Configures a list of ports at indices 4, 8, 12, ... and arms the
// supervision for all of them. 0 or -1.
INTEGER32 lp_initProcessData(const DS_NAME *cfgSet, UNSIGNED16 noOfPort);

// Forgets every port configuration (the PIT has just been cleared).
void lp_forgetPorts();
// Number of ports configured on first use.
UNSIGNED16 lp_portsConfigured();
// Configures every port now used as a source as a sink again, so that the
// display stops sending it and reads what the bus carries; 0, or -1 when a
// port could not be changed (it is tried again at the next release).
INTEGER32 lp_releaseSources();
