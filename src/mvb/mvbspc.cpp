#include "mvb/mvbspc.h"

#include "mvb/parity_marks.h"
#include "platform/log_areas.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

INTEGER32 si_fileHandler = -1;
UNSIGNED8 si_ReadCmdInProgress = 0;
UNSIGNED8 siu_ReadByteFailure = 0;

namespace {

using Clock = std::chrono::steady_clock;

// Read at every exchange; a test may change it while the bus thread runs.
std::atomic<int> replyTimeoutMs{kSiuDefaultReplyTimeoutMs};
SiuLinkStats stats;
std::atomic<unsigned long long> failedExchanges{0};

// The line settings the device had before the link configured it, restored
// when the link is closed. A terminal keeps its settings while anything
// holds it open, and setting the same parity again on a line that cannot
// keep it (a pseudo-terminal) is refused; restored, the device is met at
// the next opening as it was met at the first.
termios settingsFound{};
int settingsFoundFd = -1;

// After a read reply of 0x15 0x15 a third 0x15 would make it a refusal; it
// follows within a few byte times, so this short wait settles it.
constexpr int kNakSettleMs = 2;

Clock::time_point deadlineFromNow(int milliseconds)
{
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Asked between the slices of every wait; true ends the wait (the bus
// thread's stop request). Set and read by the link's one thread only.
bool (*waitAbandon)() = nullptr;
// Called between the same slices (the bus thread's watch over a cycle that
// stalls on the link, which acts while a wait goes on).
std::function<void()> waitWatch;
constexpr int kAbandonSliceMs = 20;
// Set when a wait of the exchange in progress was abandoned: the stop cut
// it short, the controller did not fail it.
bool exchangeAbandoned = false;

// The run of failed exchanges in progress: how many, and the time the link
// spent in them, each from its start to its failure. Only time in use
// counts: a link left unused after a failed exchange (no cab, a
// demonstration, a pause between bring-ups) is not failing meanwhile, and
// its next exchange finds out whether the controller answers. A good
// exchange ends the run.
Clock::time_point exchangeBegan{};
bool exchangeOpen = false;
bool failing = false;
Clock::duration failedFor{};
unsigned long long failedInARow = 0;
// How long a run of failed exchanges goes on before the link gives up its
// waits (siu_setGiveUpAfterFailingFor); 0 never.
int giveUpAfterFailingMs = 0;

// Marks the start of an exchange: the time from here to its failure is
// failing time.
void openExchange()
{
    exchangeBegan = Clock::now();
    exchangeOpen = true;
    exchangeAbandoned = false;
}

// When the link gives up every wait of the exchange in progress: once the
// run's failing time, this exchange's included, reaches the allowance; or
// never.
Clock::time_point giveUpAt()
{
    if (!failing || giveUpAfterFailingMs <= 0)
        return Clock::time_point::max();
    return exchangeBegan + (std::chrono::milliseconds(giveUpAfterFailingMs) - failedFor);
}

// Waits until the descriptor is ready for `events` or the deadline passes:
// 1 ready, 0 timed out, -1 error, hang-up, a wait abandoned or given up.
int waitFor(int fd, short events, Clock::time_point deadline)
{
    const auto givenUp = giveUpAt();
    const bool cut = givenUp < deadline;
    if (cut)
        deadline = givenUp;
    for (;;) {
        const auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - Clock::now());
        int ms = remaining.count() <= 0 ? 0 : int((remaining.count() + 999) / 1000);
        if (waitWatch)
            waitWatch();
        if (waitAbandon && waitAbandon()) {
            exchangeAbandoned = true;
            return -1;
        }
        if (waitAbandon || waitWatch)
            ms = std::min(ms, kAbandonSliceMs);
        pollfd p{fd, events, 0};
        ++stats.systemCalls;
        const int r = ::poll(&p, 1, ms);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0) {
            if (Clock::now() >= deadline)
                return cut ? -1 : 0;
            continue;
        }
        if (p.revents & events)
            return 1;
        return -1; // POLLERR, POLLHUP or POLLNVAL without the wanted event
    }
}

// Waits for reply bytes, adding the time to the link's statistics.
int waitForReply(int fd, Clock::time_point deadline)
{
    const auto start = Clock::now();
    const int ready = waitFor(fd, POLLIN, deadline);
    stats.waitNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
        Clock::now() - start).count();
    return ready;
}

// Adds the time of a system call to the link's statistics.
class SystemCallTimer {
public:
    SystemCallTimer() : start_(Clock::now()) {}
    ~SystemCallTimer()
    {
        stats.systemCallNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
            Clock::now() - start_).count();
    }

private:
    Clock::time_point start_;
};

// Whether the terminal has hung up (or the descriptor is no longer valid):
// what poll says at once, without waiting.
bool hungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    ++stats.systemCalls;
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Reads what is waiting, without blocking; bytes read, 0 for nothing, -1 on
// an error or hang-up. A read of no bytes is a hang-up only when poll says
// so: a terminal whose reads are set never to wait (VMIN and VTIME 0, as a
// serial library may leave a line it opened) returns no bytes for "nothing
// waiting", the refusal of a moment that the exchange waits out.
ssize_t readAvailable(int fd, UNSIGNED8 *buffer, size_t capacity)
{
    const SystemCallTimer timer;
    for (;;) {
        ++stats.systemCalls;
        const ssize_t r = ::read(fd, buffer, capacity);
        if (r > 0)
            return r;
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (r == 0 && capacity > 0 && !hungUp(fd))
            return 0;
        return -1; // an error, or end of file on a hung-up terminal
    }
}

// The driver's marking of bytes received with a parity or framing error,
// undone by every read of the line.
ParityMarkDecoder marks;

// What one read of the line brought.
struct LineRead {
    ssize_t raw = 0;  // bytes the read returned; -1 an error or hang-up
    size_t bytes = 0; // the line's bytes decoded from them, in place
    size_t bad = 0;   // of them, those received with an error
};

// Reads what is waiting, without blocking, and decodes the marking: a mark
// of the driver's is one line byte, and a read may end in the middle of one
// (raw bytes, no line byte yet).
LineRead readLine(int fd, UNSIGNED8 *buffer, size_t capacity)
{
    LineRead got;
    got.raw = readAvailable(fd, buffer, capacity);
    if (got.raw > 0) {
        const ParityMarkDecoder::Decoded decoded = marks.decode(buffer, size_t(got.raw));
        got.bytes = decoded.bytes;
        got.bad = decoded.bad;
        stats.lineErrors += decoded.bad;
    }
    return got;
}

// The line counts as quiet once no byte has come for this long: a few
// hundred byte times on the board, and a short part of the reply timeout.
int quietGuardMs() { return std::clamp(replyTimeoutMs.load() / 4, 1, 50); }

// False from a failed exchange, or from a byte that came while no reply
// was due, until the link is back in step. The frames carry nothing that
// ties a reply to its command, so a late reply, the late rest of one or
// noise could otherwise be taken for the reply of a later command.
bool inStep = true;

// Reply bytes the controller still owes: the rest of every reply the link
// gave up on, and the answer of every no-operation command sent to bring
// the link back in step, less what has come since. The controller answers
// in order, so once they have come, the next byte is a new command's.
size_t bytesOwed = 0;

// When the link last sent bytes and last received some: the controller
// answers within the reply timeout, so what is owed and has not come a
// reply timeout past that after the last command never comes.
Clock::time_point lastSent{};
Clock::time_point lastHeard{};
constexpr int kOwedLostAfterTimeouts = 2;

void heard(const LineRead &read)
{
    stats.bytesReceived += read.bytes;
    if (read.raw > 0)
        lastHeard = Clock::now();
}

void receivedOwed(const LineRead &read)
{
    heard(read);
    bytesOwed -= std::min(bytesOwed, read.bytes);
}

// Takes in whatever waits on the line, without waiting for more; the bytes
// read (a part of a mark too), or -1 on an error or hang-up.
ssize_t dropWaitingBytes(int fd)
{
    UNSIGNED8 scratch[64];
    ssize_t dropped = 0;
    for (int reads = 0; reads < 64; ++reads) {
        const LineRead r = readLine(fd, scratch, sizeof scratch);
        if (r.raw < 0)
            return -1;
        if (r.raw == 0)
            break;
        receivedOwed(r);
        dropped += r.raw;
    }
    return dropped;
}

// Waits for the bytes still owed until they have come or are lost: once
// the line has stayed quiet for a reply timeout past the reply timeout of
// the last command sent (a controller that lost a byte on the line, or
// never sent it, is not asked again and again for it). False on an error,
// a hang-up or an abandoned wait.
bool awaitOwedOrLost(int fd)
{
    const auto timeout = std::chrono::milliseconds(replyTimeoutMs.load());
    const auto guard = std::chrono::milliseconds(quietGuardMs());
    UNSIGNED8 scratch[64];
    while (bytesOwed > 0) {
        const auto lostAt = std::max(lastSent + kOwedLostAfterTimeouts * timeout, lastHeard + guard);
        const int ready = waitForReply(fd, lostAt);
        if (ready < 0)
            return false;
        if (ready == 0) {
            stats.bytesForgotten += bytesOwed;
            bytesOwed = 0;
            return true;
        }
        const LineRead r = readLine(fd, scratch, sizeof scratch);
        if (r.raw < 0)
            return false;
        receivedOwed(r);
    }
    return true;
}

// Brings the link back in step. The controller answers its commands in
// order: the link waits until every byte it is owed has come or is lost
// (awaitOwedOrLost), sends a no-operation command and waits, within the
// reply timeout, for its answer and anything still owed; then everything
// that arrives is dropped until the line has stayed quiet for the guard
// time. Owed bytes that do not come in time fail the exchange, whose
// command is then not sent, and stay owed until they come or are lost, so
// a controller that answers late, but within two reply timeouts, keeps
// failing exchanges and never has a late answer taken for a later reply.
// A device that never falls quiet holds the link for at most one reply
// timeout after the owed bytes.
bool resynchronise(int fd)
{
    if (dropWaitingBytes(fd) < 0 || !awaitOwedOrLost(fd))
        return false;
    const UNSIGNED8 probe = SIU_NO_OPERATION_CMD;
    if (siu_send(&probe, 1) != 0)
        return false;
    ++bytesOwed;
    const auto answered = deadlineFromNow(replyTimeoutMs);
    UNSIGNED8 scratch[64];
    while (bytesOwed > 0) {
        if (waitForReply(fd, answered) != 1)
            return false;
        const LineRead r = readLine(fd, scratch, sizeof scratch);
        if (r.raw < 0)
            return false;
        receivedOwed(r);
    }
    const auto limit = deadlineFromNow(replyTimeoutMs);
    for (;;) {
        const auto quietUntil = deadlineFromNow(quietGuardMs());
        if (quietUntil > limit)
            return false;
        const int ready = waitFor(fd, POLLIN, quietUntil);
        if (ready == 0)
            return true;
        if (ready < 0)
            return false;
        const LineRead r = readLine(fd, scratch, sizeof scratch);
        if (r.raw < 0)
            return false;
        receivedOwed(r);
    }
}

// Fails an exchange whose command was sent and of whose reply
// `missingBytes` have not come: they are owed from now on.
bool failExchange(size_t missingBytes = 0)
{
    ++stats.failures;
    failedExchanges.fetch_add(1, std::memory_order_relaxed);
    siu_ReadByteFailure = 1;
    inStep = false;
    bytesOwed += missingBytes;
    // An exchange the stop cut short says nothing of the controller: it
    // neither starts nor lengthens a run that would lose the link.
    if (exchangeAbandoned) {
        exchangeOpen = false;
        return false;
    }
    if (!failing) {
        failing = true;
        failedFor = Clock::duration::zero();
    }
    if (exchangeOpen)
        failedFor += Clock::now() - exchangeBegan;
    exchangeOpen = false;
    ++failedInARow;
    return false;
}

void endFailingRun()
{
    failing = false;
    exchangeOpen = false;
    failedFor = Clock::duration::zero();
    failedInARow = 0;
}

// True when a read reply holds the refusal pattern 0x15 0x15 at a word.
bool looksRefused(const UNSIGNED8 *reply, size_t bytes)
{
    for (size_t i = 0; i + 1 < bytes; i += kSiuReadReplyBytes) {
        if (reply[i] == SIU_NAK && reply[i + 1] == SIU_NAK)
            return true;
    }
    return false;
}

// Collects exactly `expected` reply bytes within the reply timeout: one
// poll and one read when the reply arrives whole, another pair for each
// part of a reply that arrives split. A reply that is missing, short, too
// long, holds a byte received with a parity or framing error, or (for read
// replies) is refused fails the exchange; the bytes still missing of a
// reply that stopped short are owed. A bad byte fails it at once: it may
// have taken the place of a reply byte, or come ahead of the reply as
// noise, whose last byte then comes after and is dropped as the link
// resynchronises. The count alone cannot tell an earlier reply's late bytes
// from this one's (a late byte and a short reply make two), so this relies
// on the link being in step when the command was sent (beginExchange).
bool collectReply(UNSIGNED8 *reply, size_t expected, bool readReplies)
{
    // A reply collected on its own (siu_receiveByte without a command of
    // this link's) is a use of the link too.
    if (!exchangeOpen)
        openExchange();
    const int fd = si_fileHandler;
    if (fd < 0)
        return failExchange();
    const auto deadline = deadlineFromNow(replyTimeoutMs);
    UNSIGNED8 buffer[64];
    size_t got = 0;
    while (got < expected) {
        if (waitForReply(fd, deadline) != 1)
            return failExchange(expected - got);
        const LineRead r = readLine(fd, buffer + got, sizeof buffer - got);
        if (r.raw < 0)
            return failExchange(expected - got);
        got += r.bytes;
        heard(r);
        if (r.bad > 0)
            return failExchange(expected - std::min(got, expected));
    }
    if (got > expected)
        return failExchange();
    if (readReplies && looksRefused(buffer, expected)) {
        const auto settle = std::min(deadline, deadlineFromNow(kNakSettleMs));
        const int more = waitFor(fd, POLLIN, settle);
        if (more < 0) // not settled: a hang-up, or a wait abandoned or given up
            return failExchange();
        if (more == 1) {
            const LineRead r = readLine(fd, buffer + got, sizeof buffer - got);
            if (r.raw != 0) {
                heard(r);
                return failExchange();
            }
        }
    }
    std::memcpy(reply, buffer, expected);
    endFailingRun(); // the controller answered
    return true;
}

// Starts a command exchange: counts it, and after a failed exchange first
// brings the link back in step, so that no byte of that exchange's reply is
// taken for this one's. A link in step looks for waiting bytes (one read
// that finds none): a byte that came while no reply was due is noise, and
// the link is brought back in step before the command, so that the noise
// is not taken for the start of its reply. False when the link is closed,
// has given up (siu_setGiveUpAfterFailingFor) or the controller does not
// answer the resynchronisation (the command is then not sent).
bool beginExchange()
{
    ++stats.exchanges;
    openExchange();
    const int fd = si_fileHandler;
    if (fd < 0 || exchangeBegan >= giveUpAt())
        return false;
    if (inStep) {
        const ssize_t stray = dropWaitingBytes(fd);
        if (stray < 0)
            return false;
        inStep = stray == 0;
    }
    if (!inStep && !resynchronise(fd))
        return false;
    inStep = true;
    return true;
}

bool exchange(const UNSIGNED8 *frame, size_t frameBytes, UNSIGNED8 *reply, size_t replyBytes,
              bool readReplies)
{
    if (!beginExchange() || siu_send(frame, frameBytes) != 0)
        return failExchange();
    return collectReply(reply, replyBytes, readReplies);
}

} // namespace

INTEGER32 siu_Init()
{
    qCDebug(logarea::bus, "*********************************");
    qCDebug(logarea::bus, "SIU:Initializing UART...");
    siu_Close();
    si_fileHandler = siu_openPort();
    if (si_fileHandler == -1) {
        qCDebug(logarea::bus, "SIU:Open Port failed!");
        return -1;
    }
    if (siu_configPort(si_fileHandler) == -1) {
        qCDebug(logarea::bus, "SIU:Port Configuration failed!");
        // A link that is not configured is not used: every later command
        // fails instead of talking at the wrong speed.
        siu_Close();
        return -1;
    }
    si_ReadCmdInProgress = 0;
    siu_ReadByteFailure = 0;
    // A link opened afresh starts in step, owing nothing (what the
    // controller left unanswered is given up with the link it was owed on),
    // once what waited on the line from before is dropped; if it cannot be,
    // the first exchange resynchronises.
    inStep = ::tcflush(si_fileHandler, TCIFLUSH) == 0;
    marks.reset();
    bytesOwed = 0;
    lastSent = lastHeard = Clock::now();
    endFailingRun();
    qCDebug(logarea::bus, "SIU:Success!");
    qCDebug(logarea::bus, "*********************************");
    return 0;
}

INTEGER32 siu_openPort()
{
    const QByteArray path = platform::mvbSerialDevice().toLocal8Bit();
    // The descriptor stays non-blocking: every wait on the device goes
    // through poll with the reply timeout, so none can hang.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // As the system's error report writes it, with the device it could
        // not open, through the log, whose bound holds it: the bring-up
        // tries again every few seconds for as long as the device cannot be
        // opened, each time with the same line.
        const int error = errno;
        qCWarning(logarea::bus, "open_port: Unable to open port - %s: %s", path.constData(), std::strerror(error));
        return -1;
    }
    return fd;
}

INTEGER32 siu_configPort(INTEGER32 portHandler)
{
    // Low latency makes the serial driver hand each received byte on at
    // once; a pseudo-terminal or a plain UART driver may refuse it.
    serial_struct serial{};
    if (::ioctl(portHandler, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        if (::ioctl(portHandler, TIOCSSERIAL, &serial) != 0)
            qCDebug(logarea::bus, "SIU:Low latency mode refused by the serial driver");
    } else {
        qCDebug(logarea::bus, "SIU:Low latency mode not available on this device");
    }

    termios tio{};
    if (::tcgetattr(portHandler, &tio) != 0)
        return -1;
    settingsFound = tio;
    settingsFoundFd = portHandler;
    if (siu_linkSettings(&tio) != 0)
        return -1;
    return ::tcsetattr(portHandler, TCSANOW, &tio) == 0 ? 0 : -1;
}

INTEGER32 siu_linkSettings(termios *tio)
{
    if (::cfsetispeed(tio, B460800) != 0 || ::cfsetospeed(tio, B460800) != 0)
        return -1;
    tio->c_cflag |= CLOCAL | CREAD;
    tio->c_cflag &= ~CSTOPB;
    tio->c_cflag &= ~CSIZE;
    tio->c_cflag |= PARENB | PARODD | CS8;
    // Raw input and output: no line editing, signals, echo, flow-control
    // characters or byte translation of the binary frames; hardware flow
    // control stays as the driver has it. Parity is checked on input, and
    // a byte received with a parity or framing error, or a break, is handed
    // over marked (0xFF 0x00 x, a good 0xFF as 0xFF 0xFF), so that the link
    // sees where a bad byte came: a reply holding one fails its exchange.
    // Dropping such bytes (IGNPAR) would hide where one was: a reply byte
    // that came garbled would leave the reply short, waited for as owed
    // until given up as lost, and with a noise byte of good parity would
    // make up a whole, wrong reply.
    tio->c_lflag &= ~(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
    tio->c_iflag = INPCK | PARMRK;
    tio->c_oflag &= ~OPOST;
    // Reads return what has arrived; every wait is bounded by poll.
    tio->c_cc[VMIN] = 0;
    tio->c_cc[VTIME] = 10;
    return 0;
}

INTEGER32 siu_sendByte(UNSIGNED8 data)
{
    return siu_send(&data, 1);
}

INTEGER32 siu_send(const UNSIGNED8 *data, size_t numOfBytes)
{
    const int fd = si_fileHandler;
    if (fd < 0)
        return -1;
    const auto deadline = deadlineFromNow(replyTimeoutMs);
    // A write the port refuses for a moment (interrupted, no room yet, only
    // a part taken) is made again within the reply timeout: only an error
    // (a hang-up) or no room for that long fails it.
    size_t done = 0;
    while (done < numOfBytes) {
        ssize_t w;
        {
            const SystemCallTimer timer;
            ++stats.systemCalls;
            w = ::write(fd, data + done, numOfBytes - done);
        }
        if (w > 0) {
            done += size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline) == 1)
            continue;
        stats.bytesSent += done;
        lastSent = Clock::now();
        return -1;
    }
    stats.bytesSent += done;
    lastSent = Clock::now();
    return 0;
}

UNSIGNED16 siu_receiveByte()
{
    UNSIGNED8 reply[kSiuReadReplyBytes] = {0, 0};
    const bool read = si_ReadCmdInProgress == 1;
    if (!collectReply(reply, read ? kSiuReadReplyBytes : 1, read))
        return 0xFFFF;
    if (read) {
        si_ReadCmdInProgress = 0;
        return UNSIGNED16(reply[1] << 8 | reply[0]);
    }
    return reply[0];
}

void siu_generateAddress(UNSIGNED16 address, UNSIGNED8 *d)
{
    const UNSIGNED16 word = address >> 1;
    d[0] = UNSIGNED8(word & 0x1F);
    d[1] = UNSIGNED8((word >> 5) & 0x7F);
    d[2] = UNSIGNED8((word >> 12) & 0xFF);
}

void siu_buildReadFrame(UNSIGNED16 address, UNSIGNED8 *frame)
{
    siu_generateAddress(address, frame);
    frame[0] |= SIU_READ_CMD;
}

UNSIGNED16 siu_ReadCommand(UNSIGNED16 address)
{
    UNSIGNED8 frame[kSiuReadFrameBytes];
    siu_buildReadFrame(address, frame);
    si_ReadCmdInProgress = 1;
    // One write of the whole frame: the same bytes on the wire as three
    // one-byte writes, for a third of the system calls.
    if (!beginExchange() || siu_send(frame, sizeof frame) != 0) {
        failExchange();
        return 0xFFFF;
    }
    return siu_receiveByte();
}

INTEGER8 siu_WriteCommand(UNSIGNED16 address, UNSIGNED16 value)
{
    UNSIGNED8 frame[kSiuWriteFrameBytes];
    siu_generateAddress(address, frame);
    frame[0] |= SIU_WRITE_CMD;
    frame[3] = UNSIGNED8(value & 0xFF);
    frame[4] = UNSIGNED8(value >> 8);
    // The reply belongs to this write, whatever an earlier read left.
    si_ReadCmdInProgress = 0;
    if (!beginExchange() || siu_send(frame, sizeof frame) != 0) {
        failExchange();
        return -1;
    }
    const UNSIGNED16 reply = siu_receiveByte();
    // No reply is no acknowledge.
    return (reply == 0xFFFF || reply == SIU_NAK) ? -1 : 0;
}

INTEGER8 siu_nopCommand()
{
    const UNSIGNED8 frame = SIU_NO_OPERATION_CMD;
    si_ReadCmdInProgress = 0;
    if (!beginExchange() || siu_send(&frame, 1) != 0) {
        failExchange();
        return -1;
    }
    const UNSIGNED16 reply = siu_receiveByte();
    return (reply == 0xFFFF || reply == SIU_NAK) ? -1 : 0;
}

INTEGER32 siu_readWord(UNSIGNED16 address, UNSIGNED16 *value)
{
    UNSIGNED16 word = 0;
    if (siu_readBatch(&address, 1, &word) != 0)
        return -1;
    *value = word;
    return 0;
}

INTEGER32 siu_readBatch(const UNSIGNED16 *addresses, int count, UNSIGNED16 *words)
{
    if (count < 1 || count > kSiuMaxBatch)
        return -1;
    UNSIGNED8 frames[kSiuMaxBatch * kSiuReadFrameBytes];
    for (int i = 0; i < count; ++i)
        siu_buildReadFrame(addresses[i], frames + i * kSiuReadFrameBytes);
    UNSIGNED8 reply[kSiuMaxBatch * kSiuReadReplyBytes];
    si_ReadCmdInProgress = 1;
    if (!exchange(frames, size_t(count) * kSiuReadFrameBytes, reply,
                  size_t(count) * kSiuReadReplyBytes, true))
        return -1;
    si_ReadCmdInProgress = 0;
    for (int i = 0; i < count; ++i)
        words[i] = UNSIGNED16(reply[2 * i + 1] << 8 | reply[2 * i]);
    return 0;
}

void siu_Close()
{
    const int fd = si_fileHandler;
    si_fileHandler = -1;
    if (fd < 0)
        return;
    if (fd == settingsFoundFd && ::tcsetattr(fd, TCSANOW, &settingsFound) != 0)
        qCDebug(logarea::bus, "SIU:Line settings not restored (the device may have hung up)");
    settingsFoundFd = -1;
    if (::close(fd) != 0)
        qCDebug(logarea::bus, "SIU:Closing the device failed");
}

void siu_setWaitAbandon(bool (*abandon)()) { waitAbandon = abandon; }

void siu_setWaitWatch(std::function<void()> watch) { waitWatch = std::move(watch); }

void siu_setGiveUpAfterFailingFor(int milliseconds) { giveUpAfterFailingMs = std::max(0, milliseconds); }

SiuFailingRun siu_failingRun()
{
    SiuFailingRun run;
    if (!failing)
        return run;
    run.exchanges = failedInARow;
    run.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(failedFor).count();
    return run;
}

void siu_setReplyTimeout(int milliseconds)
{
    replyTimeoutMs = std::max(1, milliseconds);
}

int siu_replyTimeout() { return replyTimeoutMs.load(); }

SiuLinkStats siu_linkStats() { return stats; }

void siu_resetLinkStats() { stats = SiuLinkStats{}; }

unsigned long long siu_failedExchanges() { return failedExchanges.load(std::memory_order_relaxed); }
