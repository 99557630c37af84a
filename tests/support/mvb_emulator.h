#pragma once
// An MVB controller behind its serial interface unit, on a pseudo-terminal.
//
// The driver opens devicePath() as its serial link (DDU_MVB_TTY). The
// emulator answers the SIU frames (3-byte reads, 5-byte writes, batches of
// reads) from a 64 KB traffic memory with the controller's registers and
// their reset-time aliases, the port index table, the port control and
// status entries and the two data pages of each port. Its sink-time
// supervision counts port freshness in emulated milliseconds that the test
// advances (or, in real-time mode, with the steady clock).
//
// The vehicle side (MvbVehicleSide) plays the other units on the bus: it
// publishes sink ports, reads what the display sends, and sets error bits.
// Fault rules make the SIU refuse, stay silent, answer short, split, late or
// with other bytes, put noise on the line ahead of a reply, or garble a
// reply byte. Every public function is thread-safe; the emulator answers
// from its own thread.

#include "support/pseudo_terminal.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

// The bus as the other vehicle units see it; a scripted vehicle drives this.
class MvbVehicleSide {
public:
    virtual ~MvbVehicleSide() = default;
    // Starts sending sink port `logAddr` with these words: once the display
    // has configured the port (and the controller is in full operation) the
    // controller stores them in the page that is not valid, flips the valid
    // page and keeps the freshness at 0 for as long as the port is sent.
    virtual void publish(quint16 logAddr, const QVector<quint16> &words) = 0;
    // Stops sending the port: its freshness counts on from its last refresh.
    virtual void stopPort(quint16 logAddr) = 0;
    // The words the display sends in source port `logAddr` (its valid page);
    // empty while the address is not configured as a source.
    virtual QVector<quint16> sourceWords(quint16 logAddr) const = 0;
    // Sets the error bits (0-4) of the port's status word.
    virtual void setPortErrors(quint16 logAddr, quint16 bits) = 0;
    // Moves the emulated time on.
    virtual void advanceMs(quint32 milliseconds) = 0;
    virtual quint64 nowMs() const = 0;
};

class MvbEmulator : public MvbVehicleSide {
public:
    struct Options {
        // Freshness counts with the steady clock instead of advanceMs.
        bool realTime = false;
        // Replies leave after the wire time of the frame and the reply.
        bool wireTime = false;
        // The answering thread polls without sleeping, so that the driver's
        // writes need not wake it (benchmarks: keeps the cost of waking the
        // emulator out of the driver's measured time). Uses a whole core.
        bool busyPoll = false;
        // Each reply byte leaves on its own, kBytewiseGapUs after the one
        // before, as a UART hands received bytes to the reader one by one:
        // a reader may find a reply's first byte alone on the line.
        bool bytewise = false;
        // Noise and garbled bytes said to carry a parity error reach the
        // reader as a serial driver hands such bytes over under the input
        // settings the reader gave the terminal: as they came when parity
        // is not checked (INPCK clear), dropped (IGNPAR), marked 0xFF 0x00 x
        // (PARMRK; a good 0xFF then comes doubled) or else as 0x00. A
        // pseudo-terminal carries no parity and marks nothing itself, and
        // under PARMRK doubles every 0xFF it is handed: so the emulator takes
        // the marking over, clearing PARMRK on the terminal as soon as a
        // command comes after the reader set it, and doubles each 0xFF it
        // sends itself. Costs a look at the settings every command.
        bool lineErrors = false;
        // Serves one program after another, as a controller serves its host
        // again after the host restarts: once no program has held the
        // terminal for kHostGoneMs, the line gets back the settings it had
        // at first, with nothing waiting on it (the controller keeps its
        // memory, as a real one does until the host brings it up again).
        // The terminal keeps what the last program set but the parity bit,
        // which a pseudo-terminal cannot hold, and the C library reports a
        // request that changes nothing else as invalid: without this the
        // next program's line configuration fails. Looks every
        // kHostLookMs, letting go of the emulator's own end for a moment.
        bool freshLineForEachHost = false;
    };
    static constexpr int kHostGoneMs = 200;
    static constexpr int kHostLookMs = 100;
    static constexpr int kBytewiseGapUs = 2000;

    enum class Fault {
        Nak,     // refuses: 0x15 (0x15 0x15 0x15 for a read), after `delayMs`; not executed
        Silence, // no reply; not executed
        OneByte, // only the first byte of the reply
        Split,   // the first byte, then the rest after `delayMs`
        Delay,   // the reply after `delayMs`
        Replace, // `bytes` instead of the reply
        LostByte, // executed; the reply leaves without its byte `lostByte` (0 the first)
        Garbled,  // executed; the reply's byte `garbledByte` has a bit flipped and a parity error
        None,     // answers as usual: a rule for `noiseAhead` alone
    };
    enum Command : int { AnyCommand = 0, NoOperationCommand = 0x80, ReadCommand = 0xA0, WriteCommand = 0xC0 };
    struct FaultRule {
        Fault fault = Fault::Nak;
        int address = -1;        // byte address to match, -1 any
        int command = AnyCommand;
        int skip = 0;            // matching commands let through first
        int times = 1;           // matching commands hit; -1 for ever
        int delayMs = 0; // kHeld, kWithNextReply: held back
        QByteArray bytes;
        int lostByte = 0;
        int garbledByte = 0;
        // Noise that lands on the line between the command and its reply
        // (or refusal), each byte received with a parity error when
        // `noiseParityError` (Options::lineErrors).
        QByteArray noiseAhead;
        bool noiseParityError = false;
    };
    // A reply (or its rest) held back until the test releases it: late
    // beyond any timeout, however loaded the machine.
    static constexpr int kHeld = -1;
    // A reply (or its rest) held back until the next command has been
    // answered, and sent right behind that answer (or, when the next
    // command gets none, as it arrives): late beyond any timeout, and
    // landing while the driver waits for its next reply.
    static constexpr int kWithNextReply = -2;

    struct Counters {
        quint64 frames = 0;
        quint64 reads = 0;
        quint64 writes = 0;
        quint64 nops = 0;
        quint64 exchanges = 0; // bursts of frames answered together
        quint64 bytesIn = 0;
        quint64 bytesOut = 0;
        quint64 strayBytes = 0; // bytes that began no frame
        quint64 faults = 0;
        quint64 freshLines = 0; // Options::freshLineForEachHost: lines handed back as at first
        // Writes the terminal refused for want of room (a reader that
        // stalls): the rest waits until the terminal has room again.
        quint64 refusedWrites = 0;
        // Passes of the answering thread's loop, each after a wake-up.
        quint64 passes = 0;
    };

    struct TracedCommand {
        char kind; // 'R' read, 'W' write, 'N' no-operation
        quint16 address;
        quint16 value; // written or read
        bool operator==(const TracedCommand &o) const
        {
            return kind == o.kind && address == o.address && value == o.value;
        }
    };

    MvbEmulator();
    explicit MvbEmulator(Options options);
    ~MvbEmulator() override;
    MvbEmulator(const MvbEmulator &) = delete;
    MvbEmulator &operator=(const MvbEmulator &) = delete;

    // Opens the pseudo-terminal and starts answering; false (with a message
    // in errorString) when the system refuses.
    bool start();
    void stop();
    QString devicePath() const { return pty_.slavePath(); }
    QString errorString() const { return error_; }

    // Wire time of bytes at 460800 baud, 11 bits a byte, in microseconds.
    static double wireTimeUs(quint64 bytes) { return bytes * 11 * 1e6 / 460800.0; }

    // Controller state.
    // Power-on state: memory cleared, the memory configuration register at
    // its reset value.
    void powerOn();
    // The state after a complete bring-up: 64 KB mode, full operation,
    // EMD decoder, device address confirmed, port tables clear.
    void presetOperational();
    quint16 word(quint16 address) const;
    void setWord(quint16 address, quint16 value);
    // Reads of `address` answer `value` instead of the memory.
    void forceRead(quint16 address, quint16 value);
    void clearForcedReads();
    // Reads of the first word of sink port `logAddr` (either page) answer
    // its life sign, the high byte, one further at every read: a unit that
    // counts faster than the display reads it, so each read finds the life
    // sign changed however the display's passes and the vehicle's steps
    // fall.
    void countLifeSignAtEveryRead(quint16 logAddr);
    quint16 portIndex(quint16 logAddr) const;
    // The logical addresses the display has configured as sinks, in order.
    std::vector<quint16> sinkPorts() const;

    void addFault(const FaultRule &rule);
    void clearFaults();
    // Noise on the line: bytes that answer no command, sent after the
    // replies already queued (byte by byte in the bytewise mode), each
    // received with a parity error when `parityError` (Options::lineErrors).
    void sendNoise(const QByteArray &bytes, bool parityError = false);
    // Sends the held replies now; the number of bytes released.
    int releaseHeldReplies();
    // Whether replies wait to be sent (due later, or held until the test
    // releases them; not those that wait for the next reply).
    bool repliesPending() const;
    // Bytes sent that the driver has not read yet.
    int unreadBytes() const { return pty_.unreadBytes(); }

    Counters counters() const;
    void resetCounters();
    void setTraceEnabled(bool enabled);
    std::vector<TracedCommand> trace() const;
    void clearTrace();
    // The values the display wrote into the first word of source port
    // `logAddr` (either page), in order, since tracing began or was cleared:
    // a value it sent for a few cycles only is seen however late one looks.
    QVector<quint16> tracedFirstWords(quint16 logAddr) const;

    // MvbVehicleSide
    void publish(quint16 logAddr, const QVector<quint16> &words) override;
    void stopPort(quint16 logAddr) override;
    QVector<quint16> sourceWords(quint16 logAddr) const override;
    void setPortErrors(quint16 logAddr, quint16 bits) override;
    void advanceMs(quint32 milliseconds) override;
    quint64 nowMs() const override;

private:
    using Clock = std::chrono::steady_clock;
    struct Output {
        Clock::time_point due;
        QByteArray bytes;
        bool parityError = false;
        bool asReceived = false; // already as the reader gets them
    };
    struct VehiclePort {
        QVector<quint16> words;
        bool live = false;
        bool pending = false; // published, not yet stored in a page
    };
    struct Port {
        quint16 index = 0;
        quint16 pcs = 0;
        bool valid = false;
    };

    void run();
    void receive(const char *data, int size);
    bool parseFrame(); // false when the input holds no complete frame
    void answer(char kind, quint16 address, quint16 value, int frameBytes);
    void answerFrame(char kind, quint16 address, quint16 value, int frameBytes);
    bool takeFault(char kind, quint16 address, FaultRule *hit);
    void queueReply(const QByteArray &reply, int frameBytes, int delayMs, bool parityError = false);
    void queueGarbled(const QByteArray &reply, int index, int frameBytes);
    void followReaderSettings();
    QByteArray asReceived(const Output &out) const;
    void sendDueOutputs();
    int usUntilNextOutput() const;
    void freshenLineWhenHostGone();

    static quint16 aliasOf(quint16 address);
    quint16 &cell(quint16 address) { return memory_[aliasOf(address) >> 1]; }
    quint16 cell(quint16 address) const { return memory_[aliasOf(address) >> 1]; }
    quint16 readMemory(quint16 address) const;
    quint16 withCountedLifeSign(quint16 address, quint16 value);
    void writeMemory(quint16 address, quint16 value);
    Port portOf(quint16 logAddr) const;
    bool active() const;
    void deliver(quint16 logAddr, VehiclePort &vehicle);
    void deliverOnConfiguration(quint16 address);
    void tick(quint64 milliseconds);
    void syncRealTime();

    Options options_;
    QString error_;
    PseudoTerminal pty_;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    std::array<quint16, 32768> memory_{};
    std::map<quint16, quint16> forced_;
    std::map<quint16, quint8> countedLifeSigns_; // logical address: reads so far
    std::set<quint16> pitUsed_; // logical addresses with a PIT entry
    std::map<quint16, VehiclePort> vehicle_;
    std::vector<FaultRule> faults_;
    QByteArray input_;
    std::deque<Output> outputs_;
    QByteArray withNextReply_; // kWithNextReply bytes, in order
    Clock::time_point lineFree_{};
    // The reader's input settings, as Options::lineErrors follows them.
    bool readerChecksParity_ = false;
    bool readerIgnoresErrors_ = false;
    bool marking_ = false; // the emulator marks and doubles, not the terminal
    bool repliedThisBurst_ = false;
    bool anyPending_ = false;
    // The terminal refused the last write for want of room: nothing more is
    // written until poll says it has room again.
    bool outputBlocked_ = false;
    Counters counters_;
    bool tracing_ = false;
    std::vector<TracedCommand> trace_;
    // Options::freshLineForEachHost: the last look, and since when no
    // program has held the terminal (unset while one does).
    Clock::time_point hostLookedAt_{};
    std::optional<Clock::time_point> hostGoneSince_;
    quint64 nowMs_ = 0;
    quint64 supervisionRemainder_ = 0;
    Clock::time_point lastSync_{};
};
