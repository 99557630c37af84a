#include "platform/xml_reading.h"

namespace platform {
namespace {

void raiseTooDeep(QXmlStreamReader &xml)
{
    xml.raiseError(QStringLiteral("Elements nested deeper than %1 levels").arg(kMaxXmlDepth));
}

} // namespace

QXmlStreamReader::TokenType readNextBounded(QXmlStreamReader &xml, int &depth)
{
    const auto token = xml.readNext();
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

QString elementText(QXmlStreamReader &xml, qsizetype maxChars)
{
    QString text;
    if (!xml.isStartElement())
        return text;
    int open = 1;
    while (open > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++open > kMaxXmlDepth) {
                raiseTooDeep(xml);
                return text;
            }
            break;
        case QXmlStreamReader::EndElement:
            --open;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (maxChars >= 0 && text.size() + xml.text().size() > maxChars) {
                xml.raiseError(QStringLiteral("Text longer than %1 characters").arg(maxChars));
                return text;
            }
            text += xml.text();
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace platform
