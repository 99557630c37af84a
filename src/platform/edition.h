#pragma once
// What the edition changes. STANDARD builds ZELK_DDU, VQ builds
// ZELK_DDU_58VQ with the touch-screen controller.
//
// The values are defined in edition.cpp, the one source compiled once per
// edition (into ddu_edition_standard or ddu_edition_vq); every other object
// is compiled once and serves both programs, each of which links the
// library of its own edition (see src/CMakeLists.txt).

#include <QString>

namespace edition {

extern const bool kVariant;
extern const char *const kProgramFile;
// The build option's value, as update statements name the edition.
extern const char *const kEditionName;
// Label of this display's row in the software version table.
extern const char *const kVersionLabel;
// Text placed before "major.minor" in the version text.
extern const char *const kVersionPrefix;
extern const int kMajorVersion;
extern const int kMinorVersion;
extern const bool kHasTouchController;

// The version text the DDU display page shows, e.g. "test1 0.28".
inline QString versionText()
{
    return QLatin1String(kVersionPrefix) + QString::number(kMajorVersion) + QLatin1Char('.')
        + QString::number(kMinorVersion);
}

} // namespace edition
