/*
 * Fills a byte ring and turns it into touch points: append() stores bytes into free positions, and
 * parse() reads from the read position, collecting a packet from each start byte to an end byte
 * and handing its point to the caller unless the lock-out runs. hit() and tick() load the lock-out
 * and count it down; markLoss() records the write position, and parsing resets the packet in
 * progress when it reaches that position.
 */
#include "input/touch_parser.h"

int TouchPacketParser::pending() const
{
    // Counts across the wrap: write position 5 and read position 990 give (5 - 990 + 991) % 991 =
    // 6 unread bytes.
    return (RX_COM5_HR_Count - RX_COM5_TL_Count + kRingSize) % kRingSize;
}

// One position is kept free so that equal positions mean an empty ring, never a full one.
int TouchPacketParser::room() const { return kRingSize - 1 - pending(); }

int TouchPacketParser::append(const char *data, int size)
{
    if (!data || size <= 0)
        return 0;
    const int stored = size < room() ? size : room();
    for (int i = 0; i < stored; ++i) {
        RX_COM5_Data[RX_COM5_HR_Count] = static_cast<unsigned char>(data[i]);
        advance(RX_COM5_HR_Count);
    }
    if (stored < size) {
        dropped_ += size - stored;
        markLoss();
    }
    return stored;
}

void TouchPacketParser::markLoss()
{
    // Joining the bytes on both sides of the loss could make up a point
    // nobody touched.
    gap_ = true;
    gapAt_ = RX_COM5_HR_Count;
}

int TouchPacketParser::parse(const PointHandler &onPoint)
{
    int packets = 0;
    while (RX_COM5_TL_Count != RX_COM5_HR_Count) {
        if (gap_ && RX_COM5_TL_Count == gapAt_) {
            Serial_Steptouch = 0;
            touchindex = 0;
            gap_ = false;
        }
        const unsigned char byte = RX_COM5_Data[RX_COM5_TL_Count];
        advance(RX_COM5_TL_Count);
        if (byte == kStartByte) {
            Serial_Steptouch = 1;
            touchdata[0] = byte;
            touchindex = 1;
            continue;
        }
        if (Serial_Steptouch != 1)
            continue;
        if (touchindex <= 8)
            touchdata[touchindex++] = byte;
        if (byte != kEndByte || touchindex <= 4)
            continue;
        Serial_Steptouch = 0;
        touchindex = 0;
        ++packets;
        if (key_pressure != 0 || !onPoint)
            continue;
        // High byte first: 0x0F then 0x80 give 15 * 256 + 128 = 3968.
        const int x = touchdata[1] * 256 + touchdata[2];
        const int y = touchdata[3] * 256 + touchdata[4];
        if (onPoint(x, y))
            break; // the hit dropped the unread bytes
    }
    if (gap_ && RX_COM5_TL_Count == gapAt_) {
        Serial_Steptouch = 0;
        touchindex = 0;
        gap_ = false;
    }
    return packets;
}

void TouchPacketParser::hit(int ticks)
{
    RX_COM5_TL_Count = RX_COM5_HR_Count;
    gap_ = false;
    key_pressure = ticks < 0 ? 0 : ticks;
}

void TouchPacketParser::tick()
{
    if (key_pressure > 0)
        --key_pressure;
}

void TouchPacketParser::setPositionsForTest(int position)
{
    if (position < 0 || position >= kRingSize)
        return;
    RX_COM5_HR_Count = position;
    RX_COM5_TL_Count = position;
}
