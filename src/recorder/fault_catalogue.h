#pragma once
// The recorder's fault catalogues (DDSMessagesVCUA.xml, DDSMessagesVCUB.xml):
// a root element holding `A_KRV_DDS` records, each with child elements
// whose texts describe one fault of one processor. A record is found by its
// `PROC` (the processor code of the event) and `STNR` (the fault number).
//
// The parsed catalogue is kept and read again only when the file changes
// (size, modification time or inode), so a burst of events costs one parse.
//
// The files come with the vehicle's data and may be damaged: one over
// kMaxCatalogueBytes is unreadable (logged once until it changes), and the
// reading ends at a text over kMaxTextChars or nesting past the XML
// readers' bound, keeping the records before it.

#include <QHash>
#include <QString>

struct FaultCatalogueEntry {
    QString PROC;
    QString ProcessorName;
    QString STNR;
    QString SUB;
    QString PR;
    QString ZI;
    QString SIGNALNAME;
    QString R_TEXT; // the element whose name contains "R_TEXT"
    QString SCHUTZMASS;
    QString ENTPANNUNG;
    QString FK;
    QString SYMPTOME;
    QString URSACHEN;
    QString BEMERKUNG;
};

namespace faultcatalogue {

// Far more than the records of every fault of a vehicle control unit.
constexpr qint64 kMaxCatalogueBytes = 16 * 1024 * 1024;
// Far more than a symptom, cause or remark text holds.
constexpr qsizetype kMaxTextChars = 8192;

enum class Result { Found, NotFound, Unreadable };

// Looks up (processor, fault) in the catalogue file `path`. Thread-safe.
Result lookup(const QString &path, const QString &processor, const QString &fault, FaultCatalogueEntry *out);

// Parses a whole catalogue; the first record of each (PROC, STNR) counts.
// False when the file cannot be opened or is over kMaxCatalogueBytes.
bool load(const QString &path, QHash<QString, FaultCatalogueEntry> *byKey);
QString key(const QString &processor, const QString &fault);

// Forgets every kept catalogue (tests).
void clearCache();

} // namespace faultcatalogue
