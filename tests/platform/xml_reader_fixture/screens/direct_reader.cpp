// A fixture for check_xml_readers.cmake: a reader that reads past the
// helper, twice, one handed a whole array, and a comment that only names
// readNext( (not counted).
#include <QXmlStreamReader>

void readsPastTheHelper(QXmlStreamReader &xml)
{
    while (!xml.atEnd())
        xml.readNext();
    xml.readElementText();
}

void decodesAllAtOnce(const QByteArray &bytes)
{
    QXmlStreamReader whole(bytes);
}
