#pragma once
// The fuzz tests' settings from the environment: DDU_FUZZ_SEED picks another
// seed (each test prints the one it runs with, so a failing run can be
// repeated) and DDU_FUZZ_ROUNDS, where a test reads it, another number of
// rounds.

#include <QtGlobal>

namespace testsupport {

// The integer in environment variable `name`, or `fallback` when it is unset
// or not a number.
inline int envOr(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// DDU_FUZZ_SEED as an unsigned number, or `fallback`.
inline quint32 fuzzSeed(quint32 fallback)
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("DDU_FUZZ_SEED").toUInt(&ok);
    return ok ? seed : fallback;
}

} // namespace testsupport
