#pragma once
// Serial link to the MVB controller's serial interface unit (SIU).
//
// Every access to the controller's 64 KB traffic memory is one SIU command on
// the UART: a 3-byte read frame answered by the word (low byte first), or a
// 5-byte write frame answered by one byte (0x15 refuses it). The link is used
// by one thread only: the bus thread, which also runs the bring-up.
//
// Every exchange waits for its whole reply, at most the reply timeout (1 s on
// the board): one read that finds no waiting byte, one write of the frames,
// one poll and one read when the reply arrives whole. A reply that is
// missing, short, too long or refused is a failed exchange. As the frames
// carry nothing that ties a reply to its command, the link is then out of
// step until the next exchange resynchronises it: the link waits for every
// byte the controller still owes (the rest of the failed replies), sends a
// no-operation command, waits for its answer, which comes last as the
// controller answers in order, and drops what comes after it until the line
// stays quiet. So no byte of a failed exchange's reply, and no answer to a
// no-operation command, however late within two reply timeouts, is taken for
// a later reply. The controller answers within its reply timeout: owed bytes
// that have not come once the line has stayed quiet for a reply timeout past
// the reply timeout of the last command sent were lost on the line (or never
// sent) and are forgotten, so one lost byte costs one or two failed
// exchanges, never the link. A byte that waits on the line before a command
// is sent came while no reply was due (noise): the link resynchronises
// before the command rather than take it for the start of the reply.
//
// A call the port refuses for a moment is no failed exchange: a call
// interrupted by a signal is made again, a write refused for want of room
// or taken in part waits for room and goes on, and a read that finds
// nothing (would block, or returns no bytes on a line set never to wait)
// waits for the reply, all within the reply timeout. Only a hang-up (poll
// says so, or a read or write fails) fails an exchange at once: a device
// that is gone.
//
// The line's parity is checked: the serial driver marks each byte received
// with a parity or framing error (and a break), and a reply holding one
// fails its exchange, as a reply short of a byte does, so such a byte is
// never taken for data. A noise byte whose parity happens to be right is
// still a byte like any other.

#include "mvb/mvb_types.h"

#include <cstddef>
#include <functional>

struct termios;

enum SIU_COMMAND_TYPE : UNSIGNED8 {
    SIU_NO_OPERATION_CMD = 0x80,
    SIU_READ_CMD = 0xA0,
    SIU_WRITE_CMD = 0xC0,
    SIU_READ_PORT_CMD = 0xE0, // defined by the SIU, never sent
    SIU_ACK = 0x06,
    SIU_NAK = 0x15,
};

constexpr int kSiuReadFrameBytes = 3;
constexpr int kSiuWriteFrameBytes = 5;
constexpr int kSiuReadReplyBytes = 2;
// The most read frames sent in one exchange.
constexpr int kSiuMaxBatch = 4;
constexpr int kSiuDefaultReplyTimeoutMs = 1000;

// Descriptor of the open UART; -1 while the link is not usable.
extern INTEGER32 si_fileHandler;
// 1 from sending a read command until its reply has been decoded.
extern UNSIGNED8 si_ReadCmdInProgress;
// Set to 1 by every failed exchange; cleared by the register
// read-modify-write before its read.
extern UNSIGNED8 siu_ReadByteFailure;

// Opens and configures the UART; 0 on success, -1 otherwise (the link then
// stays closed, so every later command fails).
INTEGER32 siu_Init();
// Opens the MVB serial device; the descriptor or -1.
INTEGER32 siu_openPort();
// 460800 baud, 8 data bits, odd parity, 1 stop bit, raw, with the parity
// of received bytes checked and errors marked; 0 or -1.
INTEGER32 siu_configPort(INTEGER32 portHandler);
// The link's settings applied to terminal attributes; -1 when the speed is
// refused.
INTEGER32 siu_linkSettings(termios *tio);

// Sends bytes on the link within the reply timeout; 0 or -1.
INTEGER32 siu_sendByte(UNSIGNED8 data);
INTEGER32 siu_send(const UNSIGNED8 *data, size_t numOfBytes);
// Collects the reply to the command just sent: the word of a read command,
// the byte of any other; 0xFFFF (and siu_ReadByteFailure set) on failure.
UNSIGNED16 siu_receiveByte();

// The three address bytes of a traffic-memory byte address.
void siu_generateAddress(UNSIGNED16 address, UNSIGNED8 *d);
// The 3-byte read frame of a byte address.
void siu_buildReadFrame(UNSIGNED16 address, UNSIGNED8 *frame);

// Reads one word; 0xFFFF with siu_ReadByteFailure set when it fails.
UNSIGNED16 siu_ReadCommand(UNSIGNED16 address);
// Writes one word; -1 when refused or not answered, else 0.
INTEGER8 siu_WriteCommand(UNSIGNED16 address, UNSIGNED16 value);
INTEGER8 siu_nopCommand();

// Reads one word and says whether it worked; 0 or -1.
INTEGER32 siu_readWord(UNSIGNED16 address, UNSIGNED16 *value);
// Reads `count` (1 to kSiuMaxBatch) words with one write of their read frames
// and one collected reply; 0 when every word arrived, else -1 and `words`
// untouched.
INTEGER32 siu_readBatch(const UNSIGNED16 *addresses, int count, UNSIGNED16 *words);

// Closes the link, giving the device back the line settings it had before
// siu_configPort (the bus thread closes it after a lost link and after a
// failed bring-up, and opens it afresh for the next).
void siu_Close();
// A check that every wait of the link makes at least every 20 ms: once it
// returns true the exchange in progress fails at once instead of waiting
// out its reply timeout (the bus thread's stop request); it is no failure
// of the controller's, so siu_failingRun leaves it out. nullptr: none.
void siu_setWaitAbandon(bool (*abandon)());
// Called at least every 20 ms of every wait of the link, on the link's
// thread, before the abandon check: the bus thread's watch over a cycle
// that stalls, which must act while an exchange is still waiting (the
// no-data image is due 3 s after the last completed cycle, whatever
// exchange is in progress then). It must not use the link. nullptr: none.
void siu_setWaitWatch(std::function<void()> watch);

// The run of failed exchanges in progress: how many in a row, and the
// milliseconds the link spent failing in them, each from its start to its
// failure (a resynchronisation included); {0, -1} once an exchange has
// worked, and on a link opened afresh. Time between exchanges is not
// failing time: a link left unused after a failed exchange (a pause of the
// bus thread's) has not failed meanwhile, and the next exchange tells
// whether the controller answers. A link used without pause fails for
// about the time since its first failed exchange began.
struct SiuFailingRun {
    unsigned long long exchanges = 0;
    long long milliseconds = -1;
};
SiuFailingRun siu_failingRun();
// Once a run of failed exchanges has failed for this long (as
// siu_failingRun counts it, the exchange in progress included), every wait
// of the link ends at once, failing its exchange, and no further command is
// sent (the bus thread's loss rule: the link counts as lost on time however
// long the exchange in progress would still wait). 0: never.
void siu_setGiveUpAfterFailingFor(int milliseconds);
// The reply timeout in milliseconds (tests shorten it, also while the bus
// thread runs: each exchange takes the value in force when it starts).
void siu_setReplyTimeout(int milliseconds);
int siu_replyTimeout();

// Counts of the link's exchanges since the last reset.
struct SiuLinkStats {
    unsigned long long exchanges = 0;
    unsigned long long bytesSent = 0;
    unsigned long long bytesReceived = 0;
    unsigned long long failures = 0;
    // Owed reply bytes that never came and were given up as lost.
    unsigned long long bytesForgotten = 0;
    // Bytes received with a parity or framing error, or breaks.
    unsigned long long lineErrors = 0;
    // Time spent waiting for replies, so that the driver's own time per
    // exchange can be told apart from the peer's.
    unsigned long long waitNanoseconds = 0;
    // Time spent in the system calls that send and read (not waiting).
    unsigned long long systemCallNanoseconds = 0;
    // Polls, reads and writes made on the device: four an exchange whose
    // reply arrives whole (the read that finds no waiting byte, one write,
    // one poll, one read).
    unsigned long long systemCalls = 0;
};
SiuLinkStats siu_linkStats();
void siu_resetLinkStats();
// Failed exchanges since the program started; unlike siu_linkStats() it may
// be read from any thread while the bus thread uses the link.
unsigned long long siu_failedExchanges();
