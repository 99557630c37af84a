#pragma once
// The serial link to the bezel keypad controller: the port (9600 baud, 8
// data bits, no parity, 1 stop bit, no flow control, event-driven), the
// receive ring fed by its ready-read signal, and the cab request. A device
// that is missing or goes away is tried again until it is back
// (serial_link_keeper.h).
//
// Everything runs in the GUI thread: the port's ready-read signal arrives
// through the event loop and only moves bytes into the ring; the refresh
// tick parses the ring (MainWindow::serial_check), which hands each frame's
// code on: a key to the window's navigation, or the cab answer.

#include "input/keypad_parser.h"

#include <QObject>
#include <QString>

#include <functional>

class QSerialPort;
class QTimer;
class SerialLinkKeeper;

class KeypadLink : public QObject {
    Q_OBJECT

public:
    static constexpr int kBaudRate = 9600;
    // Largest single read from the port.
    static constexpr int kReadChunk = 500;
    // The cab request is sent again this often until the cab is known.
    static constexpr int kCabRequestRepeatMs = 3000;

    explicit KeypadLink(QObject *parent = nullptr);
    ~KeypadLink() override;

    // Opens `device` read-write with the link's settings. False (logged)
    // when it cannot be opened or configured; the link then delivers
    // nothing until the device, tried again every
    // SerialLinkKeeper::kReopenMs, opens.
    bool open(const QString &device);
    bool isOpen() const;
    QSerialPort *port() const;
    SerialLinkKeeper &keeper() const { return *keeper_; }

    // Asks the controller in which cab the display sits ("$,CAB,#"). The
    // bytes are queued and leave through the event loop. False (logged) when
    // the port is closed or refuses them.
    bool sendCabRequest();
    // How many cab requests the port has taken so far.
    int cabRequestsSent() const { return cabRequestsSent_; }
    // Sends the cab request now and again every kCabRequestRepeatMs while
    // the cab is not settled and `cabUnknown` says no cab is known (a
    // controller that missed the first request answers a later one).
    void requestCab(std::function<bool()> cabUnknown);
    // Whether the keypad's cab answer has been taken or a saved cab read:
    // from then on cab codes are ignored and no request is sent.
    bool cabSettled() const { return cabSettled_; }
    void settleCab();

    // Moves everything the port has received into the ring, in reads of at
    // most kReadChunk bytes. Returns the number of bytes read from the port
    // (stored or, with a full ring, dropped).
    int receive();

    KeypadFrameParser &parser() { return parser_; }
    const KeypadFrameParser &parser() const { return parser_; }

private:
    void repeatCabRequest();

    SerialLinkKeeper *keeper_ = nullptr;
    KeypadFrameParser parser_;
    // Bytes dropped that the log was told of.
    qint64 dropsReported_ = 0;
    QTimer *cabRequestTimer_ = nullptr;
    std::function<bool()> cabUnknown_;
    bool cabSettled_ = false;
    int cabRequestsSent_ = 0;
};
