// The one source compiled once per edition: DDU_VARIANT_EDITION is set on
// its library alone (src/CMakeLists.txt), never on the rest of the program.
// All values are constants, initialised before any code runs, so other
// objects may read them while their own globals are initialised.

#include "platform/edition.h"

#include "platform/update_statement.h"

#include <cstddef>

#ifndef DDU_VARIANT_EDITION
#error "edition.cpp is compiled per edition, with DDU_VARIANT_EDITION set to 0 or 1"
#endif

namespace {

constexpr bool kIsVariant = DDU_VARIANT_EDITION != 0;
constexpr const char *kFile = kIsVariant ? "ZELK_DDU_58VQ" : "ZELK_DDU";
constexpr const char *kName = kIsVariant ? "VQ" : "STANDARD";
constexpr const char *kLabel = kIsVariant ? "DDU (VQ)" : "DDU";
constexpr const char *kPrefix = kIsVariant ? "" : "test1 ";
constexpr int kMajor = 0;
constexpr int kMinor = kIsVariant ? 29 : 28;

// The release line the signing tool reads from the program's file
// (platform/update_statement.h), built at compile time from the edition.
struct ReleaseMark {
    char text[platform::swupdate::kReleaseMarkLimit] = {};
    std::size_t size = 0;

    constexpr void append(const char *part)
    {
        while (*part != '\0')
            text[size++] = *part++;
    }
    constexpr void appendNumber(int value)
    {
        char digits[12] = {};
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count > 0)
            text[size++] = digits[--count];
    }
};

constexpr ReleaseMark releaseMark()
{
    ReleaseMark mark;
    mark.append(platform::swupdate::kReleaseMarkPrefix);
    mark.append("name=");
    mark.append(kFile);
    mark.append(" edition=");
    mark.append(kName);
    mark.append(" version=");
    mark.append(kPrefix);
    mark.appendNumber(kMajor);
    mark.append(".");
    mark.appendNumber(kMinor);
    mark.append("\n");
    return mark;
}

// Kept in every program that links its edition, although nothing reads it
// at run time: this object is linked whenever anything reads the edition,
// which the program always does (its file name at start-up).
[[gnu::used]] constexpr ReleaseMark kReleaseMark = releaseMark();

} // namespace

namespace edition {

const bool kVariant = kIsVariant;
const char *const kProgramFile = kFile;
const char *const kEditionName = kName;
const char *const kVersionLabel = kLabel;
const char *const kVersionPrefix = kPrefix;
const int kMajorVersion = kMajor;
const int kMinorVersion = kMinor;
const bool kHasTouchController = kIsVariant;

} // namespace edition
