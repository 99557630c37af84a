#pragma once
// A number as the program's own text files write it: decimal digits, no
// sign, no space, no leading zero ("0" alone for zero). Their readers take
// only that form, so a file edited or damaged into another spelling is
// refused rather than read as something the program never wrote.

#include <QByteArray>

#include <optional>

namespace platform {

// Whether `text` is such a number of at most `maxDigits` digits.
bool isPlainNumber(const QByteArray &text, int maxDigits);

// The value of such a number of at most `maxDigits` digits; `maxDigits`
// may be at most 18, below the range of qint64. None for any other text.
std::optional<qint64> plainNumber(const QByteArray &text, int maxDigits);

} // namespace platform
