#pragma once
// The fault history (MessagesVCUB_temp.xml): the fault and isolation
// messages of the present run, under a `SUBSYSTEM` root, one `Message` a
// record with `LocoType`, `SubsystemNo`, `Time`, `FaultCode` and
// `FaultMessage` in this order, indented by four spaces a level. It is
// emptied at start-up and grows by one record per logged message; every
// write replaces the whole file at once, so a power cut leaves the old or
// the new file, never a cut one.
//
// A run that raises messages without end must not grow the file, nor the
// cost of an append, without end: the file keeps the newest records whose
// serialised size fits in kMaxRecordBytes (about 900 records of usual
// length), the oldest going first, and each text is cut to kMaxFieldChars.
// The writer keeps the kept records serialised in memory, so an append
// serialises only the new record and writes at most the bound; it reads
// the file again only when someone else changed it. A write that fails
// (a full storage, something else at the name) keeps the records for the
// next one and is a report to the log, which paces it.

#include <QString>
#include <QVector>

namespace faulthistory {

// The records' bytes the file keeps at most.
constexpr qint64 kMaxRecordBytes = 256 * 1024;
// The longest text a record keeps of each field (a longer one is cut).
constexpr qsizetype kMaxFieldChars = 4096;
// The largest file the reader takes: twice what the writer ever writes.
constexpr qint64 kMaxFileBytes = 2 * kMaxRecordBytes;
// The most Message elements, and fields in one, the reader takes: the
// writer's records take some 190 bytes each even with empty fields, so
// kMaxRecordBytes holds about 1,400 of them, each with five fields.
constexpr int kMaxFileMessages = 4096;
constexpr int kMaxMessageFields = 16;

struct Record {
    QString locoType;    // "1" or "2"
    QString subsystem;   // the catalogue's Subsystem text
    QString time;        // "dd/MM/yyyy HH:mm:ss"
    QString faultCode;
    QString faultMessage; // lines separated by line feeds
};

QString historyPath();

// The start-up content: the declaration and the empty root.
QByteArray emptyDocument();

// Empties the history (start-up). False when it could not be written.
bool reset(const QString &path = historyPath());

// Appends one record, dropping the oldest ones beyond kMaxRecordBytes. A
// file that is missing, damaged (not well-formed, too deep, an entity, a
// text over kMaxFieldChars, more than kMaxFileMessages messages or
// kMaxMessageFields fields in one, larger than kMaxFileBytes) or has no
// `SUBSYSTEM` root is started afresh (with a log line, at most one a second
// for the file) and the record kept. A read the program's stop cut short
// writes nothing (the file stays as it was) and returns false. GUI thread.
bool append(const Record &record, const QString &path = historyPath());

// The records of locomotive `loco` ("1" or "2") whose subsystem text
// contains `subsystemCode` ("SS01" .. "SS19"), or all of that locomotive's
// records for "ALL", oldest first. A missing or damaged file has none (and a
// log line, at most one a second for the file); so has a read the program's
// stop cut short (without a line).
QVector<Record> recordsFor(const QString &loco, const QString &subsystemCode, const QString &path = historyPath());

} // namespace faulthistory
