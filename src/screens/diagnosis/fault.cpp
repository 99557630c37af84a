/*
 * Holds the built-in fault catalogue as an array of keys plus a short table of entries that have
 * their own texts. `Get_Fault` first checks the key against `kKeys`, then takes the subsystem,
 * fault and priority from the key's decimal digits. It writes the code text, the subsystem text
 * and the headline and advice texts into the global `fault_` strings. Texts come from `kOwnTexts`
 * when the key has an entry there; otherwise they are built from the subsystem name and the
 * priority. `Get_DDS` clears a caller's record and fills one fixed sample; `keys` exposes the key
 * array.
 */
#include "screens/diagnosis/fault.h"

#include "platform/guarded.h"
#include "recorder/dds_record.h"

#include <algorithm>
#include <iterator>

// The single instance, created during static initialisation and reached through the header's
// extern.
fault *fault_fun = new fault;
QString fault_left;
QString fault_right;
QString fault_h1;
QString fault_h2;
QString fault_h3;
QString fault_details;

namespace {

// Ascending and grouped by the priority digit; `Get_Fault` accepts only these keys.
const unsigned int kKeys[] = {
    // Priority 1
    10101, 10102, 10103, 10104, 10105, 10106, 10107, 10108, 10109, 10110, 10201, 10202, 10203, 10205, 10206,
    10207, 10301, 10302, 10303, 10305, 10306, 10307, 10401, 10402, 10404, 10601, 10602, 10603, 10701, 10702,
    10703, 10801, 10802, 10803, 10901, 10903, 11001, 11002, 11003, 11004, 11005, 11006, 11007, 11008, 11009,
    11010, 11301, 11302, 11303, 11401, 11402, 11403, 11501, 11601, 11701, 11702, 11703, 11704, 11801, 11802,
    11803, 11804, 11901,
    // Priority 2
    20101, 20102, 20103, 20104, 20105, 20106, 20201, 20203, 20204, 20206, 20207, 20301, 20302, 20303, 20304,
    20305, 20306, 20307, 20401, 20402, 20901, 20902, 20903, 20904, 20905, 21001, 21002, 21101, 21102, 21103,
    21104, 21201, 21202, 21203, 21501, 21502, 21601, 21701, 21801};
// The build fails if the array's length stops matching this count.
static_assert(std::size(kKeys) == 102, "the catalogue holds 102 faults");

// Subsystem 5 and any number above 19 have no text and give the empty string. Entries 16 to 19 put
// spaces around the colon, which `subsystemName` trims away.
const char *subsystemText(unsigned int ss)
{
    switch (ss) {
    case 1: return "SS01:Main Power";
    case 2: return "SS02:Traction Bogie 1";
    case 3: return "SS03:Traction Bogie 2";
    case 4: return "SS04:Harmonic Filter";
    case 6: return "SS06:Aux.converter 1";
    case 7: return "SS07:Aux.converter 2";
    case 8: return "SS08:Aux.converter 3";
    case 9: return "SS09:Battery System";
    case 10: return "SS10:Brake System";
    case 11: return "SS11:Auxiliaries HB1";
    case 12: return "SS12:Auxiliaries HB2";
    case 13: return "SS13:Cab 1";
    case 14: return "SS14:Cab 2";
    case 15: return "SS15:Fire Detection";
    case 16: return "SS16 : Speedometer";
    case 17: return "SS17 : Processor FLG1";
    case 18: return "SS18 : Processor FLG2";
    case 19: return "SS19 : Train Bus";
    default: return "";
    }
}

// One catalogue entry with its own texts; an empty `h3` leaves the third headline blank.
struct Texts {
    unsigned int key;
    const char *h1;
    const char *h2;
    const char *h3;
    const char *advice;
};

// Entries with their own texts; every other entry has the texts of its
// subsystem and priority (textsOf).
const Texts kOwnTexts[] = {
    {10101, "VCB STUCK IN ON POSTION", "LOCO WILL BE SHUTDOWN", "",
     "Bring throttle to 0 position.Coast to clear the block section Bringing the loco to dead stop,Switch OFF the "
     "Electronics and Switch it ON once again and check if LSDJ is glowing.If so, raise panto and close VCB and "
     "resume Traction"},
    {10104, "CATENARY VOLTAGE OUT OF LIMITS", "WATCH CATENARY VOLTMETER", "CLOSE VCB WHEN VOLTAGE IS OK",
     "Bring throttle to 0 position.Wait for catenary voltages to rise above 17.5 kV but less than 29.5 kV.After "
     "OHE voltages gets restored then re-close the VCB and resume traction."},
    {10110, "TOO MANY SUB-SYSTEMS ARE ISOLATED", "Bring throttle to O position",
     "Switch OFF the Electronics and Switch it ON once again.", "More than one sub system isolated."},
    {11702, "SOFTWARE MISMATCH KRV-5/KRM-9", "PANTO WILL NOT RAISE", "",
     " Inform TLC and record in the log book, Ask for relief loco immediately."},
    {21203, "OVERLOAD ON OCB 2", "INFORM SERVICE STAFF TO CLEAN RADIATORS", "",
     "Isolate MCB 59.1/2 (Oil Cooling Blower) in HB-2.Bogie-2 also to be isolated in this condition.Normal "
     "operation can be continued with one bogie."},
};

// "SS16 : Speedometer" becomes "SPEEDOMETER". An unknown subsystem gives "", because indexOf
// returns -1 and mid(0) keeps the whole empty text.
QString subsystemName(unsigned int ss)
{
    const QString text = QString::fromLatin1(subsystemText(ss));
    return text.mid(text.indexOf(':') + 1).trimmed().toUpper();
}

void textsOf(unsigned int key, QString *h1, QString *h2, QString *h3, QString *advice)
{
    // A linear search over the five entries of `kOwnTexts`.
    const auto own = std::find_if(std::begin(kOwnTexts), std::end(kOwnTexts),
                                  [key](const Texts &t) { return t.key == key; });
    if (own != std::end(kOwnTexts)) {
        *h1 = QString::fromLatin1(own->h1);
        *h2 = QString::fromLatin1(own->h2);
        *h3 = QString::fromLatin1(own->h3);
        *advice = QString::fromLatin1(own->advice);
        return;
    }
    // For key 20305: ss = 203 % 100 = 3 and `first` is false. The result is h1 "TRACTION BOGIE 2
    // FAULT 5" and h2 "CONTINUE WITH CARE".
    const unsigned int ss = key / 100 % 100;
    const bool first = key / 10000 == 1;
    *h1 = subsystemName(ss) + QStringLiteral(" FAULT ") + QString::number(key % 100);
    *h2 = first ? QStringLiteral("TRACTION REDUCED") : QStringLiteral("CONTINUE WITH CARE");
    // Generated entries have no third headline.
    h3->clear();
    *advice = first ? QStringLiteral("Bring throttle to 0 position. Inform TLC and record the fault in the log "
                                     "book; continue only as the control office advises.")
                    : QStringLiteral("Record the fault in the log book and inform the maintenance staff at the "
                                     "end of the run.");
}

} // namespace

// `*count` is set to 102; the returned pointer refers to the static array, which outlives every
// caller.
const unsigned int *fault::keys(int *count)
{
    *count = int(std::size(kKeys));
    return kKeys;
}

void fault::Get_Fault(unsigned int key)
{
    // An unknown key returns before any global text is touched.
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
        return;
    const unsigned int ss = key / 100 % 100;
    // Key 21801 gives ss 18, fault 1 and priority 2, so the code text is "F1801P2".
    fault_left = QString::asprintf("F%02u%02uP%u", ss, key % 100, key / 10000);
    // Keeps the full text with its "SSnn:" prefix, unlike the upper-case name in h1.
    fault_right = QString::fromLatin1(subsystemText(ss));
    textsOf(key, &fault_h1, &fault_h2, &fault_h3, &fault_details);
}

void fault::Get_DDS(const QString &faultNumber, const QString &processor, DDS_All_Variable &record)
{
    // The whole fill runs inside `platform::guarded`.
    platform::guarded([&] {
        for (QString *f : {&record.PROC, &record.MVBDev, &record.FaultNumber, &record.SUB, &record.PR, &record.ZI,
                           &record.SIGNALNAME, &record.FaultMessage, &record.SCHUTZMASS, &record.ENTPANNUNG,
                           &record.FK, &record.SYMPTOME, &record.URSACHEN, &record.BEMERKUNG})
            f->clear();
        bool ok = false;
        // A number that does not parse leaves `ok` false, so the record stays cleared. "01" parses
        // as 1 and passes.
        const int number = faultNumber.toInt(&ok, 10);
        if (processor != QLatin1String("FLG1") || !ok || number != 1)
            return;
        record.PROC = QStringLiteral("ACI1");
        record.MVBDev = record.PROC; // the second PROC field
        // `ProcessorName` differs from `PROC` in the sample.
        record.ProcessorName = QStringLiteral("BUR1");
        record.FaultNumber = QStringLiteral("1");
        record.SUB = QStringLiteral("SS06");
        record.PR = QStringLiteral("1");
        record.ZI = QStringLiteral("1");
        record.SIGNALNAME = QStringLiteral("05--_0503-MMVBDisturb");
        record.FaultMessage = QStringLiteral("Lifesign from ICP missing");
        record.SCHUTZMASS = QStringLiteral("VCB");
        record.ENTPANNUNG = QStringLiteral("(0) SS06");
        record.FK = QStringLiteral("16");
        // `URSACHEN` and `BEMERKUNG` stay empty even in the sample.
        record.SYMPTOME = QStringLiteral("The lifesign from ICP-master is missing.");
    });
}
