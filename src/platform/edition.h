#pragma once
// What the edition build option changes. STANDARD builds ZELK_DDU, VQ builds
// ZELK_DDU_58VQ with the touch-screen controller.

#include <QString>

#ifndef DDU_VARIANT_EDITION
#define DDU_VARIANT_EDITION 0
#endif

namespace edition {

constexpr bool kVariant = DDU_VARIANT_EDITION != 0;
constexpr const char *kProgramFile = kVariant ? "ZELK_DDU_58VQ" : "ZELK_DDU";
// The build option's value, as update statements name the edition.
constexpr const char *kEditionName = kVariant ? "VQ" : "STANDARD";
// Label of this display's row in the software version table.
constexpr const char *kVersionLabel = kVariant ? "DDU (VQ)" : "DDU";
// Text placed before "major.minor" in the version text.
constexpr const char *kVersionPrefix = kVariant ? "" : "test1 ";
constexpr int kMajorVersion = 0;
constexpr int kMinorVersion = kVariant ? 29 : 28;
constexpr bool kHasTouchController = kVariant;

// The version text the DDU display page shows, e.g. "test1 0.28".
inline QString versionText()
{
    return QLatin1String(kVersionPrefix) + QString::number(kMajorVersion) + QLatin1Char('.')
        + QString::number(kMinorVersion);
}

} // namespace edition
