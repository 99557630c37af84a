#pragma once
// The shell's key flags that the keypad link's key codes raise.

#include "input/keypad_parser.h"

// The key flag that a key code raises (Key_Home_Pressed for Home, ...).
int &keyFlag(KeypadKey key);
