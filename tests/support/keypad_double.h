#pragma once
// The bezel keypad controller on a pseudo-terminal.
//
// The display opens devicePath() as its keypad link (DDU_KEYPAD_TTY). The
// test plays the controller: it sends frames, whole, split over several
// writes or with garbage around them, and reads what the display sent (the
// cab request). There is no thread: writes go straight into the terminal,
// and the waiting reads run the Qt event loop so that the display's port,
// which lives in the same thread, can deliver and send.

#include "support/pseudo_terminal.h"
#include "support/test_time.h"

#include <QByteArray>
#include <QString>

class KeypadDouble {
public:
    KeypadDouble() = default;
    ~KeypadDouble();
    KeypadDouble(const KeypadDouble &) = delete;
    KeypadDouble &operator=(const KeypadDouble &) = delete;

    // Creates the terminal pair. False with error() set on failure.
    bool start();
    void stop();
    QString devicePath() const { return pty_.slavePath(); }
    QString error() const { return error_; }

    // A key or cab frame as the controller sends it: "$,<code>,#".
    static QByteArray frame(const QByteArray &code);

    // Writes `bytes` to the display, waiting at most `timeoutMs` for room in
    // the terminal. False when not everything could be written.
    bool send(const QByteArray &bytes, int timeoutMs = testsupport::scaledMs(1000));
    bool sendFrame(const QByteArray &code) { return send(frame(code)); }

    // Reads what the display has sent until `expected` has appeared in it or
    // `timeoutMs` have passed, running the event loop meanwhile. Returns
    // whether it appeared; everything read is kept in received().
    bool waitForReceived(const QByteArray &expected, int timeoutMs = testsupport::scaledMs(2000));
    // Reads what is there now, without waiting.
    void poll();
    QByteArray received() const { return received_; }
    // Bytes sent that the display has not read yet.
    int pendingBytes() const { return pty_.unreadBytes(); }
    void clearReceived() { received_.clear(); }

private:
    PseudoTerminal pty_;
    QString error_;
    QByteArray received_;
};
