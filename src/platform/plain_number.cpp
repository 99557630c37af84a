// Numbers as the program's own files write them (see plain_number.h).

#include "platform/plain_number.h"

#include <algorithm>

namespace platform {

namespace {
// Eighteen nines stay below qint64's maximum, so the digit loop below cannot overflow.
constexpr int kMostDigitsOfAValue = 18;
} // namespace

bool isPlainNumber(const QByteArray &text, int maxDigits)
{
    // "0" passes, "05" fails on its leading zero, and an empty text or a sign fails too.
    return !text.isEmpty() && text.size() <= maxDigits && (text.size() == 1 || text.front() != '0')
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<qint64> plainNumber(const QByteArray &text, int maxDigits)
{
    // Capping maxDigits here keeps a caller's larger bound from reaching past eighteen digits.
    if (!isPlainNumber(text, std::min(maxDigits, kMostDigitsOfAValue)))
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

} // namespace platform
