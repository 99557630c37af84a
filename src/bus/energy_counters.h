#pragma once
// Energy counters and wheel diameters: the locomotive condition data that the
// cab 1 display keeps and sends, and that the cab 2 display only shows.
//
// The kept energy values (the `File_Energy_*` atomics) are the highest counters seen on
// port 1030 since the last energy counter entry (or the entry itself), survive a restart in two append-only counter files, ENG_File
// and its copy ENG_File_Duplicate, and are sent back in port 3520. The bus
// thread and the GUI thread (energy entry, counter reset) both change them
// and both write the files, so the kept values and the two files are one
// family behind one lock: every function here that touches either takes it,
// and other threads change them only through enterEnergyCounters() and
// requestEnergyReset(), never by storing into the atomics themselves.
//
// A counter record is 28 ASCII bytes: "$^" kWh "^" MWh "^" GWh "^" kWh "^"
// MWh "^" GWh "^@" and a line feed, consumed counter first, each part right
// justified to three digits with "0" and never cut. Only the last record of
// a file counts.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class PortBank;
class PortSource;
struct ProcessImage;
struct BusWorkingValues;

namespace energy {

// File kinds as the callers pass them: 1 is ENG_File, anything else the copy.
constexpr int kEngFile = 1;
constexpr int kEngFileDuplicate = 2;
// Above these sizes a counter file is started afresh.
constexpr qint64 kEngFileLimit = 1000000;
constexpr qint64 kEngFileDuplicateLimit = 2000000;
constexpr int kRecordBytes = 28;

// Ports of this module.
constexpr quint16 kEnergyPort = 1030;      // DDU1 reads the vehicle's counters
constexpr quint16 kConditionPort = 3520;   // DDU2 reads what DDU1 sends
constexpr quint16 kWheelPortVcu1 = 3519;
constexpr quint16 kWheelPortVcu2 = 3619;
constexpr quint16 kPortFCode = 4;          // all four carry 16 words

// Word of the parameter record that carries the consumed energy in MWh.
constexpr int kParameterEnergyWord = 6;

// One counter as three parts; its total in kWh.
struct EnergyCounter {
    int kwh = 0;
    int mwh = 0;
    int gwh = 0;
    qint64 total() const { return qint64(kwh) + 1000 * qint64(mwh) + 1000000 * qint64(gwh); }
    bool operator==(const EnergyCounter &o) const { return kwh == o.kwh && mwh == o.mwh && gwh == o.gwh; }
};

// A consistent copy of the kept energy values (the `File_Energy_*` atomics
// of shared_state.h), taken under the energy lock.
struct KeptEnergy {
    EnergyCounter consumed;
    EnergyCounter regenerated;
    qint64 File_Energy_Consumbed = 0;   // kept totals in kWh
    qint64 File_Energy_Regenerated = 0;
    // The six parts in port order: consumed kWh, MWh, GWh, regenerated kWh, MWh, GWh.
    void partsInto(int parts[6]) const;
};

// ---- Counter files ----

// ENG_File_DIR() for kind 1, ENG_FileDu_DIR() otherwise.
QString energyFilePath(int kind);
qint64 energySizeLimit(int kind);

// The record of the given counters, line feed included.
QByteArray energyRecord(const EnergyCounter &consumed, const EnergyCounter &regenerated);
// Reads one record line (with or without its line feed). A line that splits
// on "^" into 8 parts with "$" first is a record: true, and each part that is
// not a number reads as 0. Any other line is not a record: false.
bool parseEnergyRecord(const QByteArray &line, EnergyCounter &consumed, EnergyCounter &regenerated);

// Cuts a counter file after its last whole record (a missing file is made).
void Energy_File_Check(int kind);
// Empties a counter file (a missing file is made).
void Energy_Delete(int kind);
// Appends a record of the kept parts. A file over its size limit is first
// replaced by one holding only this record, so the newest record survives.
void Engery_Write(int kind);
// Start: loads the kept values from the two files. Each counter takes the
// record whose total is larger, so a torn or lost record in one file is
// covered by the other and no total is made up of parts of both.
void Read_Enegry();

// ---- The kept values, for every thread ----

KeptEnergy keptEnergy();
// The energy counter entry: appends the record of the entered counters to
// ENG_File, then to ENG_File_Duplicate, and only when both took it makes
// them the kept values, parts and totals, so that the bus compares the
// vehicle's counters with them and sends and shows them. Returns false
// when a file could not be written; the kept values then stay as they were.
// Counter parts are 0 to 999.
bool enterEnergyCounters(const EnergyCounter &consumed, const EnergyCounter &regenerated);
// The condition data save: zeroes the kept parts of the counters to reset and
// raises their reset requests (Energy_Consumbed_reset,
// Energy_Regenerated_reset); the bus thread empties the files and zeroes the
// totals. A request is held until it has been applied in 11 cycles in which
// port 1030 was fresh, however long the port stays stale.
void requestEnergyReset(bool consumed, bool regenerated);
// Tests only: kept values back to zero, no reset pending.
void resetEnergyState();

// ---- Steps of the bus cycle ----

// The two energy counter texts as with their port stale ("????"): what both
// roles show while the counters' port is stale, and the no-data image.
void markEnergyTextsStale(ProcessImage &image);
// The six wheel texts without bus data for the cab role `select`: in role
// DDU1 the diameters this display keeps (File_Motor11 to 23), "????" for
// one it keeps none of (0); in any other role "????", as those come from the
// first display's port. True when a text changed.
bool showWheelsWithoutData(ProcessImage &image, int select);

// Role DDU1, first in the role block: port 1030 and the counter rule.
void energyStepDdu1(PortBank &bank, PortSource &ports, ProcessImage &image, BusWorkingValues &work);
// Role DDU1, after the RIOM page: the pending write of ENG_File_Duplicate.
void energyDuplicateStep(BusWorkingValues &work);
// Role DDU1, after the own ports were written: ends a reset request once it
// has been applied in 11 cycles.
void energyResetHold(BusWorkingValues &work);
// Role DDU1, after the reset hold: the wheel port of the VCU in use and,
// unless a wheel diameter was edited by hand (Wheel_bool), Check_Wheel_Dia.
// `f1500` and `f1000`: whether ports 1500 and 1000 were fresh at their last
// read (the previous cycle's values).
void wheelStepDdu1(PortBank &bank, PortSource &ports, ProcessImage &image, bool f1500, bool f1000);
// Takes changed non-zero diameters from the image into the kept diameters
// (File_Motor11 to File_Motor23), refreshes the wheel texts and saves
// Wheel_Dia when one changed. Returns true when one changed.
bool Check_Wheel_Dia(ProcessImage &image);
// The condition data save of edited diameters (mm, bogie 1 axles 1 to 3,
// bogie 2 axles 1 to 3): sets Wheel_bool, keeps all six and saves Wheel_Dia,
// under the same lock as Check_Wheel_Dia, so that a bus update running at the
// same moment can neither overwrite the edit nor interleave its file write.
void saveEditedWheelDiameters(const int millimetres[6]);
// Role DDU2, after port 3521: the first display's counters and diameters
// from port 3520, for display only.
void conditionStepDdu2(PortBank &bank, PortSource &ports, ProcessImage &image);

// ---- Wheel diameter scale: 4096 counts per 1090 mm ----

// Raw count to mm as the cab 1 display keeps it: rounded down.
int wheelMillimetres(quint16 raw);
// Raw count to the text the cab 2 display shows: rounded to the nearest mm.
QString wheelText(quint16 raw);

} // namespace energy
