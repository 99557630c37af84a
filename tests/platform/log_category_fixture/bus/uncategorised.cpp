// A source that logs without its area: qDebug() here is only a name.
#include "platform/log_areas.h"

void logsWithoutItsArea(int count)
{
    qDebug() << "link lost";
    qWarning("%d bytes dropped", count);
    qCWarning(logarea::bus) << "categorised_fine";
    qFatal("categorised_fine: a fatal message needs none");
}
