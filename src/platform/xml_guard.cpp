#include "platform/xml_guard.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace platform {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

bool XmlTokenScanner::scan(const char *data, qint64 size)
{
    for (qint64 i = 0; i < size && refusal_.isEmpty(); ++i) {
        if (!step(data[i]))
            break;
        ++offset_;
    }
    return refusal_.isEmpty();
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

bool XmlTokenScanner::tokenWithin(qint64 bound, const char *what)
{
    if (++tokenBytes_ <= bound)
        return true;
    return refuse(QStringLiteral("%1 longer than %2 bytes").arg(QLatin1String(what)).arg(bound));
}

// The XML declaration (the instruction whose target is "xml") names the
// encoding: the scanner reads bytes, so a document is refused unless it is
// UTF-8, as every file of the program is. Qt takes the encoding from every
// `encoding` pseudo-attribute in turn, the last one winning, so each must
// name UTF-8: `encoding="UTF-8" encoding="UTF-7"` would hand Qt a document
// whose markup the scanner never sees. A word `encoding` the pattern does
// not read as a UTF-8 pseudo-attribute is refused too.
bool XmlTokenScanner::instructionEnds()
{
    static const QRegularExpression target(QStringLiteral("^xml(\\s|\\?)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*([\"'])([^\"']*)\\1"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromLatin1(head_);
    if (!target.match(text).hasMatch())
        return true;
    if (tokenBytes_ > kMaxXmlTagBytes)
        return refuse(QStringLiteral("An XML declaration longer than %1 bytes").arg(kMaxXmlTagBytes));
    const qsizetype named = text.count(QLatin1String("encoding"), Qt::CaseInsensitive);
    qsizetype utf8 = 0;
    for (auto it = encoding.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch declared = it.next();
        if (declared.captured(2).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
            return refuse(QStringLiteral("The document declares the encoding '%1', not UTF-8").arg(declared.captured(2)));
        ++utf8;
    }
    if (utf8 != named)
        return refuse(QStringLiteral("The document's XML declaration names an encoding the guard cannot read"));
    return true;
}

bool XmlTokenScanner::step(char c)
{
    if (c == '\0')
        return refuse(QStringLiteral("A NUL byte: not a UTF-8 document"));
    if (offset_ == 0 && (c == '\xFE' || c == '\xFF'))
        return refuse(QStringLiteral("A UTF-16 or UTF-32 document"));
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
        const bool ends = c == '>'
                          && (comment  ? beforeLast_ == '-' && last_ == '-'
                              : cdata ? beforeLast_ == ']' && last_ == ']'
                                      : last_ == '?');
        if (!ends) {
            beforeLast_ = last_;
            last_ = c;
            return true;
        }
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
            state_ = State::Subset; // the same token: its bytes go on counting
        } else if (c == '>') {
            enter(State::Text);
        }
        return true;
    case State::Subset:
        if (!tokenWithin(kMaxXmlTagBytes, "A DOCTYPE"))
            return false;
        if (c == ']')
            state_ = State::Doctype;
        else if (!blank(c))
            return refuse(QStringLiteral("The document's DTD declares something (the program's files declare nothing)"));
        return true;
    }
    return true;
}

XmlGuardDevice::XmlGuardDevice(QIODevice &source) : source_(source)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool XmlGuardDevice::atEnd() const { return !refusal().isEmpty() || source_.atEnd(); }

qint64 XmlGuardDevice::bytesAvailable() const { return refusal().isEmpty() ? source_.bytesAvailable() : 0; }

qint64 XmlGuardDevice::readData(char *data, qint64 maxSize)
{
    if (!refusal().isEmpty())
        return -1;
    const qint64 got = source_.read(data, maxSize);
    if (got <= 0)
        return got;
    // A chunk that holds a refused construct is not handed on at all.
    if (!scanner_.scan(data, got)) {
        setErrorString(refusal());
        return -1;
    }
    return got;
}

qint64 XmlGuardDevice::writeData(const char *, qint64) { return -1; }

} // namespace platform
