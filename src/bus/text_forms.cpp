/*
 * Implements the shared display-text forms with QString::number and QString::arg, so every decoder
 * formats a value in exactly the same way; each function is pure.
 */
#include "bus/text_forms.h"

namespace textform {

QString decimal(qint64 value) { return QString::number(value); }

QString upperHex(quint32 value) { return QString::number(value, 16).toUpper(); }

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

QString sixSignificant(double value) { return QString::number(value, 'g', 6); }

QString version(quint16 word)
{
    // The low four bits never exceed 15, so two digits always fit: 0x0A5 gives 10 before the point
    // and 5 padded to 05, making 10.05.
    return QString::number(word >> 4) + QLatin1Char('.')
        + QStringLiteral("%1").arg(word & 0xF, 2, 10, QLatin1Char('0'));
}

QString byteVersion(quint16 word)
{
    return QString::number(word >> 8) + QLatin1Char('.') + QString::number(word & 0xFF);
}

QString locoNumber(qint64 value)
{
    // A width of 5 is only a minimum for arg, so 7 becomes 00007.
    return QStringLiteral("%1").arg(value, 5, 10, QLatin1Char('0'));
}

} // namespace textform
