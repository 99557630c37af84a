#include "platform/xml_reading.h"

#include "platform/bounded_log.h"
#include "platform/log_areas.h"
#include "platform/stop_request.h"

#include <QDebug>

namespace platform {
namespace {

void raiseTooDeep(QXmlStreamReader &xml)
{
    xml.raiseError(QStringLiteral("Elements nested deeper than %1 levels").arg(kMaxXmlDepth));
}

// True (with an error raised on the reader) for a token that declares or
// refers to an entity. Qt reports a reference it cannot resolve (a document
// naming an external DTD) as an EntityReference token; with no expansion
// allowed, a declared one it would expand is an error already. The DTD's
// declarations are Qt's, not a search of its text: a comment or an
// instruction in it may name "<!ENTITY" and declares nothing (the guard
// refuses a real declaration before the parser sees it).
bool refusedEntity(QXmlStreamReader &xml, QXmlStreamReader::TokenType token)
{
    if (token == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty()) {
        xml.raiseError(QStringLiteral("The document declares an entity"));
        return true;
    }
    if (token == QXmlStreamReader::EntityReference) {
        xml.raiseError(QStringLiteral("The document refers to the entity '%1'").arg(xml.name()));
        return true;
    }
    return false;
}

} // namespace

XmlReader::XmlReader(const QByteArray &bytes) : guard_(buffer_)
{
    buffer_.setData(bytes); // shared, not copied
    buffer_.open(QIODevice::ReadOnly);
    xml_.setDevice(&guard_);
}

XmlReader::XmlReader(QIODevice &source) : guard_(source) { xml_.setDevice(&guard_); }

QXmlStreamReader::TokenType readNextBounded(QXmlStreamReader &xml, int &depth)
{
    // A rule, not a list of readers: a token comes only through the guard.
    const auto *guard = dynamic_cast<const XmlGuardDevice *>(xml.device());
    if (!guard) {
        xml.raiseError(QStringLiteral("An XML reader that does not read through the byte guard"));
        return QXmlStreamReader::Invalid;
    }
    // Set before every token, so a reader made anywhere expands nothing,
    // a parameter entity inside the DTD included (one referred to a
    // hundred thousand times would otherwise expand before the DTD's
    // token comes).
    xml.setEntityExpansionLimit(0);
    // A read of a file at its bound takes a second or more of a loaded
    // machine (16 MiB of a DDS catalogue): once the program stops, it ends
    // at its next token, so no reader holds the stop past its budget. The
    // guard keeps that the stop ended it: its reader takes it as no read.
    if (stopRequested()) {
        if (auto *reader = dynamic_cast<XmlReader::Guard *>(xml.device()); reader && !xml.hasError())
            reader->cutByStop = true;
        xml.raiseError(QStringLiteral("Read cut short: the program stops"));
        return QXmlStreamReader::Invalid;
    }
    const auto token = xml.readNext();
    // The guard stopped the bytes: once Qt has read every token before the
    // refused construct and met the early end, the refusal says why.
    if (const QString refusal = guard->refusal();
        !refusal.isEmpty() && (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)) {
        xml.raiseError(refusal);
        return QXmlStreamReader::Invalid;
    }
    if (refusedEntity(xml, token))
        return QXmlStreamReader::Invalid;
    if (token == QXmlStreamReader::StartElement) {
        if (++depth > kMaxXmlDepth) {
            raiseTooDeep(xml);
            return QXmlStreamReader::Invalid;
        }
    } else if (token == QXmlStreamReader::EndElement) {
        --depth;
    }
    return token;
}

bool cutByStop(const QXmlStreamReader &xml)
{
    const auto *guard = dynamic_cast<const XmlReader::Guard *>(xml.device());
    return guard && guard->cutByStop;
}

bool grewPastBound(QXmlStreamReader &xml, const QIODevice &file, qint64 limit)
{
    if (file.pos() > limit && !xml.hasError())
        xml.raiseError(QStringLiteral("File larger than %1 bytes").arg(limit));
    return xml.hasError();
}

QString elementText(QXmlStreamReader &xml, qsizetype maxChars)
{
    QString text;
    if (!xml.isStartElement())
        return text;
    // Counted from the element itself: its end brings `open` back to 0.
    int open = 1;
    while (open > 0 && !xml.atEnd()) {
        if (readNextBounded(xml, open) != QXmlStreamReader::Characters)
            continue;
        if (maxChars >= 0 && text.size() + xml.text().size() > maxChars) {
            xml.raiseError(QStringLiteral("Text longer than %1 characters").arg(maxChars));
            return text;
        }
        text += xml.text();
    }
    return text;
}

void logDamagedFile(LogArea area, const QString &line) { report(area, QtWarningMsg, line); }

} // namespace platform
