#include "input/serial_link_keeper.h"

#include "input/serial_setup.h"
#include "platform/bounded_log.h"
#include "platform/log_areas.h"

#include <QScopedValueRollback>
#include <QTimer>

#include <cerrno>

#include <poll.h>

namespace {

// Whether the terminal has hung up or its descriptor is no longer valid:
// what poll says at once, without waiting.
bool hungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

SerialLinkKeeper::SerialLinkKeeper(const char *label, qint32 baudRate, QObject *parent)
    : QObject(parent)
    , port_(new QSerialPort(this))
    , reopenTimer_(new QTimer(this))
    , baudRate_(baudRate)
    , outOfUseKey_(QLatin1String(label) + QStringLiteral(": %1 out of use (%2); tried again every ")
                   + QString::number(kReopenMs) + QStringLiteral(" ms"))
    , backKey_(QLatin1String(label) + QStringLiteral(": %1 open again"))
    , errorKey_(QLatin1String(label) + QStringLiteral(": %1 error (%2)"))
    , deviceFault_(logarea::input)
{
    reopenTimer_->setInterval(kReopenMs);
    connect(reopenTimer_, &QTimer::timeout, this, &SerialLinkKeeper::tryAgainNow);
    connect(port_, &QSerialPort::errorOccurred, this, &SerialLinkKeeper::onPortError);
}

SerialLinkKeeper::~SerialLinkKeeper()
{
    // The port closes as it is destroyed, after this object's own part:
    // what it signals then reaches no one.
    disconnect(port_, nullptr, this, nullptr);
}

bool SerialLinkKeeper::open(const QString &device)
{
    device_ = device;
    QString failure;
    if (openDevice(&failure)) {
        backInUse();
        return true;
    }
    putOutOfUse(failure);
    return false;
}

void SerialLinkKeeper::tryAgainNow()
{
    if (!outOfUse_)
        return;
    QString failure;
    // Looked at first: a name that is there but refused would otherwise
    // cost a lock file made and synced at each attempt.
    if (!serialsetup::opensAsTerminal(device_, &failure) || !openDevice(&failure)) {
        reportOutOfUse(failure);
        return;
    }
    backInUse();
}

void SerialLinkKeeper::backInUse()
{
    reopenTimer_->stop();
    if (!outOfUse_)
        return;
    outOfUse_ = false;
    deviceFault_.end(QtDebugMsg, backKey_, {device_});
}

bool SerialLinkKeeper::openDevice(QString *failure)
{
    const QScopedValueRollback<bool> handling(handlingPort_, true);
    return serialsetup::openPort(*port_, device_, baudRate_, failure);
}

void SerialLinkKeeper::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || handlingPort_)
        return;
    // What a device that went away gives on the next read: EIO (a hang-up,
    // an adapter pulled) or the end of its data.
    const bool readFailed = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    if (readFailed && port_->isOpen() && !hungUp(int(port_->handle())) && !readNothingLately()) {
        reopenAfterReadingNothing();
        return;
    }
    if (readFailed && port_->isOpen()) {
        // One text whatever the error: the port's error text then is
        // whatever its last failed call left (EIO on one link, EAGAIN on
        // another for the same hang-up), and the cause is the same.
        const QString why = QStringLiteral("lost, the device hung up or went away");
        {
            // Closing a device that is gone fails to give it its settings
            // back, and says so.
            const QScopedValueRollback<bool> handling(handlingPort_, true);
            port_->close();
        }
        putOutOfUse(why);
        emit lost();
        return;
    }
    platform::report(logarea::input, QtDebugMsg, errorKey_, {device_, port_->errorString()});
}

// A port that reads no bytes, which a line gives that has not hung up (a
// line another holder set for whole lines, where an end-of-file character
// reads as nothing), takes it for a read error (and after some, reads no
// more). The device is there: the port is opened again at once, which also
// gives the line the link's settings back. Only a second such read within
// kReopenMs takes the device for gone, so a line that reads nothing again
// and again costs a reopen every kReopenMs at most.
bool SerialLinkKeeper::readNothingLately()
{
    const bool lately = readNothing_.isValid() && !readNothing_.hasExpired(kReopenMs);
    readNothing_.start();
    return lately;
}

void SerialLinkKeeper::reopenAfterReadingNothing()
{
    platform::report(logarea::input, QtDebugMsg, errorKey_,
                     {device_, QStringLiteral("read nothing though the device is there; opened again")});
    QString failure;
    const bool reopened = openDevice(&failure);
    // Bytes that came while the port was closed may be missing.
    emit lost();
    if (!reopened)
        putOutOfUse(failure);
}

void SerialLinkKeeper::putOutOfUse(const QString &why)
{
    outOfUse_ = true;
    reopenTimer_->start();
    reportOutOfUse(why);
}

void SerialLinkKeeper::reportOutOfUse(const QString &why)
{
    deviceFault_.report(QtDebugMsg, outOfUseKey_, {device_, why});
}
