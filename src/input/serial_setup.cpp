#include "input/serial_setup.h"

#include <QFileInfo>

namespace serialsetup {

bool openPort(QSerialPort &port, const QString &device, qint32 baud, QString *failure)
{
    if (port.isOpen())
        port.close();
    port.setPortName(device);
    // The port's open makes a lock file and syncs it before it looks at the
    // device: a link that tries a missing device again every few seconds
    // would write to the unit's storage at each try.
    if (!QFileInfo::exists(device)) {
        *failure = QStringLiteral("cannot open: no such device");
        return false;
    }
    if (!port.open(QIODevice::ReadWrite)) {
        *failure = QStringLiteral("cannot open: ") + port.errorString();
        return false;
    }
    const bool configured = port.setBaudRate(baud) && port.setDataBits(QSerialPort::Data8)
                            && port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop)
                            && port.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        *failure = QStringLiteral("cannot configure: ") + port.errorString();
        port.close();
        return false;
    }
    return true;
}

} // namespace serialsetup
