/*
 * Builds the record of a captured diagnostic event. recordOf copies the event's fields and sets
 * fixed placeholders, then overlays the catalogue's processor and texts, but only when the lookup
 * answers Found. storedProcessorName reuses recordOf, so the processor text given to a fault's
 * going is the one its record stored. catalogueFile wraps the file lookup so that an exception
 * becomes NotFound. powerOffEvent and goingOf derive new values from an event and leave the event
 * unchanged.
 */
#include "recorder/record_from_event.h"

#include "platform/guarded.h"

namespace ddsrecord {

namespace {

constexpr int kPowerOffFault = 117; // the record that carries the last power-off time

} // namespace

CatalogueLookup catalogueFile(const QString &path)
{
    // The lambda captures the path by value, so the lookup stays usable after the caller's string
    // is gone; each call goes through faultcatalogue::lookup under the exception guard.
    return [path](const QString &processor, const QString &fault, FaultCatalogueEntry *out) {
        return platform::guardedOr(faultcatalogue::Result::NotFound, "Exception",
                                   [&] { return faultcatalogue::lookup(path, processor, fault, out); });
    };
}

DDS_All_Variable recordOf(const DDS_File_Entry &e, const CatalogueLookup &catalogue, int refNumber,
                          faultcatalogue::Result *answer)
{
    DDS_All_Variable r;
    r.DateTimeOn = e.DateTimeOn;
    r.DateTimeOff = QString(kTimeOffWidth, QLatin1Char(' '));
    r.ProcessorName = e.MVBDev;
    r.FaultNumber = e.FaultNumber;
    r.DisturbanceCounter = e.DisturbanceCounter;
    r.EnvData = e.EnvData;
    r.RefNumber = QString::number(refNumber);
    r.SeqNumber = e.SeqNumber;
    r.MVBDevID = e.MVBDevID;
    r.TicksOn = e.TicksOn;
    r.TicksOff = QString(kTicksOffWidth, QLatin1Char(' '));
    r.LimitValue = e.LimitValue;
    r.Active = QStringLiteral("1");
    r.EnvNumWords = e.EnvNumWords;
    r.EnvDataOldest = QStringLiteral("0");
    r.EnvNumBlocks = e.EnvNumBlocks;
    r.EnvDataTrigger = QStringLiteral("0");

    FaultCatalogueEntry entry;
    // An empty CatalogueLookup (a default-constructed std::function) is treated as a catalogue
    // without the fault, so a caller may pass none.
    const faultcatalogue::Result found =
        catalogue ? catalogue(e.MVBDev, e.FaultNumber, &entry) : faultcatalogue::Result::NotFound;
    if (answer)
        *answer = found;
    // Without a Found answer, ProcessorName keeps the event's MVBDev, and MVBDev, PROC and the
    // catalogue texts keep their defaults.
    if (found != faultcatalogue::Result::Found)
        return r;
    r.PROC = entry.PROC;
    r.MVBDev = entry.PROC;
    r.ProcessorName = entry.ProcessorName;
    r.SUB = entry.SUB;
    r.PR = entry.PR;
    r.ZI = entry.ZI;
    r.SIGNALNAME = entry.SIGNALNAME;
    r.FaultMessage = entry.R_TEXT;
    r.SCHUTZMASS = entry.SCHUTZMASS;
    r.ENTPANNUNG = entry.ENTPANNUNG;
    r.FK = entry.FK;
    r.SYMPTOME = entry.SYMPTOME;
    r.URSACHEN = entry.URSACHEN;
    r.BEMERKUNG = entry.BEMERKUNG;
    return r;
}

QString storedProcessorName(const DDS_File_Entry &e, const CatalogueLookup &catalogue)
{
    // Reference number 0 and no answer pointer: only ProcessorName is used and the rest of the
    // record is discarded.
    return recordOf(e, catalogue, 0).ProcessorName;
}

DDS_File_Entry powerOffEvent(const DDS_File_Entry &e, const QString &powerOffTime)
{
    DDS_File_Entry out = e;
    out.DateTimeOn = powerOffTime;
    out.FaultNumber = QString::number(kPowerOffFault);
    return out;
}

DdsGoingFault goingOf(const DDS_File_Entry &e, const QString &storedProcessor)
{
    DdsGoingFault going;
    going.fault = e.FaultNumber;
    going.processor = storedProcessor;
    going.disturbance = e.DisturbanceCounter;
    // The going's off time and off ticks are taken from the going event's own on fields.
    going.timeOff = e.DateTimeOn;
    going.ticksOff = e.TicksOn;
    return going;
}

} // namespace ddsrecord
