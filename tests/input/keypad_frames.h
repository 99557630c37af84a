#pragma once
// Runs bytes through the keypad parser and the code interpretation the way
// the display does, and names what came out: "home", "down", "cab3", ...
// A cab answer makes the cab known for the frames that follow it.

#include "input/keypad_parser.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

inline QString keyName(KeypadKey key)
{
    switch (key) {
    case KeypadKey::BrightnessUp: return QStringLiteral("brup");
    case KeypadKey::Auto: return QStringLiteral("auto");
    case KeypadKey::BrightnessDown: return QStringLiteral("brdown");
    case KeypadKey::Home: return QStringLiteral("home");
    case KeypadKey::Return: return QStringLiteral("return");
    case KeypadKey::Up: return QStringLiteral("up");
    case KeypadKey::Down: return QStringLiteral("down");
    case KeypadKey::Enter: return QStringLiteral("enter");
    }
    return QStringLiteral("?");
}

struct FrameRun {
    KeypadFrameParser parser;
    bool cabKnown = false;
    QStringList seen;  // interpreted codes in order
    QList<QByteArray> codes; // every closed code, interpreted or not

    // Stores `chunk` and parses; returns the bytes stored.
    int feed(const QByteArray &chunk)
    {
        const int stored = parser.append(chunk.constData(), int(chunk.size()));
        parse();
        return stored;
    }

    void parse()
    {
        parser.parse([this](const char *code, int length) {
            codes.append(QByteArray(code, length));
            const KeypadCode c = interpretKeypadCode(code, length, cabKnown);
            if (c.kind == KeypadCode::Key)
                seen.append(keyName(c.key));
            else if (c.kind == KeypadCode::Cab) {
                seen.append(QStringLiteral("cab%1").arg(c.cab));
                cabKnown = true;
            }
        });
    }
};
