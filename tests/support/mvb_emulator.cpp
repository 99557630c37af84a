#include "support/mvb_emulator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr quint16 kScr = 0xFF80;
constexpr quint16 kMcr = 0xFF84;
constexpr quint16 kDr = 0xFF88;
constexpr quint16 kStsr = 0xFF8C;
constexpr quint16 kDaok = 0xFFDC;
constexpr quint16 kScrOnReset = 0x3F80;
constexpr quint16 kMcrOnReset = 0x3F84;
constexpr quint16 kMcrPowerOn = 0x9080;
constexpr quint16 kPitEnd = 0x2000;
constexpr quint16 kSinkBit = 0x0400;
constexpr quint16 kSourceBit = 0x0800;
constexpr quint16 kValidPageBit = 0x0040;
constexpr quint16 kMaxPortIndex = 1020;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;

quint16 pcsAddress(quint16 index) { return quint16(0xC000 + 8 * index); }
quint16 pageAddress(quint16 index, int page) { return quint16(0x4000 + 64 * (index / 4) + 32 * page); }

// Bytes a caller hands to the emulator's thread, copied whole. A copy
// shared between the two threads is let go on the emulator's side inside
// Qt's library (a removal that detaches it), where the thread sanitizer
// cannot see the count; the caller's later release, which frees the bytes,
// then looks like a race with the thread's write of them.
QByteArray ownCopy(const QByteArray &bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

} // namespace

MvbEmulator::MvbEmulator()
    : MvbEmulator(Options())
{
}

MvbEmulator::MvbEmulator(Options options)
    : options_(options)
{
    powerOn();
}

MvbEmulator::~MvbEmulator() { stop(); }

bool MvbEmulator::start()
{
    if (thread_.joinable())
        return true;
    if (!pty_.open(&error_))
        return false;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        error_ = systemError("eventfd");
        stop();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastSync_ = Clock::now();
    }
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void MvbEmulator::stop()
{
    stopping_ = true;
    if (thread_.joinable()) {
        const quint64 one = 1;
        if (::write(wake_, &one, sizeof one) < 0) {
            // The thread also wakes on its own poll timeout.
        }
        thread_.join();
    }
    if (wake_ >= 0)
        ::close(wake_);
    wake_ = -1;
    pty_.close();
}

void MvbEmulator::run()
{
    char buffer[4096];
    while (!stopping_) {
        int waitUs;
        short masterEvents = POLLIN;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            waitUs = options_.busyPoll ? 0 : usUntilNextOutput();
            if (outputBlocked_)
                masterEvents |= POLLOUT;
        }
        pollfd fds[2] = {{pty_.master(), masterEvents, 0}, {wake_, POLLIN, 0}};
        const timespec timeout{waitUs / 1000000, long(waitUs % 1000000) * 1000};
        const int r = ::ppoll(fds, 2, &timeout, nullptr);
        if (r < 0 && errno != EINTR)
            break;
        if (r > 0 && (fds[1].revents & POLLIN)) {
            quint64 count;
            if (::read(wake_, &count, sizeof count) < 0) {
                // Nothing to drain: a non-blocking eventfd that was reset.
            }
        }
        if (r > 0 && (fds[0].revents & POLLIN)) {
            const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                receive(buffer, int(n));
            }
        } else if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
            // No reader on the terminal: wait instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++counters_.passes;
        if (r > 0 && (fds[0].revents & POLLOUT))
            outputBlocked_ = false;
        freshenLineWhenHostGone();
        sendDueOutputs();
    }
}

// Options::freshLineForEachHost. A program that closes the terminal and
// opens it again at once (a reopen after a failed bring-up) is seen holding
// it at the next look, so its line stays as it set it.
void MvbEmulator::freshenLineWhenHostGone()
{
    if (!options_.freshLineForEachHost)
        return;
    const auto now = Clock::now();
    if (now - hostLookedAt_ < std::chrono::milliseconds(kHostLookMs))
        return;
    hostLookedAt_ = now;
    if (pty_.holders() != PseudoTerminal::Holders::NoneButThisDouble) {
        hostGoneSince_.reset();
        return;
    }
    if (!hostGoneSince_)
        hostGoneSince_ = now;
    if (now - *hostGoneSince_ < std::chrono::milliseconds(kHostGoneMs) || pty_.hasFirstSettings())
        return;
    // Bytes of the last program's frames and replies still due to it go
    // with it: the next one starts on a quiet line.
    if (!pty_.restoreFirstSettings())
        return; // tried again at the next look
    input_.clear();
    outputs_.clear();
    outputBlocked_ = false;
    withNextReply_.clear();
    readerChecksParity_ = readerIgnoresErrors_ = marking_ = false;
    ++counters_.freshLines;
}

// In microseconds: until the next reply is due, or a regular wake-up.
int MvbEmulator::usUntilNextOutput() const
{
    constexpr int kIdleUs = kHostLookMs * 1000;
    // A terminal without room wakes the thread through poll once it has
    // room again: no wait of none, which would spin while the reader stalls.
    if (outputs_.empty() || outputBlocked_)
        return kIdleUs;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        outputs_.front().due - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, kIdleUs));
}

void MvbEmulator::receive(const char *data, int size)
{
    syncRealTime();
    counters_.bytesIn += quint64(size);
    if (options_.lineErrors)
        followReaderSettings();
    input_.append(data, size);
    repliedThisBurst_ = false;
    while (parseFrame()) {
    }
    if (repliedThisBurst_)
        ++counters_.exchanges;
    sendDueOutputs();
}

bool MvbEmulator::parseFrame()
{
    if (input_.isEmpty())
        return false;
    const quint8 first = quint8(input_[0]);
    if (!(first & 0x80)) {
        input_.remove(0, 1);
        ++counters_.strayBytes;
        return true;
    }
    const int command = first & 0xE0;
    if (command == 0x80) {
        input_.remove(0, 1);
        answer('N', 0, 0, 1);
        return true;
    }
    if (command == 0xE0) { // port read: not offered by this SIU
        input_.remove(0, 1);
        ++counters_.frames;
        queueReply(QByteArray(1, kNak), 1, 0);
        return true;
    }
    const int frameBytes = command == 0xA0 ? 3 : 5;
    // Address bytes carry 7 bits at most: a byte with the top bit set there
    // starts a new frame, so this one was cut short.
    for (int i = 1; i < std::min(3, int(input_.size())); ++i) {
        if (quint8(input_[i]) & 0x80) {
            input_.remove(0, i);
            counters_.strayBytes += quint64(i);
            return true;
        }
    }
    if (input_.size() < frameBytes)
        return false;
    const auto byte = [this](int i) { return quint16(quint8(input_[i])); };
    const quint16 wordAddress = quint16((byte(0) & 0x1F) | byte(1) << 5 | (byte(2) & 0x07) << 12);
    const quint16 address = quint16(wordAddress << 1);
    const quint16 value = frameBytes == 5 ? quint16(byte(3) | byte(4) << 8) : 0;
    input_.remove(0, frameBytes);
    answer(frameBytes == 3 ? 'R' : 'W', address, value, frameBytes);
    return true;
}

bool MvbEmulator::takeFault(char kind, quint16 address, FaultRule *hit)
{
    const int command = kind == 'R' ? ReadCommand : kind == 'W' ? WriteCommand : NoOperationCommand;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->address >= 0 && it->address != address)
            continue;
        if (it->command != AnyCommand && it->command != command)
            continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        *hit = *it;
        if (it->times > 0 && --it->times == 0)
            faults_.erase(it);
        ++counters_.faults;
        return true;
    }
    return false;
}

// Bytes held for the next reply go out right behind it: those held before
// this command, not those its own fault holds for the command after it.
void MvbEmulator::answer(char kind, quint16 address, quint16 value, int frameBytes)
{
    const QByteArray late = withNextReply_;
    withNextReply_.clear();
    answerFrame(kind, address, value, frameBytes);
    if (!late.isEmpty())
        queueReply(late, 0, 0);
}

void MvbEmulator::answerFrame(char kind, quint16 address, quint16 value, int frameBytes)
{
    ++counters_.frames;
    if (kind == 'R')
        ++counters_.reads;
    else if (kind == 'W')
        ++counters_.writes;
    else
        ++counters_.nops;

    FaultRule hit;
    const bool faulted = takeFault(kind, address, &hit);
    if (faulted)
        queueReply(hit.noiseAhead, 0, 0, hit.noiseParityError);
    if (faulted && (hit.fault == Fault::Nak || hit.fault == Fault::Silence)) {
        if (tracing_)
            trace_.push_back({kind, address, value});
        if (hit.fault == Fault::Nak)
            queueReply(QByteArray(kind == 'R' ? 3 : 1, kNak), frameBytes, hit.delayMs);
        return;
    }

    QByteArray reply;
    if (kind == 'R') {
        // Ports the vehicle sends reach the controller before the display
        // next reads it.
        if (anyPending_) {
            anyPending_ = false;
            for (auto &entry : vehicle_) {
                if (entry.second.pending)
                    deliver(entry.first, entry.second);
                anyPending_ = anyPending_ || entry.second.pending;
            }
        }
        value = withCountedLifeSign(address, readMemory(address));
        reply.append(char(value & 0xFF)).append(char(value >> 8));
    } else {
        if (kind == 'W') {
            writeMemory(address, value);
            deliverOnConfiguration(address);
        }
        reply.append(kAck);
    }
    if (tracing_ && trace_.size() < 1000000)
        trace_.push_back({kind, address, value});

    if (!faulted) {
        queueReply(reply, frameBytes, 0);
        return;
    }
    switch (hit.fault) {
    case Fault::OneByte:
        queueReply(reply.left(1), frameBytes, 0);
        break;
    case Fault::Split:
        queueReply(reply.left(1), frameBytes, 0);
        queueReply(reply.mid(1), 0, hit.delayMs);
        break;
    case Fault::Delay:
        queueReply(reply, frameBytes, hit.delayMs);
        break;
    case Fault::Replace:
        queueReply(hit.bytes, frameBytes, 0);
        break;
    case Fault::LostByte:
        queueReply(reply.remove(hit.lostByte, 1), frameBytes, 0);
        break;
    case Fault::Garbled:
        queueGarbled(reply, hit.garbledByte, frameBytes);
        break;
    case Fault::None:
        queueReply(reply, frameBytes, 0);
        break;
    case Fault::Nak:
    case Fault::Silence:
        break;
    }
}

void MvbEmulator::queueReply(const QByteArray &reply, int frameBytes, int delayMs, bool parityError)
{
    if (reply.isEmpty())
        return;
    const auto now = Clock::now();
    if (delayMs == kWithNextReply) {
        withNextReply_.append(reply);
        repliedThisBurst_ = true;
        return;
    }
    if (delayMs == kHeld) {
        outputs_.push_back({Clock::time_point::max(), reply, parityError, false});
        repliedThisBurst_ = true;
        return;
    }
    auto due = now + std::chrono::milliseconds(delayMs);
    if (options_.wireTime) {
        const auto wire = std::chrono::microseconds(qint64(wireTimeUs(quint64(frameBytes + reply.size()))));
        due = std::max(now, lineFree_) + wire + std::chrono::milliseconds(delayMs);
        lineFree_ = due;
    }
    const auto gap = std::chrono::microseconds(options_.bytewise ? kBytewiseGapUs : 0);
    if (!outputs_.empty()) {
        const auto last = outputs_.back().due;
        due = std::max(due, last == Clock::time_point::max() ? last : last + gap);
    }
    if (!options_.bytewise) {
        outputs_.push_back({due, reply, parityError, false});
    } else {
        for (char byte : reply) {
            outputs_.push_back({due, QByteArray(1, byte), parityError, false});
            if (due != Clock::time_point::max()) // behind a held reply
                due += gap;
        }
    }
    repliedThisBurst_ = true;
}

// The reply with its byte `index` received with a bit flipped by noise,
// which its parity shows.
void MvbEmulator::queueGarbled(const QByteArray &reply, int index, int frameBytes)
{
    if (index < 0 || index >= reply.size()) {
        queueReply(reply, frameBytes, 0);
        return;
    }
    queueReply(reply.left(index), frameBytes, 0);
    queueReply(QByteArray(1, char(reply[index] ^ 0x01)), index == 0 ? frameBytes : 0, 0, true);
    queueReply(reply.mid(index + 1), 0, 0);
}

// Options::lineErrors: takes in the input settings the reader gave the
// terminal. A reader that asks for marking (PARMRK) gets it from the
// emulator: the terminal is set to pass bytes as they are, before any reply
// to a command the reader sent after asking.
void MvbEmulator::followReaderSettings()
{
    termios tio{};
    if (::tcgetattr(pty_.slave(), &tio) != 0)
        return;
    readerChecksParity_ = tio.c_iflag & INPCK;
    readerIgnoresErrors_ = tio.c_iflag & IGNPAR;
    if (tio.c_iflag & PARMRK) {
        tio.c_iflag &= ~tcflag_t(PARMRK);
        marking_ = ::tcsetattr(pty_.slave(), TCSANOW, &tio) == 0;
    } else if (!readerChecksParity_) {
        marking_ = false;
    }
}

// The bytes as the reader gets them (Options::lineErrors), as a serial
// driver hands them over under the reader's input settings.
QByteArray MvbEmulator::asReceived(const Output &out) const
{
    if (out.asReceived || (!marking_ && !out.parityError))
        return out.bytes;
    if (out.parityError && !readerChecksParity_)
        return out.bytes;
    if (out.parityError && readerIgnoresErrors_)
        return {};
    QByteArray bytes;
    for (char byte : out.bytes) {
        if (out.parityError && marking_)
            bytes.append('\xFF').append('\0').append(byte);
        else if (out.parityError)
            bytes.append('\0');
        else if (byte == '\xFF')
            bytes.append(2, byte);
        else
            bytes.append(byte);
    }
    return bytes;
}

// Everything due leaves in one write, as a controller sends answers back
// to back: a reader never finds the line quiet between two of them.
void MvbEmulator::sendDueOutputs()
{
    if (outputBlocked_)
        return; // the rest goes once poll says the terminal has room
    const auto now = Clock::now();
    QByteArray due;
    while (!outputs_.empty() && outputs_.front().due <= now) {
        due.append(asReceived(outputs_.front()));
        outputs_.pop_front();
    }
    while (!due.isEmpty()) {
        const ssize_t n = ::write(pty_.master(), due.constData(), size_t(due.size()));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                // The terminal's buffer is full (or the write was
                // interrupted): the rest goes first, once there is room.
                outputs_.push_front({now, due, false, true});
                outputBlocked_ = errno == EAGAIN;
                counters_.refusedWrites += outputBlocked_ ? 1 : 0;
                return;
            }
            return; // nobody to read it
        }
        counters_.bytesOut += quint64(n);
        due.remove(0, int(n));
    }
}

// The status-control and memory configuration registers also answer at
// their reset-time addresses.
quint16 MvbEmulator::aliasOf(quint16 address)
{
    if (address == kScrOnReset)
        return kScr;
    if (address == kMcrOnReset)
        return kMcr;
    return address;
}

quint16 MvbEmulator::readMemory(quint16 address) const
{
    const auto forced = forced_.find(address);
    if (forced != forced_.end())
        return forced->second;
    return cell(address);
}

quint16 MvbEmulator::withCountedLifeSign(quint16 address, quint16 value)
{
    for (auto &[logAddr, reads] : countedLifeSigns_) {
        const Port port = portOf(logAddr);
        if (!port.valid || (address != pageAddress(port.index, 0) && address != pageAddress(port.index, 1)))
            continue;
        ++reads;
        // The high byte alone moves, wrapping as a life sign does.
        return quint16(value + (reads << 8));
    }
    return value;
}

void MvbEmulator::writeMemory(quint16 address, quint16 value)
{
    cell(address) = value;
    if (address < kPitEnd) {
        if (value)
            pitUsed_.insert(quint16(address >> 1));
        else
            pitUsed_.erase(quint16(address >> 1));
    }
}

MvbEmulator::Port MvbEmulator::portOf(quint16 logAddr) const
{
    Port port;
    if (logAddr >= kPitEnd / 2)
        return port;
    port.index = memory_[logAddr];
    port.valid = port.index != 0 && port.index % 4 == 0 && port.index <= kMaxPortIndex;
    port.pcs = pcsAddress(port.index);
    return port;
}

bool MvbEmulator::active() const { return (memory_[kScr >> 1] & 0x3) == 0x3; }

void MvbEmulator::deliver(quint16 logAddr, VehiclePort &vehicle)
{
    const Port port = portOf(logAddr);
    if (!port.valid || !active())
        return;
    const quint16 word0 = cell(port.pcs);
    const int fCode = word0 >> 12;
    if (!(word0 & kSinkBit) || fCode > 4)
        return;
    quint16 &word1 = cell(quint16(port.pcs + 2));
    const int target = (word1 & kValidPageBit) ? 0 : 1;
    const quint16 page = pageAddress(port.index, target);
    for (int k = 0; k < (1 << fCode); ++k)
        cell(quint16(page + 2 * k)) = k < vehicle.words.size() ? vehicle.words[k] : 0;
    word1 = quint16((word1 & ~kValidPageBit) | (target ? kValidPageBit : 0));
    cell(quint16(port.pcs + 4)) = 0xFFFF; // freshness 0
    vehicle.pending = false;
}

// The vehicle sends its ports all the time: a port the display configures
// (its PIT entry, its control word or its freshness word) while the vehicle
// sends it holds the data at once, whatever the display wrote there, as it
// would after the next bus cycle, not only after a later clock tick.
void MvbEmulator::deliverOnConfiguration(quint16 address)
{
    const bool pit = address < kPitEnd;
    const bool pcs = address >= pcsAddress(0) && address < pcsAddress(kMaxPortIndex + 4)
        && ((address - pcsAddress(0)) % 8 == 0 || (address - pcsAddress(0)) % 8 == 4);
    if (!pit && !pcs)
        return;
    for (auto &entry : vehicle_) {
        if (!entry.second.live)
            continue;
        const Port port = portOf(entry.first);
        if (!port.valid)
            continue;
        if ((pit && entry.first == address >> 1) || (pcs && (address == port.pcs || address == port.pcs + 4)))
            deliver(entry.first, entry.second);
    }
}

void MvbEmulator::tick(quint64 milliseconds)
{
    nowMs_ += milliseconds;
    const quint16 stsr = memory_[kStsr >> 1];
    const int code = stsr >> 12;
    const quint16 docks = stsr & 0x3FF;
    quint64 ticks = 0;
    if (code >= 1 && code <= 9) {
        const quint64 interval = quint64(1) << (code - 1);
        supervisionRemainder_ += milliseconds;
        ticks = supervisionRemainder_ / interval;
        supervisionRemainder_ %= interval;
    }
    for (quint16 logAddr : pitUsed_) {
        const Port port = portOf(logAddr);
        if (!port.valid || !(cell(port.pcs) & kSinkBit))
            continue;
        auto vehicle = vehicle_.find(logAddr);
        if (vehicle != vehicle_.end() && vehicle->second.live && active()) {
            if (vehicle->second.pending)
                deliver(logAddr, vehicle->second);
            else
                cell(quint16(port.pcs + 4)) = 0xFFFF;
            continue;
        }
        if (ticks && port.index <= docks) {
            quint16 &tack = cell(quint16(port.pcs + 4));
            tack = tack > ticks ? quint16(tack - ticks) : 0;
        }
    }
}

void MvbEmulator::syncRealTime()
{
    if (!options_.realTime)
        return;
    const auto now = Clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSync_);
    if (elapsed.count() >= 1) {
        lastSync_ += elapsed;
        tick(quint64(elapsed.count()));
    }
}

void MvbEmulator::powerOn()
{
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.fill(0);
    pitUsed_.clear();
    input_.clear();
    cell(kMcr) = kMcrPowerOn;
    supervisionRemainder_ = 0;
}

void MvbEmulator::presetOperational()
{
    powerOn();
    std::lock_guard<std::mutex> lock(mutex_);
    cell(kScr) = 0x0707;
    cell(kMcr) = 0x9082;
    cell(kDr) = 0x6020;
    cell(kDaok) = 0x0094;
}

quint16 MvbEmulator::word(quint16 address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cell(address);
}

void MvbEmulator::setWord(quint16 address, quint16 value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    writeMemory(address, value);
}

void MvbEmulator::forceRead(quint16 address, quint16 value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    forced_[address] = value;
}

void MvbEmulator::clearForcedReads()
{
    std::lock_guard<std::mutex> lock(mutex_);
    forced_.clear();
}

void MvbEmulator::countLifeSignAtEveryRead(quint16 logAddr)
{
    std::lock_guard<std::mutex> lock(mutex_);
    countedLifeSigns_.emplace(logAddr, quint8(0));
}

quint16 MvbEmulator::portIndex(quint16 logAddr) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logAddr < kPitEnd / 2 ? memory_[logAddr] : 0;
}

std::vector<quint16> MvbEmulator::sinkPorts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<quint16> sinks;
    for (quint16 logAddr : pitUsed_) {
        const Port port = portOf(logAddr);
        if (port.valid && (cell(port.pcs) & kSinkBit))
            sinks.push_back(logAddr);
    }
    return sinks;
}

void MvbEmulator::addFault(const FaultRule &rule)
{
    FaultRule own = rule;
    own.bytes = ownCopy(rule.bytes);
    own.noiseAhead = ownCopy(rule.noiseAhead);
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(std::move(own));
}

void MvbEmulator::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

void MvbEmulator::sendNoise(const QByteArray &bytes, bool parityError)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queueReply(ownCopy(bytes), 0, 0, parityError);
    }
    const quint64 one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
        // The thread also wakes on its own poll timeout.
    }
}

int MvbEmulator::releaseHeldReplies()
{
    int released = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::now();
        for (Output &out : outputs_) {
            if (out.due > now) {
                out.due = now;
                released += int(out.bytes.size());
            }
        }
    }
    const quint64 one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
        // The thread also wakes on its own poll timeout.
    }
    return released;
}

bool MvbEmulator::repliesPending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !outputs_.empty();
}

MvbEmulator::Counters MvbEmulator::counters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_;
}

void MvbEmulator::resetCounters()
{
    std::lock_guard<std::mutex> lock(mutex_);
    counters_ = Counters{};
}

void MvbEmulator::setTraceEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(mutex_);
    tracing_ = enabled;
}

std::vector<MvbEmulator::TracedCommand> MvbEmulator::trace() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return trace_;
}

QVector<quint16> MvbEmulator::tracedFirstWords(quint16 logAddr) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Port port = portOf(logAddr);
    QVector<quint16> values;
    if (!port.valid)
        return values;
    const quint16 pages[] = {pageAddress(port.index, 0), pageAddress(port.index, 1)};
    for (const TracedCommand &command : trace_)
        if (command.kind == 'W' && (command.address == pages[0] || command.address == pages[1]))
            values.append(command.value);
    return values;
}

void MvbEmulator::clearTrace()
{
    std::lock_guard<std::mutex> lock(mutex_);
    trace_.clear();
}

void MvbEmulator::publish(quint16 logAddr, const QVector<quint16> &words)
{
    std::lock_guard<std::mutex> lock(mutex_);
    syncRealTime();
    VehiclePort &vehicle = vehicle_[logAddr];
    vehicle.words = words;
    vehicle.live = true;
    vehicle.pending = true;
    deliver(logAddr, vehicle);
    anyPending_ = anyPending_ || vehicle.pending;
}

void MvbEmulator::stopPort(quint16 logAddr)
{
    std::lock_guard<std::mutex> lock(mutex_);
    syncRealTime();
    auto vehicle = vehicle_.find(logAddr);
    if (vehicle != vehicle_.end()) {
        vehicle->second.live = false;
        vehicle->second.pending = false;
    }
}

QVector<quint16> MvbEmulator::sourceWords(quint16 logAddr) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Port port = portOf(logAddr);
    if (!port.valid)
        return {};
    const quint16 word0 = cell(port.pcs);
    const int fCode = word0 >> 12;
    if (!(word0 & kSourceBit) || (word0 & kSinkBit) || fCode > 4)
        return {};
    const int page = (cell(quint16(port.pcs + 2)) & kValidPageBit) ? 1 : 0;
    QVector<quint16> words;
    for (int k = 0; k < (1 << fCode); ++k)
        words.append(cell(quint16(pageAddress(port.index, page) + 2 * k)));
    return words;
}

void MvbEmulator::setPortErrors(quint16 logAddr, quint16 bits)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Port port = portOf(logAddr);
    if (!port.valid)
        return;
    quint16 &word1 = cell(quint16(port.pcs + 2));
    word1 = quint16((word1 & ~0x1F) | (bits & 0x1F));
}

void MvbEmulator::advanceMs(quint32 milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    tick(milliseconds);
}

quint64 MvbEmulator::nowMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!options_.realTime)
        return nowMs_;
    const auto unsynced = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastSync_);
    return nowMs_ + quint64(unsynced.count());
}
