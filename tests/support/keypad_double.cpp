/*
 * Plays the keypad controller over a pseudo-terminal. start opens the pair and send writes bytes
 * into it. poll drains whatever the display wrote into received_. waitForReceived repeats poll
 * until the expected bytes appear or the deadline passes, running the Qt event loop between reads
 * so the display's port, in the same thread, can act.
 */
#include "support/keypad_double.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>


KeypadDouble::~KeypadDouble() { stop(); }

bool KeypadDouble::start() { return pty_.open(&error_); }

void KeypadDouble::stop() { pty_.close(); }

QByteArray KeypadDouble::frame(const QByteArray &code) { return "$," + code + ",#"; }

bool KeypadDouble::send(const QByteArray &bytes, int timeoutMs) { return pty_.writeAll(bytes, timeoutMs, &error_); }

void KeypadDouble::poll()
{
    if (!pty_.isOpen())
        return;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
        if (n > 0) {
            received_.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return; // EAGAIN: nothing more now; EIO: the display's end is closed
    }
}

bool KeypadDouble::waitForReceived(const QByteArray &expected, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        poll();
        // Searches everything kept since the last clearReceived, so bytes matched by an earlier
        // wait match again.
        if (received_.contains(expected))
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Sleeps up to 10 ms for new bytes; any poll error except EINTR ends the wait as not
        // found.
        pollfd fd{pty_.master(), POLLIN, 0};
        if (::poll(&fd, 1, 10) < 0 && errno != EINTR)
            return false;
    }
}
