#pragma once
// The touch controller's packets and the receive ring they are collected in,
// without a port: the link (touch_link.h) feeds the ring from its serial
// port and the refresh tick parses it.
//
// A packet is 0xA1, x high, x low, y high, y low, any further bytes, and the
// end byte 0x41. x and y are raw controller units (0 to about 3968; x grows
// to the right, y upwards). An 0xA1 restarts a packet wherever it appears; a
// packet keeps its first nine bytes; the end byte closes a packet once at
// least five bytes are stored, so a y low byte of 0x41 closes it at once.
//
// The lock-out: a touch that hits a control drops the bytes still unread
// and silences the touch input for a few ticks (the reload value is given by
// the caller: 3, or 1 while the password pad is open).

#include <functional>

class TouchPacketParser {
public:
    // 991 usable positions: the ring's positions run from 0 to 990.
    static constexpr int kRingSize = 991;
    static constexpr int kPacketSize = 10;
    static constexpr unsigned char kStartByte = 0xA1;
    static constexpr unsigned char kEndByte = 0x41;

    // Called for every packet that completes while the lock-out is 0, with
    // its point. Returns true when the point hit a control: the caller has
    // then called hit(), and the rest of the ring is dropped for this pass.
    using PointHandler = std::function<bool(int x, int y)>;

    // Stores `size` bytes at the write position. Returns how many were
    // stored; what does not fit is dropped (unread bytes are never
    // overwritten) and the packet in progress at the loss is abandoned.
    int append(const char *data, int size);
    // Bytes were lost after those stored so far (the device went away and
    // came back): the packet in progress there is abandoned, as at a loss
    // of a full ring.
    void markLoss();

    // Works through the bytes stored so far. Returns the number of packets
    // completed (dispatched or dropped by the lock-out).
    int parse(const PointHandler &onPoint);

    // A hit: drops every unread byte and loads the lock-out with `ticks`.
    void hit(int ticks);
    // One refresh tick has passed: the lock-out falls by one, never below 0.
    void tick();
    int lockout() const { return key_pressure; }

    int pending() const;
    int room() const;
    long long dropped() const { return dropped_; }
    int writePosition() const { return RX_COM5_HR_Count; }
    int readPosition() const { return RX_COM5_TL_Count; }
    bool collecting() const { return Serial_Steptouch != 0; }

    // Tests only: puts both ring positions at `position` (0 to 990).
    void setPositionsForTest(int position);

private:
    void advance(int &index) const { index = index == kRingSize - 1 ? 0 : index + 1; }

    unsigned char RX_COM5_Data[kRingSize] = {};
    int RX_COM5_HR_Count = 0; // next position to fill
    int RX_COM5_TL_Count = 0; // next byte to parse
    int Serial_Steptouch = 0;
    int touchindex = 0;
    unsigned char touchdata[kPacketSize] = {};
    int key_pressure = 0;
    bool gap_ = false;
    int gapAt_ = 0;
    long long dropped_ = 0;
};
