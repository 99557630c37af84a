#pragma once
// The files the unit writes in its own file tree, by name: the one list
// that the writers take their paths from and that an import checks before
// it changes anything. An import never puts a folder, a link, a pipe or
// anything else that is no regular file at one of these names: the unit
// would then fail to write there for good (a folder at DDS_fault2 loses
// every record of file 2, one at Cab_info every saved cab).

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

// The access codes as an older program kept them in the fault folder; the
// start moves them to their own folder (access_codes.h). No import brings
// a file of this name: a unit still on the default codes would take a
// stick's file for its codes at the next start.
inline constexpr char kOldAccessCodes[] = "access_codes";

// faultDir() + `name` (one of the names above).
QString faultFile(const char *name);
// DDS file 1 or 2.
QString ddsFile(int number);

// Every file above that the unit writes, as a full path (kOldAccessCodes
// is not one of them).
QStringList all();

// The unit files an import leaves out, as full paths.
QStringList neverImported();

} // namespace platform::unitfiles
