#include "platform/xml_guard.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringDecoder>

#include <array>
#include <atomic>
#include <utility>

namespace platform {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Every byte followed by every byte, each pair followed by a line end:
// what a decoder does to a byte in any company shows.
const QByteArray &everyPairOfBytes()
{
    static const QByteArray pairs = [] {
        QByteArray bytes;
        bytes.reserve(256 * 256 * 3);
        for (int first = 0; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                bytes += char(first);
                bytes += char(second);
                bytes += '\n';
            }
        }
        return bytes;
    }();
    return pairs;
}

// The bytes markup is made of: printable ASCII, tab, line feed, carriage
// return. Every other byte is text or refused (NUL) to the scan.
bool markupCharacter(uint c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r'; }

QByteArray asciiOf(const QByteArray &bytes)
{
    QByteArray ascii;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x80)
            ascii += c;
    return ascii;
}

QByteArray asciiOf(const QString &text)
{
    QByteArray ascii;
    for (const QChar c : text)
        if (c.unicode() < 0x80)
            ascii += char(c.unicode());
    return ascii;
}

// Every ASCII byte comes back as itself in any company and no other byte
// makes ASCII: UTF-8 in its spellings, the ISO-8859 and windows code pages.
bool keepsAsciiInAnyCompany(const QString &decodedPairs)
{
    static const QByteArray ascii = asciiOf(everyPairOfBytes());
    return asciiOf(decodedPairs) == ascii;
}

// A single-byte, stateless code page whose markup is ASCII's: each byte
// alone decodes to one character, a markup byte to itself and no other
// byte to a markup character, and each byte decodes the same in any
// company. The old PC code pages (IBM437, IBM850) give pictures for the
// control bytes and pass; a decoder that holds a byte back (a lead byte,
// a shift, an escape: EBCDIC's DBCS pages, ISO-2022, UTF-7, ISCII...) or
// reads one byte by its neighbour fails.
bool singleByteWithAsciiMarkup(const QByteArray &name, const QString &decodedPairs)
{
    std::array<QChar, 256> alone;
    for (int byte = 0; byte < 256; ++byte) {
        QStringDecoder decoder(name.constData());
        const QString decoded = decoder.decode(QByteArray(1, char(byte)));
        if (decoded.size() != 1)
            return false;
        const bool keepsMarkup = markupCharacter(byte) ? decoded.at(0).unicode() == byte
                                                       : !markupCharacter(decoded.at(0).unicode());
        if (!keepsMarkup)
            return false;
        alone[byte] = decoded.at(0);
    }
    const QByteArray &pairs = everyPairOfBytes();
    if (decodedPairs.size() != pairs.size())
        return false;
    for (qsizetype i = 0; i < pairs.size(); ++i)
        if (decodedPairs.at(i) != alone[static_cast<unsigned char>(pairs.at(i))])
            return false;
    return true;
}

std::atomic<int> judgments{0};

bool judgeEncoding(const QByteArray &name)
{
    judgments.fetch_add(1, std::memory_order_relaxed);
    // The decoder Qt's reader makes of the declared name.
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return false;
    const QString decodedPairs = decoder.decode(everyPairOfBytes());
    return keepsAsciiInAnyCompany(decodedPairs) || singleByteWithAsciiMarkup(name, decodedPairs);
}

} // namespace

int encodingJudgments() { return judgments.load(std::memory_order_relaxed); }

bool asciiTransparent(const QString &name)
{
    // Verdicts are kept by the name as declared, byte for byte: the same
    // name always makes the same decoder. Neither the decoder's name() (null
    // for many converters, which would then share one verdict) nor a name
    // folded to small letters (a converter's options, as in
    // "ibm-1047,swaplfnl", are read case-sensitively) tells decoders apart.
    // Spellings are endless, so only the first few names are kept; any other
    // is judged afresh each time it is declared.
    static QMutex mutex;
    static QHash<QByteArray, bool> known;
    const QByteArray declared = name.toUtf8();
    {
        QMutexLocker lock(&mutex);
        if (const auto found = known.constFind(declared); found != known.constEnd())
            return *found;
    }
    const bool transparent = judgeEncoding(declared);
    QMutexLocker lock(&mutex);
    if (known.size() < kMaxKeptEncodingVerdicts)
        known.insert(declared, transparent);
    return transparent;
}

qint64 XmlTokenScanner::scan(const char *data, qint64 size)
{
    qint64 passed = 0;
    while (passed < size && refusal_.isEmpty() && step(data[passed])) {
        ++passed;
        ++offset_;
    }
    return passed;
}

bool XmlTokenScanner::refuse(const QString &why)
{
    refusal_ = why;
    return false;
}

// Follows a quoted value in a tag or a DOCTYPE: true when `c` opens one,
// closes it or stands inside it, so no markup byte is read there.
bool XmlTokenScanner::withinQuotes(char c)
{
    if (quote_) {
        if (c == quote_)
            quote_ = 0;
        return true;
    }
    if (c == '"' || c == '\'') {
        quote_ = c;
        return true;
    }
    return false;
}

void XmlTokenScanner::enter(State state)
{
    state_ = state;
    tokenBytes_ = 0;
    attributes_ = 0;
    quote_ = 0;
    last_ = beforeLast_ = 0;
    head_.clear();
}

// A state inside the internal subset: the DOCTYPE's bytes go on counting.
void XmlTokenScanner::enterSubset(State state)
{
    state_ = state;
    quote_ = 0;
    last_ = beforeLast_ = 0;
    head_.clear();
}

// Whether `c` ends a comment ("-->"), CDATA section ("]]>") or processing
// instruction ("?>") whose last bytes were `before` and `last`; else keeps
// `c` as the last byte.
bool XmlTokenScanner::closes(char c, char before, char last)
{
    const bool ends = c == '>' && last_ == last && (before == 0 || beforeLast_ == before);
    beforeLast_ = last_;
    last_ = c;
    return ends;
}

bool XmlTokenScanner::tokenWithin(qint64 bound, const char *what)
{
    if (++tokenBytes_ <= bound)
        return true;
    return refuse(QStringLiteral("%1 longer than %2 bytes").arg(QLatin1String(what)).arg(bound));
}

// The XML declaration (the instruction whose target is "xml") names the
// encoding: the scanner reads bytes, so a document is refused unless Qt
// decodes it ASCII-transparently (UTF-8, a single-byte ASCII-compatible
// encoding). Qt takes the encoding from every `encoding` pseudo-attribute
// in turn, the last one winning, so each must pass: `encoding="UTF-8"
// encoding="UTF-7"` would hand Qt a document whose markup the scanner never
// sees. A word `encoding` the pattern does not read as a pseudo-attribute
// is refused too. Qt takes the encoding from the document's first
// instruction only, and refuses a declaration anywhere else, so only the
// first instruction whose target is "xml" is judged: the names later ones
// give would each cost a judgment (a declaration can name some twenty) and
// change nothing Qt decodes.
bool XmlTokenScanner::instructionEnds()
{
    static const QRegularExpression target(QStringLiteral("^xml(\\s|\\?)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*([\"'])([^\"']*)\\1"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromLatin1(head_);
    if (!target.match(text).hasMatch() || declarationJudged_)
        return true;
    declarationJudged_ = true;
    if (tokenBytes_ > kMaxXmlTagBytes)
        return refuse(QStringLiteral("An XML declaration longer than %1 bytes").arg(kMaxXmlTagBytes));
    const qsizetype named = text.count(QLatin1String("encoding"), Qt::CaseInsensitive);
    qsizetype read = 0;
    for (auto it = encoding.globalMatch(text); it.hasNext();) {
        const QString declared = it.next().captured(2);
        if (!asciiTransparent(declared))
            return refuse(QStringLiteral("The document declares the encoding '%1', which a scan of its bytes cannot "
                                         "read (UTF-8 or a single-byte ASCII-compatible encoding can be read)")
                              .arg(declared));
        ++read;
    }
    if (read != named)
        return refuse(QStringLiteral("The document's XML declaration names an encoding the guard cannot read"));
    return true;
}

bool XmlTokenScanner::step(char c)
{
    if (c == '\0') {
        return refuse(offset_ == 0 ? QStringLiteral("A NUL byte first: a UTF-16 or UTF-32 document, which a scan of its "
                                                    "bytes cannot read")
                                   : QStringLiteral("A NUL byte: not a document of ASCII-compatible text"));
    }
    if (offset_ == 0 && (c == '\xFE' || c == '\xFF'))
        return refuse(QStringLiteral("A UTF-16 or UTF-32 byte-order mark: a document a scan of its bytes cannot read"));
    switch (state_) {
    case State::Text:
        if (c != '<')
            return tokenWithin(kMaxXmlTokenBytes, "A text");
        enter(State::Open);
        return true;
    case State::Open:
        if (c == '/') {
            enter(State::EndTag);
        } else if (c == '?') {
            enter(State::Instruction);
        } else if (c == '!') {
            enter(State::Markup);
        } else {
            enter(State::StartTag);
            tokenBytes_ = 1; // the '<'
            return step(c); // the name's first byte
        }
        tokenBytes_ = 2;
        return true;
    case State::StartTag:
        if (!tokenWithin(kMaxXmlTagBytes, "A start tag"))
            return false;
        if (withinQuotes(c))
            return true;
        if (c == '=') {
            // One '=' outside quotes an attribute (namespace declarations
            // included): Qt's work on a tag grows with their square.
            if (++attributes_ > kMaxXmlAttributes)
                return refuse(QStringLiteral("A start tag with more than %1 attributes").arg(kMaxXmlAttributes));
        } else if (c == '>') {
            enter(State::Text);
        }
        return true;
    case State::EndTag:
        if (!tokenWithin(kMaxXmlTagBytes, "An end tag"))
            return false;
        if (c == '>')
            enter(State::Text);
        return true;
    case State::Markup: {
        head_ += c;
        static const std::array<std::pair<QByteArray, State>, 3> kinds{{
            {QByteArrayLiteral("--"), State::Comment},
            {QByteArrayLiteral("[CDATA["), State::CData},
            {QByteArrayLiteral("DOCTYPE"), State::Doctype},
        }};
        for (const auto &[opening, kind] : kinds) {
            if (head_ == opening) {
                enter(kind);
                tokenBytes_ = 2 + opening.size();
                return true;
            }
            if (opening.startsWith(head_))
                return true;
        }
        // A declaration outside a DTD, or no markup at all.
        return refuse(QStringLiteral("Markup the program's files do not use: <!%1")
                          .arg(QString::fromLatin1(head_.toPercentEncoding())));
    }
    case State::Comment:
    case State::CData:
    case State::Instruction: {
        const bool comment = state_ == State::Comment;
        const bool cdata = state_ == State::CData;
        if (!tokenWithin(kMaxXmlTokenBytes, comment ? "A comment" : cdata ? "A CDATA section" : "A processing instruction"))
            return false;
        if (state_ == State::Instruction && head_.size() < kMaxXmlTagBytes)
            head_ += c;
        if (!(comment ? closes(c, '-', '-') : cdata ? closes(c, ']', ']') : closes(c, 0, '?')))
            return true;
        if (state_ == State::Instruction && !instructionEnds())
            return false;
        enter(State::Text);
        return true;
    }
    case State::Doctype:
        if (!tokenWithin(kMaxXmlTagBytes, "A DOCTYPE"))
            return false;
        if (withinQuotes(c))
            return true;
        if (c == '[') {
            enterSubset(State::Subset); // the same token: its bytes go on counting
        } else if (c == '>') {
            enter(State::Text);
        }
        return true;
    default:
        if (!tokenWithin(kMaxXmlTagBytes, "A DOCTYPE"))
            return false;
        return stepInSubset(c);
    }
    return true;
}

// The internal subset, one byte at a time. What passes costs Qt no more
// than its bytes: element and notation declarations (kept, never applied),
// attribute lists without defaults (an element gets no attribute from
// them), comments and processing instructions. An entity declaration or a
// parameter entity reference (expansion) and a default value (added to
// every element the list names) are refused.
bool XmlTokenScanner::stepInSubset(char c)
{
    switch (state_) {
    case State::Subset:
        if (c == '<')
            enterSubset(State::SubsetOpen);
        else if (c == ']')
            enterSubset(State::Doctype); // its '>' is still to come
        else if (c == '%')
            return refuse(QStringLiteral("The document's DTD refers to a parameter entity"));
        else if (!blank(c))
            return refuse(QStringLiteral("The document's DTD holds what is not a declaration: '%1'")
                              .arg(QString::fromLatin1(QByteArray(1, c).toPercentEncoding())));
        return true;
    case State::SubsetOpen:
        if (c == '!')
            enterSubset(State::SubsetMarkup);
        else if (c == '?')
            enterSubset(State::SubsetInstruction);
        else
            return refuse(QStringLiteral("The document's DTD holds a tag"));
        return true;
    case State::SubsetMarkup: {
        head_ += c;
        if (head_ == "--") {
            enterSubset(State::SubsetComment);
            return true;
        }
        for (const char *kind : {"ELEMENT", "ATTLIST", "NOTATION"}) {
            if (head_ == kind) {
                const bool attributeList = head_ == "ATTLIST";
                enterSubset(State::SubsetDeclaration);
                attributeList_ = attributeList;
                return true;
            }
        }
        for (const char *opening : {"--", "ELEMENT", "ATTLIST", "NOTATION"})
            if (QByteArray(opening).startsWith(head_))
                return true;
        if (QByteArray("ENTITY").startsWith(head_) && head_.size() >= 2)
            return refuse(QStringLiteral("The document declares an entity"));
        return refuse(QStringLiteral("The document's DTD holds a declaration the guard does not read: <!%1")
                          .arg(QString::fromLatin1(head_.toPercentEncoding())));
    }
    case State::SubsetDeclaration:
        if (attributeList_ && (c == '"' || c == '\''))
            return refuse(QStringLiteral("The document's DTD gives an attribute a default value"));
        if (withinQuotes(c))
            return true;
        if (c == '%')
            return refuse(QStringLiteral("The document's DTD refers to a parameter entity"));
        if (c == '>')
            enterSubset(State::Subset);
        return true;
    case State::SubsetComment:
        if (closes(c, '-', '-'))
            enterSubset(State::Subset);
        return true;
    case State::SubsetInstruction:
        if (closes(c, 0, '?'))
            enterSubset(State::Subset);
        return true;
    default:
        return true;
    }
}

XmlGuardDevice::XmlGuardDevice(QIODevice &source) : source_(source)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// A refusal not yet reported leaves one read to come: the one that fails.
bool XmlGuardDevice::atEnd() const { return refused_ || (scanner_.refusal().isEmpty() && source_.atEnd()); }

qint64 XmlGuardDevice::bytesAvailable() const
{
    return scanner_.refusal().isEmpty() ? source_.bytesAvailable() : 0;
}

qint64 XmlGuardDevice::readData(char *data, qint64 maxSize)
{
    if (!scanner_.refusal().isEmpty()) {
        // The bytes before the refused construct went out with the last
        // read: the parser has taken every token they hold.
        refused_ = true;
        setErrorString(scanner_.refusal());
        return -1;
    }
    const qint64 got = source_.read(data, maxSize);
    if (got <= 0)
        return got;
    const qint64 passed = scanner_.scan(data, got);
    if (passed > 0)
        return passed;
    // Refused at the chunk's first byte: nothing to hand on.
    return readData(data, maxSize);
}
qint64 XmlGuardDevice::writeData(const char *, qint64) { return -1; }

} // namespace platform
