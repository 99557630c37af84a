/*
 * Builds one six-byte touch packet; each coordinate keeps only its low 16 bits.
 */
#include "support/touch_double.h"

QByteArray TouchDouble::packet(int x, int y)
{
    QByteArray p;
    p.append(char(0xA1));
    // Example: x = 1000 is sent as 0x03 then 0xE8.
    p.append(char((x >> 8) & 0xFF));
    p.append(char(x & 0xFF));
    p.append(char((y >> 8) & 0xFF));
    p.append(char(y & 0xFF));
    p.append(char(0x41));
    return p;
}
