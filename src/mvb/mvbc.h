#pragma once
// MVB controller bring-up, registers and traffic-memory map (64 KB mode).
//
// The bring-up takes the controller from reset to configure mode, switches it
// to 64 KB traffic memory, formats the port tables, sets the line decoder;
// the caller then confirms the device address and switches it to full
// operation. Every register access is one SIU command.

#include "mvb/mvb_types.h"

#include <atomic>

// Traffic-memory map in 64 KB mode (byte addresses; the MAXSIZE entries are
// the controller's own size figures).
enum MVB_MEM_MODE_64KB : UNSIGNED32 {
    TM_LA_PIT = 0x0000,
    TM_DA_PIT = 0x2000,
    TM_LA_DATA_AREA = 0x4000,
    TM_LA_FORCE_TABLE = 0x8000,
    TM_LA_PCS = 0xC000,
    TM_DA_DATA_AREA = 0xE000,
    TM_DA_PCS = 0xF000,
    TM_RESERVED_AREA = 0xF800,
    TM_LLR_AREA = 0xF800,
    TM_DATA_REC_AREA = 0xF900,
    TM_SER_AREA = 0xFC00,
    TM_PHY_PORT_DA = 0xFC00,
    TM_PHY_PORT_PCS = 0xFE00,
    TM_EXT_REG = 0xFF00,
    TM_INT_REG = 0xFF80,
    TM_END = 0xFFFF,
    PIT_MAXSIZE = 8190,
    LA_PCS_MAXSIZE = 57342,
    DATA_AREA_MAXSIZE = 16384,
    DA_PCS_MAXSIZE = 255,
    SER_AREA_MAXSIZE = 1023,
};

// Internal registers.
enum TM_INTERNAL_REG_TYPE : UNSIGNED16 {
    TM_SCR = 0xFF80,  // status-control: 0x0700 reset; mode bits 1 configure, 3 full operation
    TM_MCR = 0xFF84,  // memory configuration: 0x9082 in 64 KB mode
    TM_DR = 0xFF88,   // decoder
    TM_STSR = 0xFF8C, // sink-time supervision: interval code << 12 | docks
    TM_DAOR = 0xFFD8, // device address
    TM_DAOK = 0xFFDC, // device address confirmation
};

// The same registers at their addresses while the controller is in reset.
enum TM_INTERNAL_REG_ON_RESET_TYPE : UNSIGNED16 {
    TM_SCR_OR = 0x3F80,
    TM_MCR_OR = 0x3F84,
};

// Sink-time supervision interval: each code doubles it, from 1 ms.
enum TM_STSR_INTERVAL : UNSIGNED16 {
    TM_STSR_INTERVAL_OFF = 0,
    TM_STSR_INTERVAL_1MS = 1,
    TM_STSR_INTERVAL_2MS = 2,
    TM_STSR_INTERVAL_4MS = 3,
    TM_STSR_INTERVAL_8MS = 4,
    TM_STSR_INTERVAL_16MS = 5,
    TM_STSR_INTERVAL_32MS = 6,
    TM_STSR_INTERVAL_64MS = 7,
    TM_STSR_INTERVAL_128MS = 8,
    TM_STSR_INTERVAL_256MS = 9,
    TM_STSR_INTERVAL_MAX = 10,
};

// Line mode of the decoder: true EMD, false ESD. Set before mvb_init.
extern BOOLEAN1 MVB_Enable_EMD;
// Driver version, 2.1.1 once mvb_init has started. The bus thread brings the
// controller up while the DDU display page may read these on the GUI thread.
extern std::atomic<UNSIGNED32> mvb_major_version;
extern std::atomic<UNSIGNED32> mvb_minor_version;
extern std::atomic<UNSIGNED32> mvb_build_number;

// All results: 0 success, -1 failure.
INTEGER8 mvb_init();
INTEGER8 mvb_activate();
INTEGER8 mvb_setDeviceAddress(UNSIGNED16 ldeviceAddr);
INTEGER8 mvb_configureSTSR(TM_STSR_INTERVAL linterval, UNSIGNED16 lnoOfDocks);
INTEGER8 mvb_enableMVBCModes();
void mvb_formatPIT();
void mvb_formatPCS();
void mvb_formatDataArea();
// 0xFF when the confirmation register reads 0xFF, else 0.
UNSIGNED16 mvb_getDeviceAddress();
// Formats the port tables and the data area again; the link stays open.
void closePort();

// A check the bring-up makes before each of its exchanges: once it returns
// true the bring-up stops, as failed, without waiting on the controller
// (the bus thread's demonstration mode does no bus work). A step cut short
// that way logs no fault: the controller did nothing wrong. nullptr: none;
// setting a check starts a new bring-up for mvb_bringUpAbandoned().
void mvb_setBringUpAbandon(bool (*abandon)());
// Whether the check has ended the bring-up since it was set: it held at
// one of the bring-up's looks or holds now (an exchange cut short by the
// link's own abandon check ends the step without another look).
bool mvb_bringUpAbandoned();

// Register read-modify-write: ORs `ldata_buff` into the word at the address.
INTEGER8 mvb_setInternalReg(UNSIGNED16 ltm_address_offset, UNSIGNED16 ldata_buff);
// Busy wait of `lwait` counts.
void mvb_waitUntill(UNSIGNED32 lwait);
