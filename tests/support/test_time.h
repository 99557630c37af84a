#pragma once
// How long a test waits before it gives up on a state it waits for.
//
// A wait on state (QTRY_*, a deadline around a loop) ends as soon as the
// state holds; its bound only keeps a broken test from hanging. On an
// overloaded machine, or under a sanitizer that slows every access, the
// state legitimately comes later, so every such bound is stretched by one
// factor: the environment variable DDU_TEST_TIME_SCALE (a number from 1 to
// 100, default 1), set by tools/test-under-load.sh and by the sanitizer
// builds for every test. A bound that checks something the program promises
// (a thread stops within 2 s) is a plain number and is not stretched; its
// comment says so.
//
// Every test program includes this header first (ddu_test in
// cmake/ddu.cmake), so the QTRY_* macros, the default 5 s wait included,
// wait scaledMs(their bound).

#include <QtTest/qtestcase.h>

#include <QByteArray>
#include <QtGlobal>

#include <cmath>

namespace testsupport {

// The factor of DDU_TEST_TIME_SCALE: 1 when unset or not a number from 1
// to 100.
inline double timeScale()
{
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("DDU_TEST_TIME_SCALE").toDouble(&ok);
        return ok && value >= 1.0 && value <= 100.0 ? value : 1.0;
    }();
    return scale;
}

// `ms` stretched by the factor.
inline int scaledMs(int ms)
{
    return int(std::lround(ms * timeScale()));
}

} // namespace testsupport

// Every QTRY_* macro of QtTest waits through QTRY_IMPL; defined again here
// with the bound stretched, so each of them (and its default 5 s) waits on
// state for as long as the machine needs.
#ifndef QTRY_IMPL
#error "QtTest no longer defines QTRY_IMPL: stretch the QTRY_* bounds another way"
#endif
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout) \
    const int qt_test_timeoutValue = testsupport::scaledMs(timeout); \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50; \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) } \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
