#pragma once
// Bezel keys sent from the keypad double and taken by the display: the
// bytes go into the terminal, then the wait lasts until the window's
// refresh tick has parsed everything sent so far.

#include "shell/mainwindow.h"

#include "input/keypad_link.h"
#include "support/keypad_double.h"

#include <QtTest>

// `sent` counts the bytes sent over the link so far; it is updated here.
inline bool deliverKeys(KeypadDouble &controller, const MainWindow &window, qint64 &sent, const QByteArray &bytes)
{
    if (!controller.send(bytes))
        return false;
    sent += bytes.size();
    const int end = int(sent % KeypadFrameParser::kRingSize);
    const KeypadFrameParser &parser = window.keypad()->parser();
    return QTest::qWaitFor([&] { return parser.writePosition() == end && parser.readPosition() == end; },
                           testsupport::scaledMs(20000));
}
