#include "recorder/fault_catalogue.h"

#include "platform/file_stamp.h"
#include "platform/log_areas.h"
#include "platform/small_file.h"
#include "platform/xml_reading.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QXmlStreamReader>

#include <array>

namespace faultcatalogue {
namespace {

using platform::FileStamp;

struct Kept {
    FileStamp stamp;
    bool readable = true; // false: the file at `stamp` could not be read
    Catalogue catalogue;
};

QMutex cacheMutex;
QHash<QString, Kept> cache;

// The fields of a record in the order a kept record holds them.
QString FaultCatalogueEntry::*const kFields[] = {
    &FaultCatalogueEntry::PROC,       &FaultCatalogueEntry::ProcessorName, &FaultCatalogueEntry::STNR,
    &FaultCatalogueEntry::SUB,        &FaultCatalogueEntry::PR,            &FaultCatalogueEntry::ZI,
    &FaultCatalogueEntry::SIGNALNAME, &FaultCatalogueEntry::R_TEXT,        &FaultCatalogueEntry::SCHUTZMASS,
    &FaultCatalogueEntry::ENTPANNUNG, &FaultCatalogueEntry::FK,            &FaultCatalogueEntry::SYMPTOME,
    &FaultCatalogueEntry::URSACHEN,   &FaultCatalogueEntry::BEMERKUNG,
};
// Ends each field of a kept record: no XML text holds it.
constexpr char kFieldEnd = '\x1F';

QString key(const QString &processor, const QString &fault) { return processor + QChar(0x1F) + fault; }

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

bool Catalogue::find(const QString &processor, const QString &fault, FaultCatalogueEntry *out) const
{
    const auto found = records_.constFind(key(processor, fault));
    if (found == records_.constEnd())
        return false;
    // Every kept record ends each of its fields.
    qsizetype from = 0;
    for (const auto field : kFields) {
        const qsizetype end = found->indexOf(kFieldEnd, from);
        (*out).*field = QString::fromUtf8(found->constData() + from, end - from);
        from = end + 1;
    }
    return true;
}

bool Catalogue::keep(const FaultCatalogueEntry &entry, QString *why)
{
    const QString k = key(entry.PROC, entry.STNR);
    if (records_.contains(k))
        return true;
    if (records_.size() >= kMaxRecords) {
        *why = QStringLiteral("More than %1 records").arg(kMaxRecords);
        return false;
    }
    // Of exactly its size: the record is kept as it is made.
    std::array<QByteArray, std::size(kFields)> texts;
    qsizetype bytes = 0;
    for (size_t i = 0; i < texts.size(); ++i)
        bytes += (texts[i] = (entry.*kFields[i]).toUtf8()).size() + 1;
    QByteArray record;
    record.reserve(bytes);
    for (const QByteArray &text : texts)
        record.append(text).append(kFieldEnd);
    if (textBytes_ + record.size() > kMaxKeptTextBytes) {
        *why = QStringLiteral("Texts longer than %1 bytes together").arg(kMaxKeptTextBytes);
        return false;
    }
    textBytes_ += record.size();
    records_.insert(k, record);
    return true;
}

Load load(const QString &path, Catalogue *catalogue)
{
    // Parsed as it is read, never held whole: a catalogue at the bound would
    // otherwise take its size in memory for nothing.
    QFile file;
    if (platform::openBoundedFile(path, kMaxCatalogueBytes, &file) != platform::BoundedRead::Read)
        return Load::Unreadable;
    *catalogue = Catalogue();
    platform::XmlReader reader(file);
    QXmlStreamReader &xml = reader.xml();
    // Depth 1 is the root (its name is not checked), 2 the records, 3 the
    // record's elements. A parse error ends the reading; what was read stays.
    int depth = 0;
    bool inRecord = false;
    FaultCatalogueEntry entry;
    while (!xml.atEnd() && !platform::grewPastBound(xml, file, kMaxCatalogueBytes)) {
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
        } else if (token == QXmlStreamReader::EndElement && depth == 1 && inRecord) {
            inRecord = false;
            QString why;
            if (!catalogue->keep(entry, &why))
                xml.raiseError(why);
        }
    }
    if (platform::cutByStop(xml)) {
        // Part of the file is no catalogue: its records go at once.
        *catalogue = Catalogue();
        return Load::CutByStop;
    }
    if (xml.hasError())
        platform::logDamagedFile(logarea::files,
                                 QStringLiteral("DDS fault catalogue %1 is damaged (%2): %3 records read before it")
                                     .arg(path, xml.errorString(), QString::number(catalogue->size())));
    return Load::Read;
}

Result lookup(const QString &path, const QString &processor, const QString &fault, FaultCatalogueEntry *out)
{
    FileStamp stamp;
    if (!platform::fileStamp(path, &stamp))
        return Result::Unreadable;
    QMutexLocker lock(&cacheMutex);
    auto it = cache.find(path);
    if (it == cache.end() || !(it->stamp == stamp)) {
        // The old catalogue goes before the new one is read: the two never
        // take memory together. An unreadable file is kept as such too, so
        // a burst of events neither reads it again nor logs it again until
        // it changes.
        cache.remove(path);
        Kept kept;
        const Load read = load(path, &kept.catalogue);
        if (read == Load::CutByStop)
            return Result::CutByStop; // nothing kept: the next lookup reads it again
        kept.readable = read == Load::Read;
        kept.stamp = stamp;
        it = cache.insert(path, std::move(kept));
    }
    if (!it->readable)
        return Result::Unreadable;
    return it->catalogue.find(processor, fault, out) ? Result::Found : Result::NotFound;
}

void clearCache()
{
    QMutexLocker lock(&cacheMutex);
    cache.clear();
}

} // namespace faultcatalogue
