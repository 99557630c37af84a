#pragma once
// Reading the program's XML files (catalogues, bookkeeping, lists) without
// recursion: a file nested thousands of levels deep must not overflow the
// stack, and since such a file does not change, a crash would repeat at
// every start. Every reader counts its depth and stops at kMaxXmlDepth with
// a reader error, which each reader treats as it treats any broken file.

#include <QString>
#include <QXmlStreamReader>

namespace platform {

// Far deeper than any file of the program nests.
constexpr int kMaxXmlDepth = 64;

// Reads the next token and keeps `depth` (the number of open elements). A
// start element deeper than kMaxXmlDepth raises an error on the reader and
// returns Invalid.
QXmlStreamReader::TokenType readNextBounded(QXmlStreamReader &xml, int &depth);

// The text of the current start element and of everything inside it, as
// readElementText(IncludeChildElements) gives it, read in a loop; the
// reader ends on the element's end. Nesting deeper than kMaxXmlDepth below
// the element raises an error on the reader (check hasError()).
// With `maxChars` at 0 or above, a text longer than that raises an error
// too, so one huge element costs no more memory than the bound.
QString elementText(QXmlStreamReader &xml, qsizetype maxChars = -1);

} // namespace platform
