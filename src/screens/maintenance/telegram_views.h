#pragma once
// The texts of the telegram monitor: the direction of a listed port and the
// rows of its binary, byte and word views. Plain functions, so the rules
// can be checked without a window.
//
// A port with F-code F carries 2^F words. The views show the words of
// port_buffer as they stand (the bus thread has exchanged each word's bytes):
//   binary: one word a row, "bits 15-8   bits 7-0";
//   byte:   four words a row, each word's low byte then its high byte, two
//           hexadecimal digits each, joined by two spaces;
//   word:   four words a row, four hexadecimal digits each, joined by two
//           spaces.
// F-codes outside 0 to 4 give no data rows: no view reads past the 16 words.

#include <QString>
#include <QtGlobal>

#include <array>

namespace telegramtext {

enum class View : int { Binary = 1, Byte = 2, Word = 3 };

constexpr int kDataRows = 16;
using Words = std::array<quint16, 16>;

// "Sink Port", "Source Port", or empty (a source port while no cab is
// chosen), by the port type and the cab role `select`.
QString directionText(int select, int portNo, int portType);

// Data rows of `view` for F-code `fCode`: 2^F a word a row, 2^F / 4 (at
// least 1) four words a row; 0 for an F-code outside 0 to 4.
int rowCount(View view, int fCode);

QString headerText(View view);
QString placeholderText(View view);
// "0X00", "0X02", ... the byte offset of data row `row` (1 to 16).
QString offsetText(View view, int row);

// Text of data row `row` (1 to rowCount) of the port's words; empty outside
// the rows of that F-code.
QString rowText(View view, int fCode, int row, const Words &words);

} // namespace telegramtext
