#pragma once
// The bus side of the selected-signal display, once per live cycle while
// Micview_Start is 1: each row of Micview_Details (rows 0 to
// Micview_Data_Count - 1) reads its port and its value text goes into the
// image's Micview_Data, so the texts reach the GUI whole with the published
// image, together with the number of the set they belong to (Micview_Set).
//
// A port older than 10000 ms, a byte offset outside the port's 2^F words and
// a BIT's bit number outside 0 to 15 show "????". Otherwise the word that holds the
// signal's byte offset (word ByteOff / 2, as the controller presents it) is
// cut by type: BIT one bit, BYTE the high byte for an even offset and the
// low byte for an odd one, any other type the whole word.

#include "bus/bus_cycle_steps.h"

#include <QString>

namespace variableview {

enum Type : int { Other = 0, Bit = 1, Byte = 2, Word = 3, Ganzohne = 4, Analog = 5 };

// Ports older than this (ms) are stale.
constexpr int kStaleMs = 10000;

// The value of one signal from the port word that holds it. BIT: for an odd
// byte offset bit BitOff of the word; for an even one bit BitOff + 8
// (BitOff 0 to 7, the high byte) or BitOff - 8 (8 to 15); 0 above 15.
// BYTE: the low byte for an odd offset, the high byte for an even one. Any
// other type: the whole word.
int get_micview_data(quint16 word, int ByteOff, int BitOff, int Type);

// The text of value `v` for `type`: decimal for BIT, GANZOHNE and other
// words, two hexadecimal digits for BYTE, four for WORD, and for ANALOG the
// signed word as a percentage of 4096 with two decimals and " %". A type
// outside 0 to 5 gives a null text (the row keeps what it showed).
QString valueText(int type, int v);

// The step.
void variableViewStep(BusCycleContext &c);

} // namespace variableview
