#pragma once
// The recorder's fault catalogues (DDSMessagesVCUA.xml, DDSMessagesVCUB.xml):
// a root element holding `A_KRV_DDS` records, each with child elements
// whose texts describe one fault of one processor. A record is found by its
// `PROC` (the processor code of the event) and `STNR` (the fault number).
//
// The parsed catalogue is kept and read again only when the file changes
// (size, modification time or inode), so a burst of events costs one parse.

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

enum class Result { Found, NotFound, Unreadable };

// Looks up (processor, fault) in the catalogue file `path`. Thread-safe.
Result lookup(const QString &path, const QString &processor, const QString &fault, FaultCatalogueEntry *out);

// Parses a whole catalogue; the first record of each (PROC, STNR) counts.
// False when the file cannot be opened.
bool load(const QString &path, QHash<QString, FaultCatalogueEntry> *byKey);
QString key(const QString &processor, const QString &fault);

// Forgets every kept catalogue (tests).
void clearCache();

} // namespace faultcatalogue
