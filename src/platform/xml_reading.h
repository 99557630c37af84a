#pragma once
// Reading the program's XML files (catalogues, bookkeeping, lists), which
// may come from a stick and be hostile:
//
// - without recursion: a file nested thousands of levels deep must not
//   overflow the stack, and since such a file does not change, a crash
//   would repeat at every start. Every reader counts its depth and stops at
//   kMaxXmlDepth;
// - without entities: none of the program's files needs one, and an
//   internal entity whose text holds markup, referred to again and again,
//   turns a file of a few kilobytes into gigabytes of elements (a
//   parameter entity does the same inside the DTD before its first
//   element). A document whose DTD declares an entity, or that refers to
//   one other than the five predefined ones and character references, is
//   refused; a bare DOCTYPE stays. Qt expands no entity for a reader that
//   reads through this helper (its expansion limit is 0), so the refusal
//   comes before anything is expanded.
//
// - through the byte guard (xml_guard.h): every reader reads its document
//   through an XmlReader, whose device scans the bytes before the parser
//   sees them, so no single token costs more than a few kilobytes' work
//   (no entity or default attribute declared, a handful of attributes a
//   tag, short tokens). The parser reads every byte before a refused
//   construct, so a reader keeps what came before it.
//   readNextBounded refuses a reader that does not read through the guard.
//
// All of these raise an error on the reader, which each reader treats as it
// treats any damaged file, with one line through logDamagedFile.
//
// The program's stop ends a read too, at its next token: what was read then
// is part of a file, not its content, and no sign of damage. cutByStop()
// tells such a read from a damaged file; every reader takes a cut read as
// no read at all: it keeps nothing of it (no cache, no value, no list
// shown), logs no damage and writes nothing back from it.

#include "platform/bounded_log.h"
#include "platform/xml_guard.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace platform {

// Far deeper than any file of the program nests.
constexpr int kMaxXmlDepth = 64;

// The one way to make a reader of the program's XML: its bytes come
// through the guard. A document held in memory is decoded a part at a time
// as it is read: given the whole array at once, QXmlStreamReader decodes
// all of it before its first token (two bytes a character), for a
// catalogue at its size bound twice the file's size more memory, whatever
// the reader goes on to keep. A file (opened by platform::openBoundedFile)
// is read in parts as it is parsed.
class XmlReader {
public:
    explicit XmlReader(const QByteArray &bytes);
    // `source` is open for reading and outlives the reader.
    explicit XmlReader(QIODevice &source);
    XmlReader(const XmlReader &) = delete;
    XmlReader &operator=(const XmlReader &) = delete;
    QXmlStreamReader &xml() { return xml_; }

    // The guard, which also keeps whether the stop cut the read short.
    class Guard : public XmlGuardDevice {
    public:
        using XmlGuardDevice::XmlGuardDevice;
        bool cutByStop = false;
    };

private:
    QBuffer buffer_;
    Guard guard_;
    QXmlStreamReader xml_;
};

// Reads the next token and keeps `depth` (the number of open elements). A
// start element deeper than kMaxXmlDepth, a DTD that declares an entity, a
// reference to an entity, bytes the guard refused (once the tokens before
// them are read), or a reader that is not an XmlReader's raises an error on
// the reader and returns Invalid; so does a requested stop of the program
// (platform/stop_request.h), before the token is read. Every
// token of every reader is read through here.
QXmlStreamReader::TokenType readNextBounded(QXmlStreamReader &xml, int &depth);

// True when the reader's read ended at the program's stop, not at its end or
// at damage of the file (a damage met first stays the read's end).
bool cutByStop(const QXmlStreamReader &xml);

// For a reader of a file taken in parts (platform::openBoundedFile): the
// file may grow while it is read, and is held to the same bound. Raises an
// error on the reader once more than `limit` bytes have been read; true
// when the reader has an error.
bool grewPastBound(QXmlStreamReader &xml, const QIODevice &file, qint64 limit);

// The text of the current start element and of everything inside it, as
// readElementText(IncludeChildElements) gives it, read token by token
// through readNextBounded; the reader ends on the element's end. Nesting
// deeper than kMaxXmlDepth below the element, or an entity, raises an
// error on the reader (check hasError()).
// With `maxChars` at 0 or above, a text longer than that raises an error
// too, so one huge element costs no more memory than the bound.
QString elementText(QXmlStreamReader &xml, qsizetype maxChars = -1);

// Reports `line`, which says that a file was refused as damaged (or could
// not be used), in the area of the file's owner: a reader that runs again
// and again on the same file is paced by the log (platform::report).
void logDamagedFile(LogArea area, const QString &line);

} // namespace platform
