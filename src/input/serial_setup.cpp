#include "input/serial_setup.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace serialsetup {

QString cannotOpen(int error) { return QStringLiteral("cannot open: ") + qt_error_string(error); }

bool openPort(QSerialPort &port, const QString &device, qint32 baud, QString *failure)
{
    if (port.isOpen())
        port.close();
    port.setPortName(device);
    // The port's open makes a lock file and syncs it before it looks at the
    // device: a link that tries a missing device again every few seconds
    // would write to the unit's storage at each try.
    if (!QFileInfo::exists(device)) {
        *failure = cannotOpen(ENOENT);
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

bool opensAsTerminal(const QString &device, QString *failure)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *failure = cannotOpen(errno);
        return false;
    }
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd); // only looked at: nothing to lose if it fails
    if (!terminal)
        *failure = QStringLiteral("cannot open: not a terminal");
    return terminal;
}

} // namespace serialsetup
