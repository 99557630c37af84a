// Break opportunities for long words of wrapping labels (see wrapped_text.h).

#include "ui/wrapped_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace wrappedtext {

namespace {

bool breaksAfter(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('_') || c == QLatin1Char('.'); }

// `piece` (no break opportunity in it) cut into runs of whole characters,
// each as wide as `room` at most (a single wider character stands alone).
QString cutToRoom(const QString &piece, const QFontMetrics &metrics, int room)
{
    if (metrics.horizontalAdvance(piece) <= room)
        return piece;
    QString out;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, piece);
    qsizetype runStart = 0;
    qsizetype last = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        if (last > runStart && metrics.horizontalAdvance(piece.mid(runStart, next - runStart)) > room) {
            out += piece.mid(runStart, last - runStart) + kBreak;
            runStart = last;
        }
        last = next;
    }
    return out + piece.mid(runStart);
}

QString breakableWord(const QString &word, const QFontMetrics &metrics, int room)
{
    if (metrics.horizontalAdvance(word) <= room)
        return word;
    // The pieces that end at a separator, then the rest.
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        if (breaksAfter(word[i])) {
            pieces << word.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    pieces << word.mid(start);
    for (QString &piece : pieces)
        piece = cutToRoom(piece, metrics, room);
    return pieces.join(kBreak);
}

// The width the label lays its text out in: its contents less its margin
// and its indent (none unless set).
int wrapWidth(const QLabel &label)
{
    return label.contentsRect().width() - 2 * label.margin() - qMax(0, label.indent());
}

} // namespace

QString breakable(const QString &text, const QFontMetrics &metrics, int room)
{
    if (room <= 0)
        return text;
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words)
        word = breakableWord(word, metrics, room);
    return words.join(QLatin1Char(' '));
}

void setText(QLabel &label, const QString &text)
{
    if (!label.wordWrap()) {
        label.setText(text);
        return;
    }
    // The label's font as its style sheet sets it.
    label.ensurePolished();
    label.setText(breakable(text, label.fontMetrics(), wrapWidth(label)));
}

QString plain(const QString &shown)
{
    QString text = shown;
    return text.remove(kBreak);
}

} // namespace wrappedtext
