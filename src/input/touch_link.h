#pragma once
// The serial link to the touch-screen controller of the variant edition: the
// port (115200 baud, 8N1, no flow control, event-driven) and the receive
// ring fed by its ready-read signal. The refresh tick parses the ring
// (MainWindow::touchscreen_check) and hands each point to the hit map. A
// device that is missing or goes away (a USB adapter, a loose connector) is
// tried again until it is back (serial_link_keeper.h), as the keypad's.
//
// The points are raw controller units; the hit map's rectangles are given in
// the same units, so no calibration is applied here (the calibration file is
// only removed before a recalibration restart).

#include "input/touch_parser.h"

#include <QObject>
#include <QString>

class QSerialPort;
class SerialLinkKeeper;

class TouchLink : public QObject {
    Q_OBJECT

public:
    static constexpr int kBaudRate = 115200;
    // Largest single read from the port.
    static constexpr int kReadChunk = 500;

    explicit TouchLink(QObject *parent = nullptr);
    ~TouchLink() override;

    // Opens `device`; false (logged) when it cannot be opened or
    // configured, and the device is tried again until it opens.
    bool open(const QString &device);
    bool isOpen() const;
    QSerialPort *port() const;
    SerialLinkKeeper &keeper() const { return *keeper_; }

    // Moves everything the port has received into the ring. Returns the
    // number of bytes read. Bytes a full ring drops are reported to the
    // log, which paces them.
    int receive();

    TouchPacketParser &parser() { return parser_; }
    const TouchPacketParser &parser() const { return parser_; }

private:
    SerialLinkKeeper *keeper_ = nullptr;
    TouchPacketParser parser_;
    // Bytes dropped that the log was told of.
    qint64 dropsReported_ = 0;
};
