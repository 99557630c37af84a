#pragma once
// The display's own source ports, word by word.
//
// DDU1 sends 3510 (life sign, keys, page on show), 3520 (converter command,
// locomotive number, energy counters, wheel diameters), 3521 (its software
// version), 3522 (the locomotive number in 32 bits) and 3010 (the time).
// DDU2 sends 3610, 3620 (converter command only) and 3621. Every word that
// a layout does not name is 0. The packers are pure: the cycle gathers the
// values once, then packs.

#include "bus/port_bank.h"

#include <QtGlobal>

namespace ownport {

constexpr quint16 kDdu1Keys = 3510;
constexpr quint16 kDdu1Condition = 3520;
constexpr quint16 kDdu1Version = 3521;
constexpr quint16 kDdu1LocoNumber = 3522;
constexpr quint16 kTime = 3010;
constexpr quint16 kDdu2Keys = 3610;
constexpr quint16 kDdu2Command = 3620;
constexpr quint16 kDdu2Version = 3621;

constexpr quint16 kKeysFCode = 1;
constexpr quint16 kConditionFCode = 4;
constexpr quint16 kTimeFCode = 2;

// Wheel diameters travel as raw counts: 4096 counts per 1090 mm.
constexpr int kWheelCounts = 4096;
constexpr int kWheelMillimetres = 1090;

// The five key events as sent: a bit is set exactly when its event is 1.
struct Keys {
    int clear = 0;
    int enter = 0;
    int down = 0;
    int up = 0;
    int home = 0;
};

// Everything the own ports carry in one cycle.
struct Values {
    int lifeSign = 0;   // DDU_Life_Sign, 0 to 255
    Keys keys;
    int screenNo = 0;   // DDU_Current_Screen_NO
    int motorCutOff = 0; // DDU_Motor_Cut_OFF
    int locoNo = 0;     // File_Loco_No
    // File_Energy_Consumbed_KWH, _MWH, _GWH, File_Energy_Regenerated_KWH, _MWH, _GWH
    int energy[6] = {};
    // File_Motor11, 12, 13, 21, 22, 23 in mm
    int wheels[6] = {};
    bool reverseWheel = false;
    unsigned majorVersion = 0;
    unsigned minorVersion = 0;
    quint32 unixTime = 0; // read once per cycle
};

// Exchanges the two bytes of a word.
inline quint16 Byte_Swap(quint16 v) { return static_cast<quint16>((v >> 8) | (v << 8)); }

quint16 keyBits(const Keys &keys);
quint16 wheelCounts(int millimetres);

using Words = PortBank::Words;
void packKeys(const Values &v, Words &w);          // 3510, 3610
void packCondition(const Values &v, Words &w);     // 3520
void packCommand(const Values &v, Words &w);       // 3620
void packVersion(const Values &v, Words &w);       // 3521, 3621
void packLocoNumber(const Values &v, Words &w);    // 3522
void packTime(const Values &v, Words &w);          // 3010

// The time that port 3010 carries, back in Unix seconds.
quint32 timeFromWords(quint16 w0, quint16 w1);

} // namespace ownport
