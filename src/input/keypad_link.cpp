#include "input/keypad_link.h"

#include "input/serial_setup.h"
#include "platform/bounded_log.h"
#include "platform/log_areas.h"

#include <QDebug>
#include <QSerialPort>
#include <QTimer>

namespace {

constexpr char kCabRequest[] = "$,CAB,#";

} // namespace

KeypadLink::KeypadLink(QObject *parent)
    : QObject(parent)
    , port_(new QSerialPort(this))
    , reopenTimer_(new QTimer(this))
    , cabRequestTimer_(new QTimer(this))
{
    reopenTimer_->setInterval(kReopenMs);
    connect(reopenTimer_, &QTimer::timeout, this, &KeypadLink::reopen);
    cabRequestTimer_->setInterval(kCabRequestRepeatMs);
    connect(cabRequestTimer_, &QTimer::timeout, this, &KeypadLink::repeatCabRequest);
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError) {
            errorLogged_ = false;
            return;
        }
        // The device went away (a hang-up, a cable pulled) or cannot be
        // read any more: close it and open it again until it is back.
        const bool deviceGone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
        if (deviceGone && port_->isOpen()) {
            qCDebug(logarea::input) << "Keypad:" << port_->portName() << "lost (" << port_->errorString()
                                    << "); opening it again every" << kReopenMs << "ms";
            port_->close();
            reopenTimer_->start();
            return;
        }
        // A failing device reports the same error on every attempt: log it
        // once until the port recovers.
        if (errorLogged_)
            return;
        errorLogged_ = true;
        qCDebug(logarea::input) << "Keypad:" << port_->portName() << "error" << error << port_->errorString();
    });
}

KeypadLink::~KeypadLink() = default;

bool KeypadLink::open(const QString &device)
{
    device_ = device;
    reopenTimer_->stop();
    return openDevice(true);
}

bool KeypadLink::openDevice(bool logFailure)
{
    return serialsetup::openPort(*port_, device_, kBaudRate, "Keypad", logFailure);
}

bool KeypadLink::isOpen() const { return port_->isOpen(); }

// A device that went away is tried quietly until it opens again.
void KeypadLink::reopen()
{
    if (!openDevice(false))
        return;
    reopenTimer_->stop();
    qCDebug(logarea::input) << "Keypad:" << device_ << "open again";
}

void KeypadLink::requestCab(std::function<bool()> cabUnknown)
{
    cabUnknown_ = std::move(cabUnknown);
    if (port_->isOpen())
        sendCabRequest();
    cabRequestTimer_->start();
}

void KeypadLink::repeatCabRequest()
{
    if (cabSettled_ || !cabUnknown_ || !cabUnknown_()) {
        cabRequestTimer_->stop();
        return;
    }
    if (port_->isOpen())
        sendCabRequest();
}

void KeypadLink::settleCab()
{
    cabSettled_ = true;
    cabRequestTimer_->stop();
}

bool KeypadLink::sendCabRequest()
{
    if (!port_->isOpen()) {
        qCDebug(logarea::input) << "Keypad: cab request not sent, the port is not open";
        return false;
    }
    const qint64 size = sizeof kCabRequest - 1;
    if (port_->write(kCabRequest, size) != size) {
        qCDebug(logarea::input) << "Keypad: cab request not sent:" << port_->errorString();
        return false;
    }
    ++cabRequestsSent_;
    return true;
}

int KeypadLink::receive()
{
    const int total = serialsetup::receiveInto<kReadChunk>(*port_, parser_);
    // A controller that sends without end would otherwise log every read.
    if (const qint64 dropped = qint64(parser_.dropped()) - dropsReported_; dropped > 0) {
        dropsReported_ += dropped;
        platform::report(logarea::input, QtDebugMsg, QStringLiteral("Keypad: receive ring full, a byte dropped"), dropped);
    }
    return total;
}
