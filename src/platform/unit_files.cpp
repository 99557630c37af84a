// The unit's own files (see unit_files.h).

#include "platform/unit_files.h"

#include "platform/paths.h"

namespace platform::unitfiles {

QString faultFile(const char *name) { return faultDir() + QLatin1String(name); }

QString ddsFile(int number) { return faultFile(number == 2 ? kDdsFile2 : kDdsFile1); }

QStringList all()
{
    QStringList paths;
    for (const char *name : {kDdsFile1, kDdsFile2, kDdsFileNumber, kDdsReference, kCabChoice, kReverseWheel,
                             kWheelDiameters, kLocoNumber, kTimeOff, kTimeOffCopy, kEnergy, kEnergyCopy,
                             kFaultHistory})
        paths << faultFile(name);
    return paths;
}

QStringList neverImported() { return {faultFile(kOldAccessCodes)}; }

} // namespace platform::unitfiles
