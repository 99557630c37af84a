/*
 * Maps each keypad key to the shell's global pressed flag for that key.
 */
#include "shell/keypad_flags.h"

#include "shell/globals.h"

// Returns a reference, so callers can raise or clear the flag directly.
int &keyFlag(KeypadKey key)
{
    switch (key) {
    case KeypadKey::BrightnessUp: return Key_BRUP_Pressed;
    case KeypadKey::Auto: return Key_Auto_Pressed;
    case KeypadKey::BrightnessDown: return Key_BRDown_Pressed;
    case KeypadKey::Home: return Key_Home_Pressed;
    case KeypadKey::Return: return Key_Retrun_Pressed;
    case KeypadKey::Up: return Key_UP_Pressed;
    case KeypadKey::Down: return Key_Down_Pressed;
    case KeypadKey::Enter: break;
    }
    // Enter, and any value no case lists, ends up here.
    return Key_Enter_Pressed;
}
