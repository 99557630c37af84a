/*
 * Defines the logging categories the header declares, each named "ddu." followed by its area, and
 * gathers their names into a single list.
 */
#include "platform/log_areas.h"

namespace logarea {

Q_LOGGING_CATEGORY(bus, "ddu.bus")
Q_LOGGING_CATEGORY(input, "ddu.input")
Q_LOGGING_CATEGORY(recorder, "ddu.recorder")
Q_LOGGING_CATEGORY(dayLog, "ddu.daylog")
Q_LOGGING_CATEGORY(transfer, "ddu.transfer")
Q_LOGGING_CATEGORY(picture, "ddu.picture")
Q_LOGGING_CATEGORY(run, "ddu.run")
Q_LOGGING_CATEGORY(files, "ddu.files")
Q_LOGGING_CATEGORY(screen, "ddu.screen")
Q_LOGGING_CATEGORY(system, "ddu.system")

QByteArrayList names()
{
    QByteArrayList list;
    // Each area is a function that gives its category; the list follows this order.
    for (const auto area : {bus, input, recorder, dayLog, transfer, picture, run, files, screen, system})
        list << QByteArray(area().categoryName());
    return list;
}

} // namespace logarea
