#pragma once
// The serial link to the bezel keypad controller: the port (9600 baud, 8
// data bits, no parity, 1 stop bit, no flow control, event-driven), the
// receive ring fed by its ready-read signal, and the cab request.
//
// Everything runs in the GUI thread: the port's ready-read signal arrives
// through the event loop and only moves bytes into the ring; the refresh
// tick parses the ring (MainWindow::serial_check) and turns each frame's
// code into a key flag or the cab answer.

#include "input/keypad_parser.h"

#include <QObject>
#include <QString>

class QSerialPort;

class KeypadLink : public QObject {
    Q_OBJECT

public:
    static constexpr int kBaudRate = 9600;
    // Largest single read from the port.
    static constexpr int kReadChunk = 500;

    explicit KeypadLink(QObject *parent = nullptr);
    ~KeypadLink() override;

    // Opens `device` read-write with the link's settings. False (logged)
    // when it cannot be opened or configured; the link then stays closed and
    // delivers nothing.
    bool open(const QString &device);
    bool isOpen() const;
    QSerialPort *port() const { return port_; }

    // Asks the controller in which cab the display sits ("$,CAB,#"). The
    // bytes are queued and leave through the event loop. False (logged) when
    // the port is closed or refuses them.
    bool sendCabRequest();

    // Moves everything the port has received into the ring, in reads of at
    // most kReadChunk bytes. Returns the number of bytes read from the port
    // (stored or, with a full ring, dropped).
    int receive();

    KeypadFrameParser &parser() { return parser_; }
    const KeypadFrameParser &parser() const { return parser_; }

private:
    QSerialPort *port_ = nullptr;
    KeypadFrameParser parser_;
    long long droppedLogged_ = 0;
    bool errorLogged_ = false;
};
