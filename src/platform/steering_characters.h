#pragma once
// Characters of outside text (a stick's file names, a peer's messages) that
// change how the text around them reads without being seen themselves:
// the direction marks, embeddings, overrides and isolates, line breaks, the
// other controls and format characters. Text shown or logged writes them as
// something visible (the screen as the log), so that a name stands on one
// line as it is and what comes after it reads as composed. The joiners and
// the soft hyphen are plain text between two characters that show (an
// emoji sequence, a Persian word, a German compound) and are kept there.

#include <QChar>
#include <QString>
#include <QStringView>

namespace platform {

inline bool steersDirection(QChar c)
{
    switch (c.direction()) {
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

// Whether `ucs4` ends or breaks a line where a log or a terminal shows it:
// the controls (line feed, carriage return, escape and the rest) and the
// line and paragraph separators.
inline bool breaksLine(char32_t ucs4)
{
    const QChar::Category category = QChar::category(ucs4);
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

inline bool breaksLine(QChar c) { return breaksLine(char32_t(c.unicode())); }

// The zero-width non-joiner and joiner and the soft hyphen: they shape
// or break the characters beside them.
inline bool joinsOrHyphenates(char32_t ucs4) { return ucs4 == 0x200C || ucs4 == 0x200D || ucs4 == 0x00AD; }

// Whether the character `ucs4` can hide, reorder or break a line wherever
// it stands: the controls, the line and paragraph separators and the
// format characters (the direction marks, embeddings, overrides and
// isolates, the zero-width space, the word joiner, the byte order mark, the
// tag characters) but the joiners and the soft hyphen. A name holding one
// may read as another name, or add lines.
inline bool actsUnseen(char32_t ucs4)
{
    return breaksLine(ucs4) || (QChar::category(ucs4) == QChar::Other_Format && !joinsOrHyphenates(ucs4));
}

// Whether the character that starts at `start` of `text` (a surrogate
// pair taken whole) is a letter, a mark, a number or a symbol (an emoji):
// what a joiner or a soft hyphen stands between in plain text.
// showsBefore: the one that ends just before `end`.
inline bool showsAt(QStringView text, qsizetype start)
{
    if (start < 0 || start >= text.size())
        return false;
    const QChar c = text[start];
    const char32_t ucs4 = c.isHighSurrogate() && start + 1 < text.size() && text[start + 1].isLowSurrogate()
                              ? QChar::surrogateToUcs4(c, text[start + 1])
                              : c.unicode();
    const QChar::Category category = QChar::category(ucs4);
    return category <= QChar::Number_Other || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other)
           || (category >= QChar::Symbol_Math && category <= QChar::Symbol_Other);
}

inline bool showsBefore(QStringView text, qsizetype end)
{
    if (end <= 0 || end > text.size())
        return false;
    const qsizetype start = end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate() ? end - 2
                                                                                                        : end - 1;
    return showsAt(text, start);
}

// Whether the character `ucs4` at `start` of `text`, `length` UTF-16 units
// long, is written as its escape: one that acts unseen, or a joiner or soft
// hyphen that does not stand between two letters (at an end, beside a
// space, a stroke or another joiner, where it would only hide itself).
inline bool writtenAsEscape(QStringView text, qsizetype start, qsizetype length, char32_t ucs4)
{
    if (actsUnseen(ucs4))
        return true;
    return joinsOrHyphenates(ucs4) && !(showsBefore(text, start) && showsAt(text, start + length));
}

// How such a character is written so that it is seen, as a C string would
// write it: a line feed and a carriage return as \n and \r, any other as \u
// and four hex digits, one beyond 16 bits as \U and eight.
inline QString escaped(char32_t ucs4)
{
    if (ucs4 == U'\n')
        return QStringLiteral("\\n");
    if (ucs4 == U'\r')
        return QStringLiteral("\\r");
    const bool wide = ucs4 > 0xFFFF;
    return (wide ? QStringLiteral("\\U") : QStringLiteral("\\u")) +
           QStringLiteral("%1").arg(uint(ucs4), wide ? 8 : 4, 16, QLatin1Char('0'));
}

// The length of the escape that `text` starts with, as escaped() writes
// one; 0 when it starts with none.
inline qsizetype escapeLength(QStringView text)
{
    if (text.size() < 2 || text[0] != QLatin1Char('\\'))
        return 0;
    if (text[1] == QLatin1Char('n') || text[1] == QLatin1Char('r'))
        return 2;
    const qsizetype digits = text[1] == QLatin1Char('u') ? 4 : text[1] == QLatin1Char('U') ? 8 : 0;
    if (digits == 0 || text.size() < 2 + digits)
        return 0;
    for (const QChar c : text.mid(2, digits))
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return 0;
    return 2 + digits;
}

} // namespace platform
