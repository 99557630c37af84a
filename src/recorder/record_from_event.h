#pragma once
// What the record of a diagnostic event holds: pure functions from the
// captured event (the File_Details entry) and the fault catalogue to the
// record value that the store appends. The recorder keeps its own memory
// (repetitions, the power-off record once a run; the store gives the
// reference number as it appends) and
// decides which events make records; these decide only what a record says.

#include "bus/shared_tables.h"
#include "recorder/dds_record.h"
#include "recorder/fault_catalogue.h"

#include <functional>

namespace ddsrecord {

// The catalogue as a record sees it: the entry of (processor, fault).
using CatalogueLookup =
    std::function<faultcatalogue::Result(const QString &processor, const QString &fault, FaultCatalogueEntry *out)>;

// The catalogue file `path` (faultcatalogue::lookup). A lookup that throws
// counts as a fault the catalogue does not hold (and is logged).
CatalogueLookup catalogueFile(const QString &path);

// The record of event `e` with the reference number `refNumber`:
//  - from the event: time on, processor name, fault number, disturbance
//    count, environment data, words and blocks, sequence number, device id,
//    ticks on and limit value;
//  - fixed: time off and ticks off as blank placeholders of their width,
//    Active "1", EnvDataOldest and EnvDataTrigger "0";
//  - from the catalogue entry of (e.MVBDev, e.FaultNumber): its PROC (in
//    PROC and MVBDev), its processor name, and SUB to BEMERKUNG (R_TEXT is
//    the fault message).
// A fault the catalogue does not hold, or a catalogue that cannot be read,
// leaves the catalogue texts empty and the event's processor name; the
// record keeps the event's fault number either way, so that the fault's
// going still finds it. `answer`, when given, receives the catalogue's;
// a record whose answer is CutByStop is no record of the fault and is
// never written (the catalogue's read was cut short by the stop).
DDS_All_Variable recordOf(const DDS_File_Entry &e, const CatalogueLookup &catalogue, int refNumber,
                          faultcatalogue::Result *answer = nullptr);

// The processor text the record of `e` stores (recordOf's ProcessorName):
// the catalogue's processor name when it holds the fault, else the event's.
QString storedProcessorName(const DDS_File_Entry &e, const CatalogueLookup &catalogue);

// The event whose record carries the previous run's power-off time: `e`
// itself, as fault 117 at `powerOffTime`.
DDS_File_Entry powerOffEvent(const DDS_File_Entry &e, const QString &powerOffTime);

// The going of the fault of event `e` (which went), whose record stored
// the processor text `storedProcessor`.
DdsGoingFault goingOf(const DDS_File_Entry &e, const QString &storedProcessor);

} // namespace ddsrecord
