#pragma once
// The bound of a test that checks a promise of the program (a thread stops
// within 2 s, the GUI thread answers a heartbeat within 2 s).
//
// Such a bound is never stretched by the load's time scale
// (DDU_TEST_TIME_SCALE, support/test_time.h): the program keeps its
// promises on a loaded machine. A sanitizer build, though, is slower by
// construction, as every access of the program is checked: there the bound
// allows the sanitizer's own slowdown, a constant of the build
// (DDU_SANITIZER_SLOWDOWN, set by cmake for the tests of a sanitizer
// build), and nothing more. A plain build keeps the plain bound.

#ifndef DDU_SANITIZER_SLOWDOWN
#define DDU_SANITIZER_SLOWDOWN 1
#endif

namespace testsupport {

// How many times slower the program runs in this build by construction.
constexpr int kSanitizerSlowdown = DDU_SANITIZER_SLOWDOWN;
static_assert(kSanitizerSlowdown >= 1, "no build is faster than a plain one");

// The bound of the promise `ms`.
constexpr int promiseMs(int ms)
{
    return ms * kSanitizerSlowdown;
}

} // namespace testsupport
