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

#include "bus/shared_tables.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace portlist {

struct Parsed {
    QVector<Telegram_Entry> rows; // completed rows, at most TelegramTable::kRows
    int count = 0;                // rows in use, at most TelegramTable::kRows
    int listed = 0;               // Port_Details elements found, unbounded
    int completed = 0;            // Fun_Code elements read, unbounded
};

// Parses the bytes of a port list; a document that is not well-formed XML
// gives an empty list.
Parsed parse(const QByteArray &xml);

// "/home/qen/file/master/port.xml" under the current root.
QString path();

// Reads `file` read-only (a missing file is not created) and, when it opens,
// replaces the rows of `table` and `count`. A file that cannot be opened
// logs "unable to open xml file" and leaves both as they were. Returns false
// then.
bool load(const QString &file, TelegramTable &table, std::atomic<int> &count);

// The program's start-up read: path() into Telegram_Details and
// port_buffer_count.
bool Read_Port_Data_BUFFER();

} // namespace portlist
