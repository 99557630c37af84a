/*
 * Turns a port's 16-word buffer into the telegram monitor's lines: a direction label, a header and
 * placeholder for each view, a byte offset for each row, and each row's text. The row count comes
 * from the F-code, and rowText checks the row against it before reading any word. Binary rows hold
 * one word each, and byte and word rows hold four.
 */
#include "screens/maintenance/telegram_views.h"

#include "bus/shared_state.h"
#include "bus/telegram_view.h"

#include <QStringList>

#include <algorithm>

namespace telegramtext {

namespace {

// Used by the byte and word views, both for the row count and for the first word index of a row.
constexpr int kWordsPerRow = 4;
const QString kGap = QStringLiteral("  ");

// Upper-case, zero-padded hexadecimal; for example, hex(0xab, 2) gives "AB" and hex(0x3, 4) gives
// "0003".
QString hex(unsigned value, int width) { return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper(); }

// Eight binary digits, zero-padded; for example, 5 gives "00000101". Callers pass a value of at
// most 255: a word's high byte or its low byte.
QString bits(unsigned byte) { return QStringLiteral("%1").arg(byte, 8, 2, QLatin1Char('0')); }

// The bytes one row covers: one word (2 bytes) in the binary view, four words (8 bytes) in the
// others.
int stepBytes(View view) { return view == View::Binary ? 2 : 8; }

} // namespace

QString directionText(int select, int portNo, int portType)
{
    static const QString sink = QStringLiteral("Sink Port");
    static const QString source = QStringLiteral("Source Port");
    // Any port type other than 1 is a sink whatever the role.
    if (portType != 1)
        return sink;
    // Type 1 without a cab role gets no label.
    if (!isRoleDDU1(select) && !isRoleDDU2(select))
        return QString();
    // With a role, a type-1 port reads as a sink when telegramview::isOtherDisplaySource holds for
    // that role and port number.
    return telegramview::isOtherDisplaySource(select, portNo) ? sink : source;
}

int rowCount(View view, int fCode)
{
    if (!telegramview::validFunCode(fCode))
        return 0;
    // For example, F-code 4 gives 16 words: 16 binary rows, or 16 / 4 = 4 byte or word rows.
    // F-code 1 gives 2 words and 2 / 4 = 0, which max raises to 1.
    const int words = 1 << fCode;
    if (view == View::Binary)
        return words;
    return std::max(1, words / kWordsPerRow);
}

QString headerText(View view)
{
    switch (view) {
    case View::Binary:
        return QStringLiteral(" FEDCBA98   76543210");
    case View::Byte:
        return QStringLiteral("00  01  02  03  04  05  06  07");
    case View::Word:
        return QStringLiteral("-00-    -02-    -04-    -06-");
    }
    return QString();
}

QString placeholderText(View view)
{
    switch (view) {
    case View::Binary:
        return QStringLiteral("00000000   00000000");
    case View::Byte:
        return QStringLiteral("00  00  00  00  00  00  00  00");
    case View::Word:
        return QStringLiteral("0000  0000  0000  0000");
    }
    return QString();
}

QString offsetText(View view, int row)
{
    // Row 3 gives (3 - 1) * 8 = 16 in the byte view, so "0X10". In the binary view it gives 4, so
    // "0X04". toUpper also turns the "x" of the prefix into "X".
    return QStringLiteral("0x%1").arg((row - 1) * stepBytes(view), 2, 16, QLatin1Char('0')).toUpper();
}

QString rowText(View view, int fCode, int row, const Words &words)
{
    // Because of this check, the word index stays below 2^F, which is at most 16, so words is
    // never read past its end.
    if (row < 1 || row > rowCount(view, fCode))
        return QString();
    if (view == View::Binary) {
        const unsigned w = words[row - 1];
        // The high byte's bits come first, under the header's "FEDCBA98".
        return bits(w >> 8) + QStringLiteral("   ") + bits(w & 0xFF);
    }
    // Byte and word views: four words a row, fewer in the one row of a port
    // of one or two words, which is padded so that the centred text starts
    // where a full row would.
    const int first = (row - 1) * kWordsPerRow;
    // Fewer than four words only for F-code 0 or 1, whose single row holds one or two words.
    const int shown = std::min(kWordsPerRow, 1 << fCode);
    QStringList parts;
    for (int k = first; k < first + shown; ++k) {
        const unsigned w = words[k];
        if (view == View::Byte)
            parts << hex(w & 0xFF, 2) << hex(w >> 8, 2);
        else
            parts << hex(w, 4);
    }
    QString text = parts.join(kGap);
    if (shown == 1)
        text += QString(view == View::Byte ? 38 : 32, QLatin1Char(' '));
    else if (shown == 2)
        text += QString(view == View::Byte ? 26 : 21, QLatin1Char(' '));
    return text;
}

} // namespace telegramtext
