#include "shell/navigation.h"

void Navigation::post(KeypadKey key) { keys_ |= bit(key); }

bool Navigation::keyWaiting() const { return (keys_ & ~bit(KeypadKey::BrightnessUp)) != 0; }

void Navigation::drop(KeypadKey key) { keys_ &= ~bit(key); }

void Navigation::Rest_Key_Pressed() { keys_ = 0; }

int Navigation::nextCursor(int cursor, int min, int max) const
{
    if (Key_Down_Pressed()) {
        if (cursor < min || cursor >= max)
            return min;
        return cursor + 1;
    }
    if (Key_UP_Pressed()) {
        if (cursor <= min || cursor > max)
            return max;
        return cursor - 1;
    }
    return cursor;
}
