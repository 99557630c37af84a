#include "platform/gpio.h"

#include "platform/command_runner.h"
#include "platform/log_areas.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QDebug>

namespace platform {

bool gpioExportOutput(int line, int value)
{
    const QString dir = gpioDir();
    const QString lineDir = dir + QStringLiteral("gpio%1/").arg(line);
    CommandRunner &r = runner();
    // Exporting a line that is already exported fails on the board; the
    // direction and value writes decide whether the line is usable.
    r.writeFile(dir + "export", QByteArray::number(line));
    const bool direction = r.writeFile(lineDir + "direction", "out").ok;
    const bool level = r.writeFile(lineDir + "value", value ? "1" : "0").ok;
    if (!direction || !level)
        qCDebug(logarea::system) << "GPIO" << line << "could not be set";
    return direction && level;
}

} // namespace platform
