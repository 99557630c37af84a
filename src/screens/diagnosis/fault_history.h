#pragma once
// The fault history (MessagesVCUB_temp.xml): the fault and isolation
// messages of the present run, under a `SUBSYSTEM` root, one `Message` a
// record with `LocoType`, `SubsystemNo`, `Time`, `FaultCode` and
// `FaultMessage` in this order. It is emptied at start-up and grows by one
// record per logged message; every write replaces the whole file at once,
// so a power cut leaves the old or the new file, never a cut one.

#include <QString>
#include <QVector>

namespace faulthistory {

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

// Appends one record. A file that is missing, does not parse or has no
// `SUBSYSTEM` root is started afresh (with a log line) and the record kept.
bool append(const Record &record, const QString &path = historyPath());

// The records of locomotive `loco` ("1" or "2") whose subsystem text
// contains `subsystemCode` ("SS01" .. "SS19"), or all of that locomotive's
// records for "ALL", oldest first. A missing or unparseable file has none.
QVector<Record> recordsFor(const QString &loco, const QString &subsystemCode, const QString &path = historyPath());

} // namespace faulthistory
