#include "input/touch_link.h"

#include "input/serial_setup.h"
#include "platform/bounded_log.h"
#include "platform/log_areas.h"

#include <QDebug>
#include <QSerialPort>

TouchLink::TouchLink(QObject *parent)
    : QObject(parent)
    , port_(new QSerialPort(this))
{
}

TouchLink::~TouchLink() = default;

bool TouchLink::open(const QString &device)
{
    return serialsetup::openPort(*port_, device, kBaudRate, "Touch");
}

bool TouchLink::isOpen() const { return port_->isOpen(); }

int TouchLink::receive()
{
    const int total = serialsetup::receiveInto<kReadChunk>(*port_, parser_);
    // A flooded link would otherwise log every read, thousands a second.
    if (const qint64 dropped = qint64(parser_.dropped()) - dropsReported_; dropped > 0) {
        dropsReported_ += dropped;
        platform::report(logarea::input, QtDebugMsg, QStringLiteral("Touch: receive ring full, a byte dropped"), dropped);
    }
    return total;
}
