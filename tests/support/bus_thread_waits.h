#pragma once
// Waits of the tests that run the bus thread against the emulated vehicle.

#include "bus/process_image.h"
#include "support/scripted_vehicle.h"
#include "support/test_time.h"

#include <QThread>

#include <algorithm>

namespace busthreadwaits {

// Waits until the bus thread has published two more images, so that at
// least one whole cycle has run after the vehicle's last change.
inline bool settle()
{
    const quint64 target = publishedImageCount() + 2;
    const int bound = testsupport::scaledMs(10000);
    for (int waited = 0; waited < bound; waited += 5) {
        if (publishedImageCount() >= target)
            return true;
        QThread::msleep(5);
    }
    return false;
}

// Steps the vehicle in slices of `sliceMs` until `ms` have passed, letting
// the display run a cycle after each slice.
inline bool run(ScriptedVehicle &vehicle, quint32 ms, quint32 sliceMs = 500)
{
    for (quint32 done = 0; done < ms; done += sliceMs) {
        vehicle.step(std::min(sliceMs, ms - done));
        if (!settle())
            return false;
    }
    return true;
}

} // namespace busthreadwaits
