/*
 * Puts a serial link keeper in front of the touch packet parser: the keeper holds and reopens the
 * port, a lost link marks a gap in the parser, and receive() moves the port's bytes into the ring.
 */
#include "input/touch_link.h"

#include "input/serial_link_keeper.h"
#include "input/serial_setup.h"
#include "platform/bounded_log.h"
#include "platform/log_areas.h"

#include <QDebug>
#include <QSerialPort>

TouchLink::TouchLink(QObject *parent) : QObject(parent), keeper_(new SerialLinkKeeper("Touch", kBaudRate, this))
{
    connect(keeper_, &SerialLinkKeeper::lost, this, [this] { parser_.markLoss(); });
}

TouchLink::~TouchLink() = default;

bool TouchLink::open(const QString &device) { return keeper_->open(device); }

bool TouchLink::isOpen() const { return keeper_->isOpen(); }

QSerialPort *TouchLink::port() const { return keeper_->port(); }

int TouchLink::receive()
{
    const int total = serialsetup::receiveInto<kReadChunk>(*port(), parser_);
    // A flooded link would otherwise log every read, thousands a second.
    if (const qint64 dropped = qint64(parser_.dropped()) - dropsReported_; dropped > 0) {
        // Only the bytes dropped since the last report are logged, passed along with their count.
        dropsReported_ += dropped;
        platform::report(logarea::input, QtDebugMsg, QStringLiteral("Touch: receive ring full, a byte dropped"), dropped);
    }
    return total;
}
