#pragma once
// Input of a serial line whose driver marks the bytes it received with a
// parity or framing error (termios INPCK and PARMRK, with IGNPAR and ISTRIP
// clear): such a byte x reaches the reader as 0xFF 0x00 x, a break as
// 0xFF 0x00 0x00, and a good 0xFF as 0xFF 0xFF. The decoder turns what the
// reads return into the bytes that came on the line, telling the bad ones
// apart; a sequence that one read ends in the middle of is completed by the
// next read.

#include "mvb/mvb_types.h"

#include <cstddef>

class ParityMarkDecoder {
public:
    struct Decoded {
        size_t bytes = 0; // bytes that came on the line
        size_t bad = 0;   // of them, those received with an error
    };

    // Decodes `size` bytes as one read returned them, in place: the line's
    // bytes take the first Decoded::bytes places of `data` (a bad one as it
    // was received). 0xFF followed by anything but 0xFF or 0x00 is no
    // sequence the marking makes: the two count as one bad byte.
    Decoded decode(UNSIGNED8 *data, size_t size);
    // Whether the last read ended in the middle of a sequence.
    bool midSequence() const { return state_ != State::Byte; }
    // Forgets a sequence begun (the line's input was flushed).
    void reset() { state_ = State::Byte; }

private:
    enum class State { Byte, Escape, Marked };
    State state_ = State::Byte;
};
