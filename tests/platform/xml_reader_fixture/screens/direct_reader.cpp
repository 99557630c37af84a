// A fixture for check_xml_readers.cmake: a reader that reads past the
// helper, twice, one handed a whole array, one handed a file past the
// guard, and a comment that only names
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

void readsAFilePastTheGuard(QFile &file)
{
    QXmlStreamReader unguarded(&file);
}
