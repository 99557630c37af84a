#pragma once
// Texts that name a file (a failed import names the unit file it stopped
// at) go into labels that wrap. Word wrap breaks only between words, so a
// path wider than the label would be cut and lose exactly the name the
// maintainer needs. Before such a text is set, each word wider than the
// label gets break opportunities (U+200B, drawn as nothing) after every
// '/', '_' and '.', and where a piece between them is still too wide,
// wherever it reaches the label's width. A text whose words all fit is
// set as it stands, character for character.

#include <QString>

class QFontMetrics;
class QLabel;

namespace wrappedtext {

// The break opportunity put into a long word.
inline constexpr QChar kBreak{0x200B};

// `text` with break opportunities in each word wider than `room` pixels in
// `metrics`; unchanged when every word fits.
QString breakable(const QString &text, const QFontMetrics &metrics, int room);

// Sets `text` on `label` as plain text (never read as markup), a character
// that would turn the direction of the text after it shown as the
// replacement character: through breakable() at the width the label wraps
// at when it wraps, as it stands otherwise.
void setText(QLabel &label, const QString &text);

// Sets `text` as setText() does, `name` (the part of `text` that names a
// file: a failed import's) standing on one line as it is: each character
// in it that acts unseen (a line break, a tab, a direction or width mark:
// platform/steering_characters.h) shown as its escape ("\n", "\u200e");
// the text's own line breaks stand. Where the wrapped text would need more
// lines than the label has room for, `name` is shortened in its middle,
// kEllipsis standing for the characters left out, as few as make the text
// fit; an escape is kept or left out whole. The rest of the text (what
// failed, and why) always stands whole. A text without `name` in it is set
// as setText() sets it.
void setTextShortening(QLabel &label, const QString &text, const QString &name);

// What stands for the characters a shortened name leaves out.
inline constexpr QChar kEllipsis{0x2026};

// `name` with `keep` of its characters (whole ones: a character of two
// UTF-16 units or with its marks stays whole), the first half and the last,
// kEllipsis between them; unchanged when it has no more than `keep`.
QString shortenedInTheMiddle(const QString &name, int keep);

// The text as shown (its escapes and replacement characters in it),
// without the break opportunities.
QString plain(const QString &shown);

} // namespace wrappedtext
