#pragma once
// The text forms in which the bus thread turns decoded values into display
// texts. Small pure functions so that every decoder writes a form the same way.

#include <QString>
#include <QtGlobal>

namespace textform {

// Base 10, no leading zeros: 612.
QString decimal(qint64 value);
// Base 16, upper-case letters, no prefix, no leading zeros: 3A.
QString upperHex(quint32 value);
// Fixed point with one digit after the point: 25.0.
QString oneDecimal(double value);
// Fixed point with two digits after the point: -12.00.
QString twoDecimals(double value);
// General format with precision 6, trailing zeros dropped: 4.88281.
QString sixSignificant(double value);
// word >> 4 in decimal, ".", the low 4 bits in decimal, two digits: 0x123 -> 18.03.
QString version(quint16 word);
// High byte, ".", low byte, both decimal without leading zeros: 0x0102 -> 1.2.
QString byteVersion(quint16 word);
// Decimal padded on the left with "0" to at least 5 characters, never cut: 1234 -> 01234.
QString locoNumber(qint64 value);

} // namespace textform
