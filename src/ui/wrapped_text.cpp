// Break opportunities for long words of wrapping labels (see wrapped_text.h).

#include "ui/wrapped_text.h"

#include "platform/steering_characters.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace wrappedtext {

namespace {

// What of the text acts unseen is shown as: the unit's own line breaks
// stand; a name from a stick shows what it holds.
enum class Unseen { Kept, Escaped };

// `text` as a label shows it: a character that turns the text after it (a
// direction override in a name from a stick) as its escape, as the log
// writes it, so the reason after the name reads as composed; with
// Unseen::Escaped any other that can hide or break a line (a line break, a
// tab, a width mark, a joiner at a name's end) written as its escape too,
// so a name stands on one line and shows what it holds.
QString visible(const QString &text, Unseen unseen)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t ucs4 = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
        if (platform::steersDirection(c)
            || (unseen == Unseen::Escaped && platform::writtenAsEscape(text, i, pair ? 2 : 1, ucs4)))
            shown += platform::escaped(ucs4);
        else
            shown.append(text.constData() + i, pair ? 2 : 1);
        if (pair)
            ++i;
    }
    return shown;
}

bool breaksAfter(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('_') || c == QLatin1Char('.'); }

// `piece` (no break opportunity in it) cut into runs of whole characters,
// each as wide as `room` at most (a single wider character stands alone).
// An escape a name is shown with counts as one character: it reads on one
// line.
QString cutToRoom(const QString &piece, const QFontMetrics &metrics, int room)
{
    if (metrics.horizontalAdvance(piece) <= room)
        return piece;
    QString out;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, piece);
    qsizetype runStart = 0;
    qsizetype last = 0;
    qsizetype escapeEnd = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        if (last >= escapeEnd)
            escapeEnd = last + platform::escapeLength(QStringView(piece).mid(last));
        if (next < escapeEnd)
            continue;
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

// Where each whole character of `text` starts, and its end.
QList<qsizetype> characterBounds(const QString &text)
{
    QList<qsizetype> bounds{0};
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary())
        bounds << next;
    return bounds;
}

// Whether `text`, with its break opportunities, stands on the lines the
// wrapping label has room for, as the label lays it out.
bool fitsTheLabel(const QLabel &label, const QString &text)
{
    const int width = wrapWidth(label);
    const int height = label.contentsRect().height() - 2 * label.margin();
    const QFontMetrics metrics = label.fontMetrics();
    const QString broken = breakable(text, metrics, width);
    const QRect needed = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, broken);
    return needed.width() <= width && needed.height() <= height;
}

} // namespace

QString shortenedInTheMiddle(const QString &name, int keep)
{
    const QList<qsizetype> bounds = characterBounds(name);
    const int characters = int(bounds.size()) - 1;
    if (keep >= characters)
        return name;
    const int first = (qMax(0, keep) + 1) / 2;
    const int last = qMax(0, keep) - first;
    return name.left(bounds[first]) + kEllipsis + name.mid(bounds[characters - last]);
}

QString breakable(const QString &text, const QFontMetrics &metrics, int room)
{
    if (room <= 0)
        return text;
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words)
        word = breakableWord(word, metrics, room);
    return words.join(QLatin1Char(' '));
}

void setText(QLabel &label, const QString &input)
{
    // Shown as the characters given: a name from a stick that reads as
    // markup would otherwise become rich text, its entities line breaks and
    // its tags hiding what failed and why.
    label.setTextFormat(Qt::PlainText);
    const QString text = visible(input, Unseen::Kept);
    if (!label.wordWrap()) {
        label.setText(text);
        return;
    }
    // The label's font as its style sheet sets it.
    label.ensurePolished();
    label.setText(breakable(text, label.fontMetrics(), wrapWidth(label)));
}

void setTextShortening(QLabel &label, const QString &text, const QString &name)
{
    const qsizetype at = name.isEmpty() ? -1 : text.indexOf(name);
    if (at < 0) {
        setText(label, text);
        return;
    }
    // The name is shortened by its own characters, then shown: a character
    // written as an escape is kept or left out whole.
    const auto withName = [&](int keep) {
        return visible(text.left(at) + visible(shortenedInTheMiddle(name, keep), Unseen::Escaped) +
                           text.mid(at + name.size()),
                       Unseen::Kept);
    };
    const int characters = int(characterBounds(name).size()) - 1;
    label.ensurePolished();
    if (!label.wordWrap() || fitsTheLabel(label, withName(characters))) {
        setText(label, withName(characters));
        return;
    }
    // The most characters of the name that leave the text fitting, found in
    // halves: a shorter name takes no more lines. With none of it left, the
    // rest of the text is the least the box can show.
    int fitting = 0;
    int tooMany = characters;
    while (tooMany - fitting > 1) {
        const int keep = (fitting + tooMany) / 2;
        if (fitsTheLabel(label, withName(keep)))
            fitting = keep;
        else
            tooMany = keep;
    }
    setText(label, withName(fitting));
}

QString plain(const QString &shown)
{
    QString text = shown;
    return text.remove(kBreak);
}

} // namespace wrappedtext
