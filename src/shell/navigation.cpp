/*
 * Keeps waiting keys as bits of one word, posted and dropped one at a time and cleared together;
 * both cursor moves share move(), which records each result and reports it to cursorWatch when one
 * is set.
 */
#include "shell/navigation.h"

void Navigation::post(KeypadKey key) { keys_ |= bit(key); }

// Brightness-up is masked out, so it alone never starts a pass.
bool Navigation::keyWaiting() const { return (keys_ & ~bit(KeypadKey::BrightnessUp)) != 0; }

void Navigation::drop(KeypadKey key) { keys_ &= ~bit(key); }

void Navigation::Rest_Key_Pressed() { keys_ = 0; }

int Navigation::moveCursor(int cursor, int min, int max) { return move(cursor, min, max, nullptr); }

int Navigation::moveCursorFromRest(int cursor, int rest, int min, int max) { return move(cursor, min, max, &rest); }

int Navigation::move(int cursor, int min, int max, const int *rest)
{
    int moved = cursor;
    if (min > max) {
        moved = min;
    } else if (Key_Down_Pressed()) {
        // Down wraps: with bounds 0 and 1, a cursor at 1 becomes 0.
        moved = (cursor < min || cursor >= max) ? min : cursor + 1;
    } else if (Key_UP_Pressed()) {
        moved = (cursor <= min || cursor > max) ? max : cursor - 1;
    } else if ((cursor < min || cursor > max) && !(rest && cursor == *rest)) {
        moved = min;
    }
    lastRing_ = RingUse{min, max, rest != nullptr, rest ? *rest : 0, moved};
    if (cursorWatch)
        cursorWatch(lastRing_);
    return moved;
}
