/*
 * Keeps the MVB controller's process-data ports: a logical address's PIT word holds its port
 * index, which locates the port's PCS words and its two data pages in traffic memory. Reading an
 * unconfigured address makes it a sink and writing one makes it a source, with indices handed out
 * in steps of 4. The ports table and sourcePorts record what was set up here, so
 * lp_releaseSources() can turn every source back into a sink and lp_forgetPorts() can start
 * afresh.
 */
#include "mvb/mvblpi.h"

#include "mvb/mvbc.h"
#include "mvb/mvbspc.h"
#include "platform/log_areas.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <vector>

// Last port index handed out, 0 when none; configurePort gives out this plus 4, so the first port
// gets 4.
UNSIGNED16 lp_port_Index = 0;

namespace {

constexpr UNSIGNED16 kSinkBits = 0x0402;
constexpr UNSIGNED16 kSourceBits = 0x0802;
constexpr UNSIGNED16 kErrorBits = 0x001F;
constexpr UNSIGNED16 kValidPageBit = 0x0040;
constexpr int kValidPageShift = 6;
constexpr int kPcsWord1Offset = 2;
constexpr int kTackOffset = 4;
constexpr int kPageWords = 16;

// What this layer configured for each logical address.
enum class Use : UNSIGNED8 { Unknown, Sink, Source };
struct PortUse {
    Use use = Use::Unknown;
    UNSIGNED16 portIndex = 0;
    UNSIGNED16 fCode = 0;
};

UNSIGNED16 lp_NoOfPortsConfigured = 0;
std::array<PortUse, kLpMaxLogicalAddress + 1> ports;
std::vector<UNSIGNED16> sourcePorts; // logical addresses currently used as sources
bool indexExhaustedLogged = false;

bool validPortIndex(UNSIGNED16 p)
{
    return p != 0 && p % 4 == 0 && p <= kLpMaxPortIndex;
}

bool validFCode(UNSIGNED16 fCode) { return fCode <= kLpMaxFCode; }

// fCode sits in the top four bits over the direction bits: fCode 2 as a sink gives 0x2402.
UNSIGNED16 pcsWord0(UNSIGNED16 fCode, Use use)
{
    return UNSIGNED16(fCode << 12 | (use == Use::Sink ? kSinkBits : kSourceBits));
}

// Reads the PIT word of a logical address: 1 with a usable index in *p,
// 0 when the address is not configured, -1 when it cannot be used.
int readPortIndex(UNSIGNED16 logAddr, UNSIGNED16 *p)
{
    if (siu_readWord(lp_pitAddress(logAddr), p) != 0)
        return -1;
    if (*p == 0)
        return 0;
    return validPortIndex(*p) ? 1 : -1;
}

void forgetSource(UNSIGNED16 logAddr)
{
    sourcePorts.erase(std::remove(sourcePorts.begin(), sourcePorts.end(), logAddr),
                      sourcePorts.end());
}

// Keeps sourcePorts in step with ports[].use: an address is added when it becomes a source and
// removed when it stops being one.
void noteUse(UNSIGNED16 logAddr, UNSIGNED16 p, UNSIGNED16 fCode, Use use)
{
    PortUse &port = ports[logAddr];
    if (use == Use::Source && port.use != Use::Source)
        sourcePorts.push_back(logAddr);
    if (use != Use::Source && port.use == Use::Source)
        forgetSource(logAddr);
    port.use = use;
    port.portIndex = p;
    port.fCode = fCode;
}

void armSupervision()
{
    // Covers every port configurePort gave out, sources too, at 4 docks each: 3 ports give 12.
    mvb_configureSTSR(TM_STSR_INTERVAL_1MS, UNSIGNED16(4 * lp_NoOfPortsConfigured));
}

// Gives a logical address the next port index. The index is taken only when
// every write succeeded; otherwise the PIT word is cleared again so that the
// next use tries afresh.
bool configurePort(UNSIGNED16 logAddr, UNSIGNED16 fCode, Use use, UNSIGNED16 *portIndex)
{
    // Checked before the index advances: once the next step would pass kLpMaxPortIndex, every new
    // address is refused until lp_forgetPorts.
    if (lp_port_Index + 4 > kLpMaxPortIndex) {
        if (!indexExhaustedLogged)
            qCDebug(logarea::bus, "MVB: No free port index for logical address %u", unsigned(logAddr));
        indexExhaustedLogged = true;
        return false;
    }
    const UNSIGNED16 p = UNSIGNED16(lp_port_Index + 4);
    bool ok = siu_WriteCommand(lp_pitAddress(logAddr), p) == 0
        && siu_WriteCommand(lp_pcsAddress(p), pcsWord0(fCode, use)) == 0;
    if (ok && use == Use::Sink)
        ok = siu_WriteCommand(UNSIGNED16(lp_pcsAddress(p) + kTackOffset), 0) == 0;
    if (!ok) {
        siu_WriteCommand(lp_pitAddress(logAddr), 0);
        return false;
    }
    // State changes only after every write succeeded, so after a failure the same index is offered
    // to the next address.
    lp_port_Index = p;
    ++lp_NoOfPortsConfigured;
    noteUse(logAddr, p, fCode, use);
    if (use == Use::Sink)
        armSupervision();
    *portIndex = p;
    return true;
}

// Changes the direction of a configured port; a new sink starts as never
// received, a new source with page 0 valid.
bool reconfigurePort(UNSIGNED16 logAddr, UNSIGNED16 p, UNSIGNED16 fCode, Use use)
{
    const UNSIGNED16 pcs = lp_pcsAddress(p);
    bool ok = siu_WriteCommand(pcs, pcsWord0(fCode, use)) == 0
        && siu_WriteCommand(UNSIGNED16(pcs + kPcsWord1Offset), 0) == 0;
    if (ok && use == Use::Sink)
        ok = siu_WriteCommand(UNSIGNED16(pcs + kTackOffset), 0) == 0;
    if (!ok)
        return false;
    noteUse(logAddr, p, fCode, use);
    if (use == Use::Sink)
        armSupervision();
    return true;
}

// Finds or makes the sink port of a logical address; false when the port
// cannot be used this time.
bool sinkPortIndex(UNSIGNED16 logAddr, UNSIGNED16 fCode, UNSIGNED16 *p)
{
    // An address already in the PIT is used as it stands, whatever its direction; only a 0 word
    // leads to a new sink.
    const int found = readPortIndex(logAddr, p);
    if (found < 0)
        return false;
    if (found == 0)
        return configurePort(logAddr, fCode, Use::Sink, p);
    return true;
}

UNSIGNED16 storeFreshness(UNSIGNED16 *freshnessValue, UNSIGNED16 value)
{
    if (freshnessValue)
        *freshnessValue = value;
    return value;
}

} // namespace

INTEGER32 readProcessData(UNSIGNED16 logAddr, UNSIGNED16 fCode, UNSIGNED16 *pv_data,
                          UNSIGNED16 *freshnessValue, UNSIGNED16 bufferWords)
{
    storeFreshness(freshnessValue, kLpNoFreshness);
    if (logAddr > kLpMaxLogicalAddress || !validFCode(fCode) || !pv_data)
        return -1;
    UNSIGNED16 p = 0;
    if (!sinkPortIndex(logAddr, fCode, &p))
        return -1;
    // bufferWords 0 asks for the whole port: fCode 3 gives 8 words.
    const UNSIGNED16 words = bufferWords ? bufferWords : UNSIGNED16(1 << fCode);
    // lp_getDataset takes the port size from the PCS word, so the caller's fCode counts only when
    // the port is made here.
    return lp_getDataset(logAddr, pv_data, freshnessValue, words);
}

INTEGER32 getFreshnessCount(UNSIGNED16 logAddr, UNSIGNED16 fCode, UNSIGNED16 *freshnessValue)
{
    storeFreshness(freshnessValue, kLpNoFreshness);
    if (logAddr > kLpMaxLogicalAddress || !validFCode(fCode))
        return -1;
    UNSIGNED16 p = 0;
    if (!sinkPortIndex(logAddr, fCode, &p))
        return -1;
    UNSIGNED16 tack = 0;
    if (siu_readWord(UNSIGNED16(lp_pcsAddress(p) + kTackOffset), &tack) != 0)
        return -1;
    // The freshness is the complement of the tack word: tack 0xFFFE gives 1, and a fresh sink's 0
    // gives 0xFFFF.
    storeFreshness(freshnessValue, UNSIGNED16(~tack));
    return 0;
}

INTEGER32 writeProcessData(UNSIGNED16 logAddr, UNSIGNED16 fCode, const UNSIGNED16 *pv_data)
{
    if (logAddr > kLpMaxLogicalAddress || !validFCode(fCode) || !pv_data)
        return -1;
    UNSIGNED16 p = 0;
    const int found = readPortIndex(logAddr, &p);
    if (found < 0)
        return -1;
    if (found == 0 && !configurePort(logAddr, fCode, Use::Source, &p))
        return -1;
    // Only a sink recorded here is turned into a source; an address whose use is Unknown is
    // written as it is.
    if (found == 1 && ports[logAddr].use == Use::Sink
        && !reconfigurePort(logAddr, p, fCode, Use::Source))
        return -1;
    return lp_putDataset(logAddr, pv_data, UNSIGNED16(1 << fCode));
}

INTEGER32 lp_getDataset(UNSIGNED16 logAddr, UNSIGNED16 *pData, UNSIGNED16 *freshnessValue,
                        UNSIGNED16 bufferWords)
{
    storeFreshness(freshnessValue, kLpNoFreshness);
    UNSIGNED16 p = 0;
    if (logAddr > kLpMaxLogicalAddress || readPortIndex(logAddr, &p) != 1)
        return -1;

    const UNSIGNED16 pcs = lp_pcsAddress(p);
    const UNSIGNED16 pcsAddresses[3] = {pcs, UNSIGNED16(pcs + kPcsWord1Offset),
                                        UNSIGNED16(pcs + kTackOffset)};
    UNSIGNED16 pcsWords[3];
    if (siu_readBatch(pcsAddresses, 3, pcsWords) != 0)
        return -1;
    const UNSIGNED16 fCode = pcsWords[0] >> 12;
    if (!validFCode(fCode))
        return -1;
    if (pcsWords[1] & kErrorBits) {
        // The last data is not to be used: clear the error bits for the next
        // attempt and leave the buffer as it is.
        siu_WriteCommand(UNSIGNED16(pcs + kPcsWord1Offset), 0);
        storeFreshness(freshnessValue, UNSIGNED16(~pcsWords[2]));
        return -1;
    }

    const int page = (pcsWords[1] & kValidPageBit) >> kValidPageShift;
    const UNSIGNED16 pageAddress = lp_pageAddress(p, page);
    // Capped by the caller's buffer; the local copy holds 16 words, so the port size must not
    // exceed that.
    const int count = std::min<int>(1 << fCode, bufferWords);
    UNSIGNED16 data[kPageWords];
    // Read in batches of at most kSiuMaxBatch words; word k of the page is at byte address
    // pageAddress + 2k.
    for (int first = 0; first < count; first += kSiuMaxBatch) {
        const int batch = std::min(kSiuMaxBatch, count - first);
        UNSIGNED16 addresses[kSiuMaxBatch];
        for (int i = 0; i < batch; ++i)
            addresses[i] = UNSIGNED16(pageAddress + 2 * (first + i));
        if (siu_readBatch(addresses, batch, data + first) != 0)
            return -1;
    }
    // The caller's buffer is written only after every batch succeeded, so a failed read leaves it
    // untouched.
    std::copy(data, data + count, pData);
    storeFreshness(freshnessValue, UNSIGNED16(~pcsWords[2]));
    return 0;
}

INTEGER32 lp_putDataset(UNSIGNED16 logAddr, const UNSIGNED16 *pData, UNSIGNED16 dataWords)
{
    UNSIGNED16 p = 0;
    if (logAddr > kLpMaxLogicalAddress || readPortIndex(logAddr, &p) != 1)
        return -1;
    const UNSIGNED16 pcs = lp_pcsAddress(p);
    UNSIGNED16 word0 = 0;
    UNSIGNED16 word1 = 0;
    if (siu_readWord(pcs, &word0) != 0
        || siu_readWord(UNSIGNED16(pcs + kPcsWord1Offset), &word1) != 0)
        return -1;
    const UNSIGNED16 fCode = word0 >> 12;
    if (!validFCode(fCode))
        return -1;

    // The bus sends the valid page; the new data go into the other one and
    // become valid only once complete, so no half-written port is sent.
    const int valid = (word1 & kValidPageBit) >> kValidPageShift;
    const int target = 1 - valid;
    const UNSIGNED16 pageAddress = lp_pageAddress(p, target);
    const int count = 1 << fCode;
    for (int k = 0; k < count; ++k) {
        // Missing words are written as 0, so nothing of an earlier dataset stays in the page.
        const UNSIGNED16 value = k < dataWords ? pData[k] : 0;
        if (siu_WriteCommand(UNSIGNED16(pageAddress + 2 * k), value) != 0)
            return -1;
    }
    // Word 1 is rewritten whole: filling page 1 while page 0 was valid gives 0x0040, the reverse
    // gives 0, and any error bits are cleared.
    const UNSIGNED16 newWord1 = target == 1 ? kValidPageBit : 0;
    return siu_WriteCommand(UNSIGNED16(pcs + kPcsWord1Offset), newWord1) == 0 ? 0 : -1;
}

INTEGER32 lp_initProcessData(const DS_NAME *cfgSet, UNSIGNED16 noOfPort)
{
    // Indices run 4, 8, ..., 4 * noOfPort, so the whole table is refused if the last would pass
    // kLpMaxPortIndex.
    if (!cfgSet || 4 * noOfPort > kLpMaxPortIndex)
        return -1;
    INTEGER32 result = 0;
    for (UNSIGNED16 i = 0; i < noOfPort; ++i) {
        const DS_NAME &entry = cfgSet[i];
        if (entry.logicalAddr > kLpMaxLogicalAddress || !validFCode(entry.functionCode)) {
            result = -1;
            continue;
        }
        // The index follows the table position, so a skipped entry leaves its index unused.
        const UNSIGNED16 p = UNSIGNED16(4 * (i + 1));
        const UNSIGNED16 pcs = lp_pcsAddress(p);
        bool ok = siu_WriteCommand(lp_pitAddress(entry.logicalAddr), p) == 0;
        // A passive entry gets only its PIT and tack words and is not recorded in ports.
        if (entry.direction != LP_PASSIVE) {
            const Use use = entry.direction == LP_SOURCE ? Use::Source : Use::Sink;
            ok = ok && siu_WriteCommand(pcs, pcsWord0(entry.functionCode, use)) == 0;
            if (ok)
                noteUse(entry.logicalAddr, p, entry.functionCode, use);
        }
        ok = ok && siu_WriteCommand(UNSIGNED16(pcs + kTackOffset), 0) == 0;
        if (!ok)
            result = -1;
    }
    if (mvb_configureSTSR(TM_STSR_INTERVAL_1MS, UNSIGNED16(4 * noOfPort)) != 0)
        result = -1;
    return result;
}

void lp_forgetPorts()
{
    // The next configurePort gives out index 4 again, and every address counts as Unknown.
    lp_port_Index = 0;
    lp_NoOfPortsConfigured = 0;
    ports.fill(PortUse{});
    sourcePorts.clear();
    indexExhaustedLogged = false;
}

UNSIGNED16 lp_portsConfigured() { return lp_NoOfPortsConfigured; }

INTEGER32 lp_releaseSources()
{
    INTEGER32 result = 0;
    // A copy, since reconfigurePort removes each address from sourcePorts through noteUse; a port
    // that fails stays listed and the rest are still tried.
    const std::vector<UNSIGNED16> sources = sourcePorts;
    for (UNSIGNED16 addr : sources) {
        if (!reconfigurePort(addr, ports[addr].portIndex, ports[addr].fCode, Use::Sink))
            result = -1;
    }
    return result;
}
