#pragma once
// The touch-screen controller on a pseudo-terminal. The display opens
// devicePath() as its touch link (DDU_TOUCH_TTY); the test sends packets at
// given points in raw controller units, whole or split over writes.

#include "support/pseudo_terminal.h"
#include "support/test_time.h"

#include <QByteArray>
#include <QPoint>
#include <QString>

class TouchDouble {
public:
    // Creates the terminal pair. False with error() set on failure.
    bool start() { return pty_.open(&error_); }
    // The controller goes away (a cable pulled): the display's end hangs
    // up and devicePath() names nothing. start() brings up another.
    void stop() { pty_.close(); }
    QString devicePath() const { return pty_.slavePath(); }
    QString error() const { return error_; }

    // The packet for the point (x, y): 0xA1, x and y big-endian, 0x41.
    static QByteArray packet(int x, int y);
    // What the controller reports for a finger on pixel `at` of the 1024 x
    // 768 screen: about 0 to 3968 units on both axes, y from the bottom up.
    static QPoint rawAt(QPoint at)
    {
        return QPoint((at.x() * 3968 + 512) / 1024, ((768 - at.y()) * 3968 + 384) / 768);
    }

    bool send(const QByteArray &bytes, int timeoutMs = testsupport::scaledMs(1000)) { return pty_.writeAll(bytes, timeoutMs, &error_); }
    bool touch(int x, int y) { return send(packet(x, y)); }

private:
    PseudoTerminal pty_;
    QString error_;
};
