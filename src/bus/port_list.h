#pragma once
// The port list: the process-data ports that the maintenance pages show and
// whose age the bus thread measures, read once at start-up from port.xml
// into Telegram_Details and port_buffer_count.
//
// Format: any document element; each direct child named Port_Details is one
// record whose direct children Port_No, Port_Type and Fun_Code hold decimal
// integers (anything else gives 0). A record's row is completed by its
// Fun_Code, so a record without one leaves its values to the next record,
// and a Fun_Code placed first completes the row early. The count is the
// number of Port_Details elements anywhere below the document element.
// Both the count and the rows stop at the table's 200; the rest is logged.
//
// The file is read at start-up on the GUI thread, so a damaged one must not
// cost time or memory: it is read only up to kMaxPortListBytes, as a stream
// without recursion, to a bounded depth and without entities
// (platform/xml_reading.h), a value's text is bounded, and no more than the
// table's rows are kept.

#include "bus/shared_tables.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace portlist {

// Far more than 200 ports and their comments take.
constexpr qint64 kMaxPortListBytes = 1024 * 1024;
// A value longer than this is no number of the list (it reads 0).
constexpr qsizetype kMaxValueChars = 64;

struct Parsed {
    QVector<Telegram_Entry> rows; // completed rows, at most TelegramTable::kRows
    int count = 0;                // rows in use, at most TelegramTable::kRows
    int listed = 0;               // Port_Details elements found, unbounded
    int completed = 0;            // Fun_Code elements read, unbounded
    QString error;                // why the document is damaged; empty when it is not
    bool cutByStop = false;       // the program's stop ended the read (an error too)
};

// Parses the bytes of a port list; a document that is not well-formed XML,
// nests deeper than the XML readers' bound or declares an entity gives an
// empty list and says why.
Parsed parse(const QByteArray &xml);

// "/home/qen/file/master/port.xml" under the current root.
QString path();

// Reads `file` read-only (a missing file is not created) and, when it opens,
// replaces the rows of `table` and `count`. A file that cannot be opened
// logs "unable to open xml file", one over kMaxPortListBytes is logged as
// damaged; either leaves both as they were and returns false. A damaged
// document gives an empty list, with one log line. A read the program's
// stop cut short leaves both as they were too, unlogged, and returns false.
bool load(const QString &file, TelegramTable &table, std::atomic<int> &count);

// The program's start-up read: path() into Telegram_Details and
// port_buffer_count.
bool Read_Port_Data_BUFFER();

} // namespace portlist
