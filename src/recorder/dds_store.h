#pragma once
// Reading the DDS store for the diagnosis screens, the export and the loader:
// records as values, and rows as the diagnosis list shows them. The store's
// writing operations are the static methods of file_thread.
//
// A read takes the store's lock only while it copies the file's bytes, so it
// never sees a rotation or a deletion half done; the records are then parsed
// outside the lock.

#include "bus/shared_tables.h"
#include "recorder/dds_record.h"

#include <QVector>

#include <functional>

namespace ddsstore {

// The largest DDS file the store writes: 2000 records, and one more when a
// power cut came between an append and the rotation it called for. Every
// read of a DDS file stops there; of a larger file (imported or damaged)
// the newest whole records within the bound are read, logged.
constexpr qint64 kMaxFileBytes = qint64(Max_DDS_NO + 1) * Max_DDS_Char;

// The whole records of DDS file 1 or 2 in file order. Records that do not
// parse are skipped and counted in `skipped`; a torn tail is ignored.
QVector<DDS_All_Variable> readRecords(int number, int *skipped = nullptr);

// Both files, the older first and then the current one: the order of the
// diagnosis list. `ringHead`, when given, receives the head of the
// diagnosis row ring taken under the same lock: the rows queued before it
// describe records (or patches) that this read already holds.
QVector<DDS_All_Variable> readAll(int *skipped = nullptr, int *ringHead = nullptr);

// The same read, each record handed to `take` as soon as it is parsed, so
// that a reader can pass records on while the rest are parsed. `take`
// returns false to stop. The ring head is set before the first record.
void readAll(const std::function<bool(const DDS_All_Variable &)> &take, int *skipped = nullptr,
             int *ringHead = nullptr);

// A stored record as the diagnosis list shows it (the one mapping of
// record fields to the list's texts, for the loaded rows and the ring's).
DiagnosisRow rowOf(const DDS_All_Variable &stored);

// readAll, each record handed on as its diagnosis row.
void readAllRows(const std::function<bool(const DiagnosisRow &)> &take, int *skipped = nullptr,
                 int *ringHead = nullptr);

// How far an export reaches: the newest record the store held as it was
// read, by the reference number the recorder gave it. The export takes it
// whenever it takes a record (both modes take the newest records).
struct ExportedUpTo {
    bool anyRecord = false; // the read held a readable record
    int refNumber = 0;      // its reference number
    quint64 deletions = 0;  // the store's deletions before the read (numbering starts again)
};

// Both files in list order with the counters (TotalDDS, NewDDS) taken under
// the same lock: what an export writes and what it then marks as exported
// describe the same moment of the store.
struct Snapshot {
    QVector<DDS_All_Variable> records;
    // The place of each record in the files (record i of the older file is
    // place i, record i of the current one follows the older file's whole
    // records); a record that did not parse keeps its place empty.
    QVector<int> positions;
    int total = 0;    // TotalDDS
    int newCount = 0; // NewDDS
    // A DDS file stands at its name but could not be read (no regular
    // file, a read error): the records miss its part of the store.
    bool readFailed = false;
    ExportedUpTo upTo;
};
Snapshot snapshot();

// The bytes of DDS files 1 and 2 as they stand at one moment, read under
// the store's lock: a copy of the files never ends inside a record being
// appended. A file that does not exist is not `present`; `readFailed` when
// a present file could not be read whole.
struct FileCopies {
    QByteArray bytes[2];
    bool present[2] = {false, false};
    bool readFailed = false;
};
FileCopies fileBytes();

// The DDS file that the recorder could not write its last record to (or,
// at start-up, open): something that is no regular file at its name, a
// full or failing disk. Empty once a record was written. The configure
// page shows it, so a recorder that loses records does not do so unseen.
QString writeFault();
// Back to the start state (no write failed yet), with the other recorder
// state (resetRecorderState).
void resetWriteFault();

// After an export that reached its target: the records new are those the
// store holds after the newest one the export took, whatever rotated or was
// written meanwhile; NewDDS only goes down, and the bookkeeping is written
// when it changed, under the store's lock. After a deletion of the store
// since the snapshot every record held is new: nothing is marked. A DDS
// file that stands at its name but cannot be read marks nothing either
// (its records are not known) and returns false, as does a bookkeeping
// not written.
bool markExported(const ExportedUpTo &upTo);

} // namespace ddsstore
