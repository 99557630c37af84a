#pragma once
// Tables and rings that several threads share:
//  - File_Details: diagnostic events, bus thread -> recorder;
//  - dds_table_update: new diagnosis rows, recorder -> diagnosis screen;
//  - dds_info: the DDS counters (recorder and GUI);
//  - Telegram_Details and Micview_Details: the maintenance views, whose rows
//    the GUI fills and whose values the bus thread keeps.
// The rings are single-producer single-consumer; the two view tables are each
// guarded by one mutex held only for a copy in or out.

#include "bus/port_source.h"
#include "bus/spsc_ring.h"
#include "bus/unshared_text.h"

#include <QMutex>
#include <QString>
#include <QVector>

#include <array>
#include <atomic>

// ---- Diagnostic event ring ----

// One queued diagnostic event; every number text is decimal, no leading zeros.
struct DDS_File_Entry {
    UnsharedText SeqNumber;
    UnsharedText MVBDevID;
    UnsharedText EnvData;       // environment words joined by ","
    int NumFaults = 0;          // fault blocks in the message
    int State = 0;              // 1 the fault came, 0 it went
    UnsharedText DateTimeOn;    // "dd/MM/yyyy HH:mm:ss", local time
    UnsharedText DisturbanceCounter;
    UnsharedText TicksOn;
    UnsharedText LimitValue;    // always "1"
    UnsharedText EnvNumWords;
    UnsharedText EnvNumBlocks;
    UnsharedText FaultNumber;
    UnsharedText MVBDev;        // processor name of the device id
};

constexpr int kEventRingSlots = 60;
using DdsEventRing = SpscRing<DDS_File_Entry, kEventRingSlots>;

// The bus thread pushes, the recorder pops. The ring owns both indices: its
// head is the producer index dds_counter_check, its tail the consumer index
// file_counter_check.
extern DdsEventRing &File_Details;
inline int dds_counter_check() { return File_Details.head(); }
inline int file_counter_check() { return File_Details.tail(); }

// ---- Diagnosis row ring ----

// One DDS record as the diagnosis list shows it: the texts as the record
// stores them (made safe and cut), by name. Which list column shows which
// text is the diagnosis list page's business alone.
struct DiagnosisRow {
    UnsharedText timeOn;
    UnsharedText timeOff;       // "---" while the fault is on
    UnsharedText proc;          // the catalogue's processor code
    UnsharedText sub;
    UnsharedText faultText;     // the fault number, padded, ": " and the fault message
    UnsharedText signalName;
    UnsharedText symptom;
    UnsharedText cause;
    UnsharedText advice;
    UnsharedText processorName;
    UnsharedText disturbance;   // the disturbance count
    UnsharedText fault;         // the fault number padded with "0" to 4 characters
};

// One entry of the diagnosis row ring: state 1 a record was appended (the
// whole row), 2 a fault went (timeOff as patched, and the processorName,
// disturbance and fault that found its record), 0 a constructed entry.
struct DDS_Table_Update {
    DiagnosisRow row;
    int state = 0;
};

constexpr int kRowRingSlots = 60;
using DdsRowRing = SpscRing<DDS_Table_Update, kRowRingSlots>;

// The recorder pushes (head dds_table_update_head), the diagnosis screen pops
// (tail dds_table_update_tail).
extern DdsRowRing &dds_table_update;
inline int dds_table_update_head() { return dds_table_update.head(); }
inline int dds_table_update_tail() { return dds_table_update.tail(); }

// ---- DDS counters ----

namespace DdsInfo {
enum : int {
    RefNumber = 0, // reference number of the last record written
    TotalDDS = 1,  // whole records in both DDS files
    NewDDS = 2,    // records not yet exported
};
}
extern std::array<std::atomic<int>, 3> dds_info;

// ---- Telegram view ----

// A port never measured, or not measured while the bus thread has no data,
// shows the age of a port never received, never 0 (fresh).
struct Telegram_Entry {
    int Port_No = 0;                    // logical port address
    int Port_Type = 0;                  // 1 source (of either display), anything else sink
    int Fun_Code = 0;                   // F-code 1 to 4
    int Freshness = kNeverReceived;     // age of the port's data in ms
    int Max_Freshness = kNeverReceived; // highest Freshness measured since the last reset
};

class TelegramTable {
public:
    static constexpr int kRows = 200;

    // Row `index`, or a zero row when the index is outside the table.
    Telegram_Entry row(int index) const;
    // The first `count` rows (count clamped to 0..kRows).
    QVector<Telegram_Entry> rows(int count) const;
    // GUI: replaces rows 0 upward with `list` (at most kRows are taken) and
    // zeroes the rest; returns the number of rows taken. Every row starts
    // never measured, whatever ages the list holds.
    int setRows(const QVector<Telegram_Entry> &list);
    // Bus thread: stores a measured age and raises the row's maximum (the
    // first measurement of a row is its maximum).
    void recordFreshness(int index, int freshness);
    // Bus thread, when it has no data: every row's age and maximum as a
    // port never received.
    void markNeverReceived();
    // GUI: the freshness page's reset of every maximum. Each maximum reads
    // as a port never received until the row's next measurement, which
    // becomes its maximum.
    void resetMaxFreshness();
    // Tests: all rows back to zero.
    void clear();

private:
    mutable QMutex mutex_;
    std::array<Telegram_Entry, kRows> rows_{};
    std::array<bool, kRows> measured_{}; // a row has had an age recorded
};

extern TelegramTable &Telegram_Details;
// Rows of Telegram_Details in use; set by the GUI from the port list.
extern std::atomic<int> port_buffer_count;

// ---- Variable view ----

struct Micview_Entry {
    int Port = 0;     // logical port address
    int Fun_Code = 0; // F-code of the port
    int ByteOff = 0;  // byte 2k is the high byte of word k
    int BitOff = 0;   // bit of a one-bit signal
    int Type = 0;     // 1 BIT, 2 BYTE, 3 WORD, 4 GANZOHNE, 5 ANALOG, 0 other
};

class MicviewTable {
public:
    static constexpr int kRows = 30;

    Micview_Entry row(int index) const;
    // Rows 0 to count - 1; with `set`, also the number of the set they
    // belong to, taken under the same lock.
    QVector<Micview_Entry> rows(int count, int *set = nullptr) const;
    // GUI: replaces rows 0 upward (at most kRows) and zeroes the rest;
    // returns the number of rows taken. Each call starts a new set.
    int setRows(const QVector<Micview_Entry> &list);
    // The number of the set last stored (0 before the first).
    int set() const;
    void clear();

private:
    mutable QMutex mutex_;
    std::array<Micview_Entry, kRows> rows_{};
    int set_ = 0;
};

extern MicviewTable &Micview_Details;

// A row count from a shared counter, bounded to the table it indexes.
inline int boundedRowCount(int count, int rows) { return count < 0 ? 0 : (count > rows ? rows : count); }

// Tests only, while no other thread runs: rings, counters and tables back to
// their start values.
void resetSharedTables();
