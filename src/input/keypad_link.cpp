#include "input/keypad_link.h"

#include "input/serial_setup.h"

#include <QDebug>
#include <QSerialPort>

namespace {

constexpr char kCabRequest[] = "$,CAB,#";

} // namespace

KeypadLink::KeypadLink(QObject *parent)
    : QObject(parent)
    , port_(new QSerialPort(this))
{
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError) {
            errorLogged_ = false;
            return;
        }
        // A failing device reports the same error on every attempt: log it
        // once until the port recovers.
        if (errorLogged_)
            return;
        errorLogged_ = true;
        qDebug() << "Keypad:" << port_->portName() << "error" << error << port_->errorString();
    });
}

KeypadLink::~KeypadLink() = default;

bool KeypadLink::open(const QString &device)
{
    return serialsetup::openPort(*port_, device, kBaudRate, "Keypad");
}

bool KeypadLink::isOpen() const { return port_->isOpen(); }

bool KeypadLink::sendCabRequest()
{
    if (!port_->isOpen()) {
        qDebug() << "Keypad: cab request not sent, the port is not open";
        return false;
    }
    const qint64 size = sizeof kCabRequest - 1;
    if (port_->write(kCabRequest, size) != size) {
        qDebug() << "Keypad: cab request not sent:" << port_->errorString();
        return false;
    }
    return true;
}

int KeypadLink::receive()
{
    const int total = serialsetup::receiveInto<kReadChunk>(*port_, parser_);
    if (parser_.dropped() != droppedLogged_) {
        qDebug() << "Keypad: receive ring full," << parser_.dropped() - droppedLogged_ << "bytes dropped";
        droppedLogged_ = parser_.dropped();
    }
    return total;
}
