#include "recorder/fault_catalogue.h"

#include "platform/file_stamp.h"
#include "platform/small_file.h"
#include "platform/xml_reading.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QXmlStreamReader>


namespace faultcatalogue {
namespace {

using platform::FileStamp;

struct Kept {
    FileStamp stamp;
    bool readable = true; // false: the file at `stamp` could not be read
    QHash<QString, FaultCatalogueEntry> byKey;
};

QMutex cacheMutex;
QHash<QString, Kept> cache;

// Keeps the text of a record's child element; names are compared exactly,
// in this order, so `PROC` is never taken for the message text.
void take(FaultCatalogueEntry &e, QStringView name, const QString &text)
{
    if (name == u"PROC") e.PROC = text;
    else if (name == u"ProcessorName") e.ProcessorName = text;
    else if (name == u"STNR") e.STNR = text;
    else if (name == u"SUB") e.SUB = text;
    else if (name == u"PR") e.PR = text;
    else if (name == u"ZI") e.ZI = text;
    else if (name == u"SIGNALNAME") e.SIGNALNAME = text;
    else if (name.contains(u"R_TEXT")) e.R_TEXT = text;
    else if (name == u"SCHUTZMASS") e.SCHUTZMASS = text;
    else if (name == u"ENTPANNUNG") e.ENTPANNUNG = text;
    else if (name == u"FK") e.FK = text;
    else if (name == u"SYMPTOME") e.SYMPTOME = text;
    else if (name == u"URSACHEN") e.URSACHEN = text;
    else if (name == u"BEMERKUNG") e.BEMERKUNG = text;
}

} // namespace

QString key(const QString &processor, const QString &fault) { return processor + QChar(0x1F) + fault; }

bool load(const QString &path, QHash<QString, FaultCatalogueEntry> *byKey)
{
    QByteArray document;
    if (platform::readBoundedFile(path, kMaxCatalogueBytes, &document) != platform::BoundedRead::Read)
        return false;
    byKey->clear();
    QXmlStreamReader xml(document);
    // Depth 1 is the root (its name is not checked), 2 the records, 3 the
    // record's elements. A parse error ends the reading; what was read stays.
    int depth = 0;
    bool inRecord = false;
    FaultCatalogueEntry entry;
    while (!xml.atEnd()) {
        const auto token = platform::readNextBounded(xml, depth);
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 2) {
                inRecord = xml.name() == u"A_KRV_DDS";
                entry = FaultCatalogueEntry();
            } else if (depth == 3 && inRecord) {
                const QString name = xml.name().toString();
                take(entry, name, platform::elementText(xml, kMaxTextChars));
                --depth; // elementText consumed the end element
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 1 && inRecord) {
                const QString k = key(entry.PROC, entry.STNR);
                if (!byKey->contains(k))
                    byKey->insert(k, entry);
                inRecord = false;
            }
        }
    }
    return true;
}

Result lookup(const QString &path, const QString &processor, const QString &fault, FaultCatalogueEntry *out)
{
    FileStamp stamp;
    if (!platform::fileStamp(path, &stamp))
        return Result::Unreadable;
    QMutexLocker lock(&cacheMutex);
    auto it = cache.find(path);
    if (it == cache.end() || !(it->stamp == stamp)) {
        // An unreadable file is kept as such too, so a burst of events
        // neither reads it again nor logs it again until it changes.
        Kept kept;
        kept.readable = load(path, &kept.byKey);
        kept.stamp = stamp;
        it = cache.insert(path, std::move(kept));
    }
    if (!it->readable)
        return Result::Unreadable;
    const auto found = it->byKey.constFind(key(processor, fault));
    if (found == it->byKey.constEnd())
        return Result::NotFound;
    *out = *found;
    return Result::Found;
}

void clearCache()
{
    QMutexLocker lock(&cacheMutex);
    cache.clear();
}

} // namespace faultcatalogue
