#pragma once
// The unit's own file names: every name the unit writes or reads as a file
// of its own in its folders, by pattern where the names vary (the parameter
// logger's day files, the export's files, the signal sets, the pictures).
// The writers and readers take their paths from here, and an import checks
// what it staged against this list before it changes anything: an import
// never puts a folder, a link, a pipe or anything else that is no regular
// file at one of these names. The unit would then fail to write or read
// there for good (a folder at DDS_fault2 loses every record of file 2, one
// at a day file that day's parameter log, one at micview/temp.xml every
// display of the ticked signals), and every later import bringing a regular
// file of that name would fail whole.

#include <QString>
#include <QStringList>

namespace platform::unitfiles {

// In the fault folder (faultDir()).
inline constexpr char kDdsFile1[] = "DDS_fault1";
inline constexpr char kDdsFile2[] = "DDS_fault2";
inline constexpr char kDdsFileNumber[] = "DDS_FileNo";
inline constexpr char kDdsReference[] = "DDSref_temp.xml";
inline constexpr char kCabChoice[] = "Cab_info";
inline constexpr char kReverseWheel[] = "Reversewheel_info";
inline constexpr char kWheelDiameters[] = "Wheel_Dia";
inline constexpr char kLocoNumber[] = "Loco_Number";
inline constexpr char kTimeOff[] = "DateTimeOff";
inline constexpr char kTimeOffCopy[] = "DateTimeOff_Duplicate";
inline constexpr char kEnergy[] = "ENG_File";
inline constexpr char kEnergyCopy[] = "ENG_File_Duplicate";
inline constexpr char kFaultHistory[] = "MessagesVCUB_temp.xml";
// The parameter logger's day files, LOCO_DETAILS_dd_MM_yyyy.txt, and any
// other name of that form: the unit's own log, which no import brings.
inline constexpr char kDayFilePattern[] = "LOCO_DETAILS_*.txt";
// The event records: the names the day logs' export and their deletion
// take (case as it stands), the day files among them. No import brings a
// name of this form: the unit would hand it over and delete it as its own
// log.
inline constexpr char kEventRecordPattern[] = "LOCO_*";
// The parameter logger's record of the order in which it wrote its day
// files (day_log_write_order.h): its own bookkeeping, which no import brings
// and, outside the "LOCO_" names, the day logs' export does not take.
inline constexpr char kDayLogWriteOrder[] = "DayLog_WriteOrder";
// The parameter logger's counts of the cuts of day files that failed,
// kept across power-ups (failed_cuts_file.h): its own bookkeeping, as the
// record above; made once and then written over in place, never removed.
inline constexpr char kDayLogFailedCuts[] = "DayLog_FailedCuts";
// The name beside which the parameter logger makes the temporary file of a
// day file cut at its head ("DayLog_Cut.<8 hex digits>.tmp", renamed over
// the day file): outside the "LOCO_" names, so no export takes it.
inline constexpr char kDayLogCut[] = "DayLog_Cut";
inline constexpr char kDayLogCutTemporaries[] = "DayLog_Cut.*.tmp";
// The diagnosis export's local file before it goes to the stick,
// DIAG_DDU<1|2>_<loco>_<ddMMyyyy>_<HHmmss>.xml: its clean-up at start
// removes only names of this form, never a maintainer's DIAG_notes.xml.
inline constexpr char kExportPattern[] =
    "DIAG_DDU[12]_*_[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]_[0-9][0-9][0-9][0-9][0-9][0-9].xml";

// In the master folder (masterDir()): what the unit reads as its catalogues
// and lists.
inline constexpr char kPortList[] = "port.xml";
inline constexpr char kVcuCatalogue[] = "MessagesVCUB.xml";
inline constexpr char kDdsCatalogueA[] = "DDSMessagesVCUA.xml";
inline constexpr char kDdsCatalogueB[] = "DDSMessagesVCUB.xml";
inline constexpr char kProcessVariables[] = "ProcessVariables.xml";

// In the micview folder (micviewDir()): the signal sets of the six slots
// ("1" to "6") and the Display button's working set ("temp"), each
// "<set>.xml".
inline constexpr char kSlotSetPattern[] = "[1-6].xml";
inline constexpr char kWorkingSet[] = "temp";
inline constexpr char kWorkingSetFile[] = "temp.xml";

// In the image folder (imgDir()): the pictures the form and the pages show.
inline constexpr char kPicturePattern[] = "*.png";

// The access codes as an older program kept them in the fault folder; the
// start moves them to their own folder (access_codes.h). No import brings
// a file of this name: a unit still on the default codes would take a
// stick's file for its codes at the next start.
inline constexpr char kOldAccessCodes[] = "access_codes";
// The record of clock sets an older parameter logger kept beside its day
// files: nothing reads it now, the logger removes it at its first wake-up
// and no import brings a file of this name.
inline constexpr char kOldDayLogClockSets[] = "DayLog_ClockSets";

// Names are matched exactly: the whole name, upper and lower case as they
// stand (only an entry marked anyCase, below, takes either case).

// faultDir() + `name` (one of the names above).
QString faultFile(const char *name);
// masterDir() + `name`.
QString masterFile(const char *name);
// DDS file 1 or 2.
QString ddsFile(int number);
// The file of the signal set `set`: micviewDir() + set + ".xml".
QString signalSetFile(const QString &set);

// One name or family of names the unit keeps as a file: a folder of its own
// and a name in it, or a pattern of names (`*` any text, `[1-6]` one of
// those characters).
struct OwnName {
    QString (*folder)(); // faultDir, masterDir, micviewDir, imgDir
    const char *pattern;
    bool anyCase = false; // the pattern matches names in upper and lower case alike
};

// Every name and pattern the unit writes or reads as its own file, in one
// list (kOldAccessCodes and kOldDayLogClockSets are not among them).
const QList<OwnName> &ownNames();

// True when `path` (a full path) is one of the unit's own file names: it
// lies directly in the folder of an entry of ownNames() and its name
// matches the entry's pattern.
bool isOwnName(const QString &path);

// Removes the temporary files (platform::replaceFile's "<name>.<8 hex
// digits>.tmp") that replacements of the unit's own files left behind when
// a power cut or a stop at once came between the temporary and the rename.
// Nothing else ever reads or removes them, and each such stop leaves one
// more. Run at the start, before any thread replaces a file. Returns how
// many went; one that cannot go is logged.
int removeLeftReplacements();

// The names an import leaves out (and counts): the old access codes; every
// name the unit's day-file commands take (kEventRecordPattern) and a day
// file's name in any case, so every day file and event record on the unit
// is the unit's own log; the temporaries of a day file's cut, the record of
// the day files' write order and the old record of clock sets.
const QList<OwnName> &neverImported();

// True when `path` (a full path) is a name of neverImported().
bool isNeverImported(const QString &path);

// True when `path` (a full path) is a file the unit itself removes at any
// moment: an event record of the fault folder (kEventRecordPattern, the
// day files among them), which the logger removes for room and the event
// records' deletion removes whole, and the diagnosis export's own file
// (kExportPattern), which it removes once copied or when the stick is
// busy, and the older record of clock sets (kOldDayLogClockSets), removed
// when the parameter logger starts, and
// the older access codes (kOldAccessCodes), removed once moved to the
// codes' folder, at start or at a code's change. A copy that finds one
// gone after it
// listed the folder leaves it out (tree_copy.h, NameRules::removedByUnit).
bool isRemovedByTheUnit(const QString &path);

// True when the file name `name` matches `pattern` (one of the patterns
// above) as a whole.
bool matches(const char *pattern, const QString &name);

// The names in `folder` that match `pattern`, of entries of any kind
// (listed with treecopy::entriesOf: a name that is no UTF-8 is none of
// them); empty when the folder cannot be listed, so a caller that removes
// what it names removes nothing then.
QStringList namesIn(const QString &folder, const char *pattern);

} // namespace platform::unitfiles
