#pragma once
// The memory bounds of a test are promises of the program as it runs on the
// unit: a plain build's resident memory is the program's own.
//
// Under a sanitizer it is not: the address sanitizer's shadow memory and its
// quarantine of freed blocks, the thread sanitizer's shadow and history,
// are in the same resident figures and grow with what the program
// allocates and frees, not by a factor a test could know. There a test
// keeps every other check (what is read, refused, shown, how soon it
// stops) and leaves the bound to the plain build; a bound that only stops
// a runaway program before it takes the machine allows the sanitizer's
// share.

#include "promise_time.h"

namespace testsupport {

// Whether resident memory measured in this build is the program's own.
constexpr bool kMemoryIsTheProgramsOwn = kSanitizerSlowdown == 1;

// The bound past which a program is taken for a runaway and stopped: the
// plain bound, or room for a sanitizer's own memory (measured at up to
// about 400 MB for the program with every hostile file at once under the
// address sanitizer, whose quarantine alone keeps 256 MB of freed blocks).
constexpr long runawayKb(long plainKb)
{
    return kMemoryIsTheProgramsOwn ? plainKb : plainKb * 8;
}

} // namespace testsupport
