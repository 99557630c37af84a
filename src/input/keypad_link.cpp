#include "input/keypad_link.h"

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
    if (port_->isOpen())
        port_->close();
    port_->setPortName(device);
    if (!port_->open(QIODevice::ReadWrite)) {
        qDebug() << "Keypad: cannot open" << device << ":" << port_->errorString();
        return false;
    }
    const bool configured = port_->setBaudRate(kBaudRate) && port_->setDataBits(QSerialPort::Data8)
                            && port_->setParity(QSerialPort::NoParity)
                            && port_->setStopBits(QSerialPort::OneStop)
                            && port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        qDebug() << "Keypad: cannot configure" << device << ":" << port_->errorString();
        port_->close();
        return false;
    }
    return true;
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
    if (!port_->isOpen())
        return 0;
    char RX_COM4_Data_temp[kReadChunk];
    int total = 0;
    // Bounded by what the port holds now; bytes arriving meanwhile raise a
    // new ready-read.
    for (qint64 available = port_->bytesAvailable(); available > 0; available -= kReadChunk) {
        const qint64 n = port_->read(RX_COM4_Data_temp, kReadChunk);
        if (n < 1)
            break; // a read error or nothing after all: the ring is unchanged
        parser_.append(RX_COM4_Data_temp, int(n));
        total += int(n);
    }
    if (parser_.dropped() != droppedLogged_) {
        qDebug() << "Keypad: receive ring full," << parser_.dropped() - droppedLogged_ << "bytes dropped";
        droppedLogged_ = parser_.dropped();
    }
    return total;
}
