#include "input/serial_setup.h"
#include "platform/log_areas.h"

#include <QDebug>

namespace serialsetup {

bool openPort(QSerialPort &port, const QString &device, qint32 baud, const char *label,
              bool logFailure)
{
    if (port.isOpen())
        port.close();
    port.setPortName(device);
    if (!port.open(QIODevice::ReadWrite)) {
        if (logFailure)
            qCDebug(logarea::input) << label << ": cannot open" << device << ":" << port.errorString();
        return false;
    }
    const bool configured = port.setBaudRate(baud) && port.setDataBits(QSerialPort::Data8)
                            && port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop)
                            && port.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        if (logFailure)
            qCDebug(logarea::input) << label << ": cannot configure" << device << ":" << port.errorString();
        port.close();
        return false;
    }
    return true;
}

} // namespace serialsetup
