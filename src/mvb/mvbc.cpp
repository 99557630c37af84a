#include "mvb/mvbc.h"

#include "mvb/mvblpi.h"
#include "mvb/mvbspc.h"
#include "platform/log_areas.h"

#include <QtGlobal>

BOOLEAN1 MVB_Enable_EMD = false;
std::atomic<UNSIGNED32> mvb_major_version{0};
std::atomic<UNSIGNED32> mvb_minor_version{0};
std::atomic<UNSIGNED32> mvb_build_number{0};

namespace {

constexpr UNSIGNED16 kResetMode = 0x0700;
constexpr UNSIGNED16 kConfigureModeBit = 0x0001;
constexpr UNSIGNED16 kConfigureModeScr = 0x0701;
constexpr UNSIGNED16 kMemory64KbBit = 0x0002;
constexpr UNSIGNED16 kMemoryModeScrBits = 0x0704;
constexpr UNSIGNED16 kMemoryModeScr = 0x0705;
constexpr UNSIGNED16 kMcr64Kb = 0x9082;
constexpr UNSIGNED16 kFullOperationBits = 0x0003;
constexpr UNSIGNED16 kEmdDecoderBits = 0x6020;
constexpr UNSIGNED16 kDeviceAddressConfirm = 0x0094;
constexpr UNSIGNED16 kMaxDocks = 0x03FF;

bool (*abandonCheck)() = nullptr;
// Set once the check held during the present bring-up: a step that failed
// after it was cut short, not refused.
bool abandonSeen = false;

bool abandoned()
{
    if (abandonCheck && abandonCheck())
        abandonSeen = true;
    return abandonSeen;
}

// A step that failed: said, unless the abandon check ended it (the bring-up
// then says why it ended).
INTEGER8 failStep(const char *text)
{
    if (!abandoned())
        qCDebug(logarea::bus, "%s", text);
    return -1;
}

// A register read that tells a failed exchange from a value.
bool readRegister(UNSIGNED16 address, UNSIGNED16 *value)
{
    return !abandoned() && siu_readWord(address, value) == 0;
}

// A write that failed (refused, or its answer missing, late or garbled) is
// sent again a few times: one failure among the thousands of exchanges of a
// bring-up must not fail it. After a failure the link first waits for the
// answer still owed (or gives it up as lost once the line has stayed quiet
// for two reply timeouts after the last command) and sends a no-operation,
// so an answer late by up to that is never taken for the next attempt's;
// one later still may be. Writing the same word again is harmless. A
// controller that fails every attempt fails the step.
constexpr int kWriteAttempts = 3;

INTEGER8 writeRetried(UNSIGNED16 address, UNSIGNED16 value)
{
    for (int attempt = 0; attempt < kWriteAttempts && !abandoned(); ++attempt) {
        if (siu_WriteCommand(address, value) == 0)
            return 0;
    }
    return -1;
}

// Words that could not be cleared even after their retries: a bring-up over
// a partly cleared port table would report success it did not have. After
// the first such word the rest of the clearing is skipped, since a
// controller that stopped answering would otherwise hold the bring-up for
// every remaining word's timeouts.
UNSIGNED32 formatFailures = 0;

void clearWord(UNSIGNED16 address)
{
    if (formatFailures == 0 && writeRetried(address, 0) != 0)
        ++formatFailures;
}

void clearWords(UNSIGNED16 first, UNSIGNED16 last, UNSIGNED16 step)
{
    for (UNSIGNED32 address = first; address <= last && formatFailures == 0; address += step)
        clearWord(UNSIGNED16(address));
}

} // namespace

void mvb_setBringUpAbandon(bool (*abandon)())
{
    abandonCheck = abandon;
    abandonSeen = false;
}

bool mvb_bringUpAbandoned() { return abandoned(); }

INTEGER8 mvb_setInternalReg(UNSIGNED16 ltm_address_offset, UNSIGNED16 ldata_buff)
{
    if (abandoned())
        return -1;
    // The flag has to describe this read, not an earlier command.
    siu_ReadByteFailure = 0;
    const UNSIGNED16 value = siu_ReadCommand(ltm_address_offset);
    if (siu_ReadByteFailure == 1) {
        siu_ReadByteFailure = 0;
        return -1;
    }
    return writeRetried(ltm_address_offset, UNSIGNED16(value | ldata_buff));
}

void mvb_waitUntill(UNSIGNED32 lwait)
{
    volatile UNSIGNED32 count = lwait;
    while (count > 0)
        count = count - 1;
}

INTEGER8 mvb_init()
{
    mvb_major_version = 2;
    mvb_minor_version = 1;
    mvb_build_number = 1;
    qCDebug(logarea::bus, "**********************************");
    qCDebug(logarea::bus, "MVB: Initializing MVB_v%d.%d.%d...", int(mvb_major_version), int(mvb_minor_version),
                          int(mvb_build_number));

    if (writeRetried(TM_SCR, kResetMode) != 0)
        return failStep("MVB: Set MVB to reset mode failed!!");
    if (mvb_setInternalReg(TM_SCR_OR, kConfigureModeBit) != 0)
        return failStep("MVB: Setting MVBC to configure mode failed!!");
    UNSIGNED16 value = 0;
    if (!readRegister(TM_SCR_OR, &value) || value != kConfigureModeScr)
        return failStep("MVB: MVBC not set to configure mode!!");
    if (mvb_setInternalReg(TM_MCR_OR, kMemory64KbBit) != 0)
        return failStep("MVB: Setting MVBC to 64KB failed!!");
    mvb_waitUntill(200);
    if (mvb_setInternalReg(TM_SCR, kMemoryModeScrBits) != 0)
        return failStep("MVB: Memory mode changed.Setting MVBC to configure mode failed!!");
    if (!readRegister(TM_SCR, &value) || value != kMemoryModeScr)
        return failStep("MVB: 64KB memory.SCR not set!!");
    if (!readRegister(TM_MCR, &value) || value != kMcr64Kb)
        return failStep("MVB: MCR not set!!");
    formatFailures = 0;
    // An abandoned bring-up goes no further: the formatting's words are
    // skipped once abandoned, and the next step would only fail for it.
    mvb_formatPIT();
    if (abandoned())
        return -1;
    mvb_formatPCS();
    if (abandoned())
        return -1;
    if (mvb_enableMVBCModes() != 0)
        return failStep("MVB: Configuration of Decoder failed!!");
    mvb_formatDataArea();
    if (formatFailures != 0)
        return failStep("MVB: Formatting of the traffic memory failed!!");
    qCDebug(logarea::bus, "MVB: OK!!");
    qCDebug(logarea::bus, "**********************************");
    return 0;
}

INTEGER8 mvb_activate()
{
    if (mvb_setInternalReg(TM_SCR, kFullOperationBits) != 0)
        return failStep("MVB: MVB to full-op failed!!");
    return 0;
}

INTEGER8 mvb_setDeviceAddress(UNSIGNED16 ldeviceAddr)
{
    if (ldeviceAddr > 255)
        return -1;
    if (mvb_setInternalReg(TM_DAOR, ldeviceAddr) != 0)
        return -1;
    if (mvb_setInternalReg(TM_DAOK, kDeviceAddressConfirm) != 0)
        return -1;
    return 0;
}

INTEGER8 mvb_configureSTSR(TM_STSR_INTERVAL linterval, UNSIGNED16 lnoOfDocks)
{
    if (linterval > TM_STSR_INTERVAL_256MS || lnoOfDocks > kMaxDocks)
        return -1;
    return writeRetried(TM_STSR, UNSIGNED16(linterval << 12 | lnoOfDocks));
}

INTEGER8 mvb_enableMVBCModes()
{
    if (MVB_Enable_EMD) {
        if (mvb_setInternalReg(TM_DR, kEmdDecoderBits) != 0)
            return -1;
        qCDebug(logarea::bus, "MVB: MVBC set to EMD Mode!!");
        return 0;
    }
    qCDebug(logarea::bus, "MVB: MVBC set to ESD Mode!!");
    return 0;
}

void mvb_formatPIT()
{
    qCDebug(logarea::bus, "MVB: Formatting PIT...");
    clearWords(0x0000, 0x1FFE, 2);
    // No port is configured any more, so the port layer starts afresh.
    lp_forgetPorts();
}

void mvb_formatPCS()
{
    qCDebug(logarea::bus, "MVB: Formatting PCS...");
    for (UNSIGNED32 block = 0xC000; block <= 0xDFF0; block += 16) {
        clearWord(UNSIGNED16(block));
        clearWord(UNSIGNED16(block + 2));
    }
}

void mvb_formatDataArea()
{
    qCDebug(logarea::bus, "MVB: Formatting LA-DA...");
    clearWords(0x4000, 0x5FFE, 2);
}

UNSIGNED16 mvb_getDeviceAddress()
{
    UNSIGNED16 value = 0;
    if (!readRegister(TM_DAOK, &value))
        return 0;
    return value == 0xFF ? 0xFF : 0;
}

void closePort()
{
    formatFailures = 0;
    mvb_formatPIT();
    mvb_formatPCS();
    mvb_formatDataArea();
}
