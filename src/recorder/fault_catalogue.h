#pragma once
// The recorder's fault catalogues (DDSMessagesVCUA.xml, DDSMessagesVCUB.xml):
// a root element holding `A_KRV_DDS` records, each with child elements
// whose texts describe one fault of one processor. A record is found by its
// `PROC` (the processor code of the event) and `STNR` (the fault number).
//
// The parsed catalogue is kept and read again only when the file changes
// (size, modification time or inode), so a burst of events costs one parse.
// It is kept compactly (see Catalogue), at most kMaxRecords records and
// kMaxKeptTextBytes of their texts: the largest catalogue accepted costs
// about 11 MB, whatever the file holds.
//
// The files come with the vehicle's data and may be damaged: one over
// kMaxCatalogueBytes is unreadable (logged once until it changes), and the
// reading ends, keeping the records before it, at a text over
// kMaxTextChars, a record past kMaxRecords or texts past
// kMaxKeptTextBytes, nesting past the XML readers' bound or an entity
// (platform/xml_reading.h), with one log line until the file changes.
//
// A read that the program's stop cuts short is no read: nothing of it is
// kept or logged, and its lookup answers CutByStop, so the recorder writes
// no record from part of a catalogue.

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

// Far more than the records of every fault of a vehicle control unit. The
// file is parsed as it is read, never held whole.
constexpr qint64 kMaxCatalogueBytes = 16 * 1024 * 1024;
// Far more than a symptom, cause or remark text holds.
constexpr qsizetype kMaxTextChars = 8192;
// Far more than the faults of every processor of a vehicle; a record costs
// some 150 bytes kept besides its texts.
constexpr int kMaxRecords = 16384;
// The texts of all records together, as kept (UTF-8).
constexpr qint64 kMaxKeptTextBytes = 8 * 1024 * 1024;

class Catalogue;

// CutByStop: the program stops and the catalogue could not be read whole;
// nothing is known of the fault.
enum class Result { Found, NotFound, Unreadable, CutByStop };

// Looks up (processor, fault) in the catalogue file `path`. Thread-safe.
Result lookup(const QString &path, const QString &processor, const QString &fault, FaultCatalogueEntry *out);

enum class Load {
    Read,       // read to its end, or to damage (the records before it kept)
    Unreadable, // it cannot be opened or is over kMaxCatalogueBytes
    CutByStop,  // the program's stop ended the read: `catalogue` is empty
};

// Parses a whole catalogue into `catalogue`; the first record of each
// (PROC, STNR) counts.
Load load(const QString &path, Catalogue *catalogue);

// A parsed catalogue: each record's texts in UTF-8, one after the other in
// one array, under its (PROC, STNR). A FaultCatalogueEntry for each would
// cost some 900 bytes a record even with short texts, and twice its texts'
// bytes.
class Catalogue {
public:
    // The record of (processor, fault) into `out`; false when there is none.
    bool find(const QString &processor, const QString &fault, FaultCatalogueEntry *out) const;
    qsizetype size() const { return records_.size(); }

private:
    friend Load load(const QString &path, Catalogue *catalogue);
    // Keeps `entry` unless a record of its key is kept already; false (and
    // nothing kept) when it would break kMaxRecords or kMaxKeptTextBytes.
    bool keep(const FaultCatalogueEntry &entry, QString *why);

    QHash<QString, QByteArray> records_;
    qint64 textBytes_ = 0;
};

// Forgets every kept catalogue (tests).
void clearCache();

} // namespace faultcatalogue
