#pragma once
// How a slot or a thread step fails: the operation ends and the debug log
// says "Exception" (or the operation's own word) followed by the text of a
// standard exception, or "Different kind of Exception" for any other. The
// user sees nothing unless the screen itself says so.

#include "platform/log_areas.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace platform {

inline void logException(const std::exception &e, const char *label = "Exception")
{
    qCDebug(logarea::system).noquote() << label << e.what();
}

inline void logUnknownException() { qCDebug(logarea::system).noquote() << "Different kind of Exception"; }

template <typename Body>
void guarded(const char *label, Body &&body)
{
    try {
        body();
    } catch (const std::exception &e) {
        logException(e, label);
    } catch (...) {
        logUnknownException();
    }
}

template <typename Body>
void guarded(Body &&body)
{
    guarded("Exception", std::forward<Body>(body));
}

// The same for a body that gives a result: its result, or `failed` when it
// threw.
template <typename T, typename Body>
T guardedOr(T failed, const char *label, Body &&body)
{
    T result = failed;
    guarded(label, [&] { result = body(); });
    return result;
}

} // namespace platform
