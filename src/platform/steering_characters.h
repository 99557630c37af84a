#pragma once
// Characters of outside text (a stick's file names, a peer's messages) that
// change how the text around them reads without being seen themselves:
// the direction embeddings, overrides and isolates. Text shown or logged
// writes them as something visible, so that what comes after a name reads
// as composed.

#include <QChar>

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

// Whether `c` ends or breaks a line where a log or a terminal shows it: the
// controls (line feed, carriage return, escape and the rest) and the line
// and paragraph separators.
inline bool breaksLine(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

} // namespace platform
