#pragma once
// The diagnostic data set (DDS) record: one line of exactly 1000 bytes.
//
//   "$^" field1 "^" field2 "^" ... field30 "^" "@" spaces... "\n"
//
// Split on "^" a record gives 32 parts: "$", the 30 fields, and "@" with the
// padding. Fields 1 (time off, 19 characters) and 2 (ticks off, 5
// characters) are placeholders of fixed width that are patched in place when
// the fault goes, so field 1 always starts at byte 2 and field 2 at byte 22.
//
// Every character is stored as one byte in Latin-1; a character that Latin-1
// cannot hold is stored as "?". Inside a field "^", CR and LF become blanks,
// so a text can never break the grid. When the fields do not fit into 999
// characters the longest texts are shortened first; the numbers, times and
// the event's own codes stay whole. Should the environment words alone not
// fit, the last ones are left out whole and field 26 counts those kept.
// Every reader of the DDS files decodes
// with the same functions.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

constexpr int Max_DDS_Char = 1000; // bytes per record, line feed included
constexpr int Max_DDS_NO = 2000;   // records per file before the other is taken
constexpr int kDdsFieldCount = 30;
constexpr int kDdsPartCount = 32;  // "$", 30 fields, "@..."
constexpr int kTimeOffOffset = 2;  // byte of field 1 in a record
constexpr int kTimeOffWidth = 19;
constexpr int kTicksOffOffset = 22; // byte of field 2 in a record
constexpr int kTicksOffWidth = 5;

// One record as a value: 30 texts in the declared order (the order the
// diagnosis screens and the export rely on). The recorder makes one per
// event (recorder/record_from_event.h); readers parse stored ones.
// memberForField() maps a record field (1 to 30) to its member.
struct DDS_All_Variable {
    QString DateTimeOn;         // 0  field 3
    QString DateTimeOff;        // 1  field 1
    QString PROC;               // 2  field 7
    QString ProcessorName;      // 3  field 6
    QString FaultNumber;        // 4  field 5
    QString SUB;                // 5  field 8
    QString PR;                 // 6  field 9
    QString ZI;                 // 7  field 10
    QString SIGNALNAME;         // 8  field 11
    QString FaultMessage;       // 9  field 12
    QString SCHUTZMASS;         // 10 field 13
    QString ENTPANNUNG;         // 11 field 14
    QString FK;                 // 12 field 15
    QString SYMPTOME;           // 13 field 16
    QString URSACHEN;           // 14 field 17
    QString BEMERKUNG;          // 15 field 18
    QString DisturbanceCounter; // 16 field 4
    QString EnvData;            // 17 field 19
    QString RefNumber;          // 18 field 20
    QString SeqNumber;          // 19 field 21
    QString MVBDevID;           // 20 field 22
    QString TicksOn;            // 21 field 23
    QString TicksOff;           // 22 field 2
    QString LimitValue;         // 23 field 24
    QString Active;             // 24 field 25
    QString EnvNumWords;        // 25 field 26
    QString EnvDataOldest;      // 26 field 27
    QString EnvNumBlocks;       // 27 field 28
    QString EnvDataTrigger;     // 28 field 29
    QString MVBDev;             // 29 field 30

    // Member by its declared index 0 to 29.
    QString &member(int index);
    const QString &member(int index) const;
    // Member that feeds record field 1 to 30.
    QString &field(int number) { return member(memberForField(number)); }
    const QString &field(int number) const { return member(memberForField(number)); }

    static int memberForField(int number);
    void clear() { *this = DDS_All_Variable(); }
};

// A fault that went: the newest record of the current file whose fault
// number, processor text and disturbance count are these (as stored) takes
// the off time and off ticks.
struct DdsGoingFault {
    QString fault;
    QString processor;
    QString disturbance;
    QString timeOff;
    QString ticksOff;
};

namespace ddsrecord {

// Makes a text safe for the grid: "^", CR and LF become blanks.
QString sanitize(const QString &text);
// The one encoding of the DDS files (Latin-1, "?" for what it cannot hold).
QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

// Builds the 1000-byte record of `v` (always exactly Max_DDS_Char bytes).
QByteArray build(const DDS_All_Variable &v);

// Splits one record (or any text) on "^" with empty parts kept.
QStringList split(const QByteArray &record);
// True when `parts` is a whole record: 32 parts with "$" first.
bool isRecord(const QStringList &parts);
// Fills `out` from a whole record; false (and `out` untouched) otherwise.
bool parse(const QByteArray &record, DDS_All_Variable *out);
bool fromParts(const QStringList &parts, DDS_All_Variable *out);

// The 19 bytes of field 1 and the 5 bytes of field 2 as the patch writes them:
// cut or padded with blanks to their width.
QByteArray timeOffBytes(const QString &timeOff);
QByteArray ticksOffBytes(const QString &ticksOff);

// Left-pads a fault number with "0" to 4 characters; longer ones stay whole.
QString padFault(const QString &fault);

} // namespace ddsrecord
