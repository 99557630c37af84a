#pragma once
// What the edition build option changes. STANDARD builds ZELK_DDU, VQ builds
// ZELK_DDU_58VQ with the touch-screen controller.

#ifndef DDU_VARIANT_EDITION
#define DDU_VARIANT_EDITION 0
#endif

namespace edition {

constexpr bool kVariant = DDU_VARIANT_EDITION != 0;
constexpr const char *kProgramFile = kVariant ? "ZELK_DDU_58VQ" : "ZELK_DDU";
// Label of this display's row in the software version table.
constexpr const char *kVersionLabel = kVariant ? "DDU (VQ)" : "DDU";
// Text placed before "major.minor" in the version text.
constexpr const char *kVersionPrefix = kVariant ? "" : "test1 ";
constexpr int kMajorVersion = 0;
constexpr int kMinorVersion = kVariant ? 29 : 28;
constexpr bool kHasTouchController = kVariant;

} // namespace edition
