#pragma once
// Touch packets as the controller sends them (the touch double's encoding).

#include "support/touch_double.h"

inline QByteArray touchPacket(int x, int y) { return TouchDouble::packet(x, y); }
