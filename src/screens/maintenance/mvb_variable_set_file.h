#pragma once
// Signal set files: a saved choice of process variables, one XML file a set
// in the micview folder ("1.xml" to "6.xml" for the six slots, "temp.xml"
// for the browser's Display button).
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Table>
//       <Signals_Count>
//           <Count_All>2</Count_All>
//       </Signals_Count>
//       <Signals>
//           <Telegram>VCU-1000</Telegram>
//           <Name>...</Name> <Type>...</Type> <Port>...</Port>
//           <ByteOff>...</ByteOff> <BitOff>...</BitOff>
//       </Signals>
//       ...
//   </Table>
//
// The reader counts the Signals elements itself (Count_All is ignored).
// Each Telegram starts the next signal; the other fields fill the signal
// the last Telegram started, so a Signals element without one adds to the
// previous signal. Files come from pendrives too: fields before the first
// Telegram belong to no signal and are ignored, and only the first twenty
// signals are taken (the display has twenty rows); both are logged. A
// file that is not well-formed XML to its end (cut, binary, nested past the
// XML readers' bound) or is larger than a set file can be is damaged and
// opens nothing, not even the signals read before the damage.

#include "bus/shared_tables.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace signalset {

// The display's rows; the most signals a set shows.
constexpr int kMaxSignals = 20;
// The largest set file: twenty signals with long names are a few kilobytes;
// a pendrive's file may carry more signals and comments, but never this much.
constexpr qint64 kMaxSetFileBytes = 64 * 1024;

// One signal as the browser's columns 1 to 6 hold it.
struct Signal {
    QString telegram; // telegram name, "-", port number
    QString name;
    QString type;
    QString port;
    QString byteOff;
    QString bitOff;
};

// "<micview folder><name>.xml".
QString setFilePath(const QString &name);

// The file's bytes: declaration, Table, Signals_Count with Count_All
// `countAll`, then one Signals element a signal; four spaces a level.
QByteArray setFileBytes(int countAll, const QVector<Signal> &list);
// Replaces the set file of `name` whole; false (the old file kept) when it
// cannot be written.
bool writeSetFile(const QString &name, int countAll, const QVector<Signal> &list);

// The type code of a type word (exact case): 1 BIT, 2 BYTE, 3 WORD,
// 4 GANZOHNE, 5 ANALOG, 0 any other.
int typeCode(const QString &word);
// " " + the telegram text up to its first "-" + "  " + the name.
QString labelOf(const QString &telegram, const QString &name);

struct ReadSet {
    enum Status {
        Missing,    // no file
        Empty,      // a file of no bytes
        Unreadable, // it exists but cannot be opened or read
        Damaged,    // larger than a set file can be, or not well-formed (logged)
        Read,       // read; `taken` may still be empty
        CutByStop,  // the program's stop ended the read: nothing taken, nothing logged
    };
    Status status = Missing;
    QVector<Signal> taken; // at most kMaxSignals, in file order
    QVector<QString> labels; // the display label of each signal
    int strays = 0;          // fields before the first Telegram, ignored
    int dropped = 0;         // signals beyond kMaxSignals, ignored
};

// Reads the set file of `name`; never creates or changes it.
ReadSet readSetFile(const QString &name);

// The variable-view entry of a signal: numbers read as decimal (0 when not
// a number), the type code, and `funCode` (the port list's F-code).
Micview_Entry entryOf(const Signal &signal, int funCode);

// The F-code of `port` in the port list (Telegram_Details, rows in use):
// the first row of that port, 0 when it is not listed.
int Get_Micview_Fun_code(int port);

} // namespace signalset
