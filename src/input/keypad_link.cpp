/*
 * Wraps a SerialLinkKeeper's port for the keypad. Received bytes go into the KeypadFrameParser's
 * ring, and a lost link marks a gap in that ring so that a frame cut by the loss is dropped.
 * requestCab sends the cab request at once, and a timer repeats it until settleCab is called or
 * the supplied check reports the cab as known.
 */
#include "input/keypad_link.h"

#include "input/serial_link_keeper.h"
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
    , keeper_(new SerialLinkKeeper("Keypad", kBaudRate, this))
    , cabRequestTimer_(new QTimer(this))
{
    cabRequestTimer_->setInterval(kCabRequestRepeatMs);
    connect(cabRequestTimer_, &QTimer::timeout, this, &KeypadLink::repeatCabRequest);
    // Bytes may have been missed while the device was gone, so the frame in progress is abandoned
    // at the current write position.
    connect(keeper_, &SerialLinkKeeper::lost, this, [this] { parser_.markLoss(); });
}

KeypadLink::~KeypadLink() = default;

bool KeypadLink::open(const QString &device) { return keeper_->open(device); }

bool KeypadLink::isOpen() const { return keeper_->isOpen(); }

QSerialPort *KeypadLink::port() const { return keeper_->port(); }

void KeypadLink::requestCab(std::function<bool()> cabUnknown)
{
    cabUnknown_ = std::move(cabUnknown);
    if (isOpen())
        sendCabRequest();
    cabRequestTimer_->start();
}

void KeypadLink::repeatCabRequest()
{
    // A missing cabUnknown callback counts as a known cab, so the timer stops instead of sending
    // forever.
    if (cabSettled_ || !cabUnknown_ || !cabUnknown_()) {
        cabRequestTimer_->stop();
        return;
    }
    if (isOpen())
        sendCabRequest();
}

void KeypadLink::settleCab()
{
    cabSettled_ = true;
    cabRequestTimer_->stop();
}

bool KeypadLink::sendCabRequest()
{
    if (!isOpen()) {
        qCDebug(logarea::input) << "Keypad: cab request not sent, the port is not open";
        return false;
    }
    // sizeof also counts the terminating NUL, so 7 bytes are sent, not 8.
    const qint64 size = sizeof kCabRequest - 1;
    if (port()->write(kCabRequest, size) != size) {
        qCDebug(logarea::input) << "Keypad: cab request not sent:" << port()->errorString();
        return false;
    }
    ++cabRequestsSent_;
    return true;
}

int KeypadLink::receive()
{
    const int total = serialsetup::receiveInto<kReadChunk>(*port(), parser_);
    // A controller that sends without end would otherwise log every read.
    if (const qint64 dropped = qint64(parser_.dropped()) - dropsReported_; dropped > 0) {
        dropsReported_ += dropped;
        platform::report(logarea::input, QtDebugMsg, QStringLiteral("Keypad: receive ring full, a byte dropped"), dropped);
    }
    return total;
}
