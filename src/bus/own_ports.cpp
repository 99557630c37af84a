/*
 * Packs the words of the display's own source ports from one cycle's gathered values. Each packer
 * first zeroes the whole buffer and then sets only its layout's words. All packers except packTime
 * put the life sign in the high byte of word 0.
 */
#include "bus/own_ports.h"

namespace ownport {
namespace {

// Only the low 8 bits of the life sign are kept: both 0x1FF and 0xFF give 0xFF00.
quint16 lifeSignWord(const Values &v) { return static_cast<quint16>((v.lifeSign & 0xFF) << 8); }

} // namespace

quint16 keyBits(const Keys &keys)
{
    quint16 bits = 0;
    if (keys.clear == 1)
        bits |= 1u << 0;
    if (keys.enter == 1)
        bits |= 1u << 1;
    if (keys.down == 1)
        bits |= 1u << 2;
    if (keys.up == 1)
        bits |= 1u << 3;
    if (keys.home == 1)
        bits |= 1u << 4;
    return bits;
}

quint16 wheelCounts(int millimetres)
{
    // Multiplies before dividing, so 1090 mm gives 4096 counts and 545 mm gives 2048.
    return static_cast<quint16>(millimetres * kWheelCounts / kWheelMillimetres);
}

void packKeys(const Values &v, Words &w)
{
    w.fill(0);
    w[0] = lifeSignWord(v) | keyBits(v.keys);
    w[1] = static_cast<quint16>(v.screenNo);
}

void packCondition(const Values &v, Words &w)
{
    w.fill(0);
    w[0] = lifeSignWord(v) | static_cast<quint16>(v.motorCutOff);
    w[1] = static_cast<quint16>(v.locoNo);
    for (int i = 0; i < 6; ++i)
        w[2 + i] = static_cast<quint16>(v.energy[i]);
    // w8 and w9 stay 0.
    for (int i = 0; i < 3; ++i)
        w[10 + i] = wheelCounts(v.wheels[i]);
    for (int i = 0; i < 3; ++i) {
        // With reverseWheel set, words 13 to 15 take wheels 5, 4 and 3 instead of 3, 4 and 5.
        const int bogie2 = v.reverseWheel ? 5 - i : 3 + i;
        w[13 + i] = wheelCounts(v.wheels[bogie2]);
    }
}

void packCommand(const Values &v, Words &w)
{
    w.fill(0);
    w[0] = lifeSignWord(v) | static_cast<quint16>(v.motorCutOff);
}

void packVersion(const Values &v, Words &w)
{
    w.fill(0);
    w[0] = lifeSignWord(v);
    w[1] = static_cast<quint16>(v.majorVersion);
    w[2] = static_cast<quint16>(v.minorVersion);
}

void packLocoNumber(const Values &v, Words &w)
{
    w.fill(0);
    w[0] = lifeSignWord(v);
    const quint32 number = static_cast<quint32>(v.locoNo);
    w[1] = static_cast<quint16>(number & 0xFFFF);
    // The low half goes first: 70000 gives word 1 = 4464 and word 2 = 1.
    w[2] = static_cast<quint16>(number >> 16);
}

void packTime(const Values &v, Words &w)
{
    w.fill(0);
    // Each half is byte-swapped, and there is no life sign, so 0x00010002 gives words 0x0200 and
    // 0x0100.
    w[0] = Byte_Swap(static_cast<quint16>(v.unixTime & 0xFFFF));
    w[1] = Byte_Swap(static_cast<quint16>(v.unixTime >> 16));
}

quint32 timeFromWords(quint16 w0, quint16 w1)
{
    // Undoes packTime: words 0x0200 and 0x0100 give 2 + 65536 * 1.
    return static_cast<quint32>(Byte_Swap(w0)) + 65536u * Byte_Swap(w1);
}

} // namespace ownport
