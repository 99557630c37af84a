#include "mvb/parity_marks.h"

namespace {

constexpr UNSIGNED8 kMark = 0xFF;
constexpr UNSIGNED8 kErrorFollows = 0x00;

} // namespace

ParityMarkDecoder::Decoded ParityMarkDecoder::decode(UNSIGNED8 *data, size_t size)
{
    // Every line byte takes at least one byte of the input, and is written
    // only once that is read: decoding in place never overwrites input
    // still to be read.
    Decoded out;
    for (size_t read = 0; read < size; ++read) {
        const UNSIGNED8 c = data[read];
        switch (state_) {
        case State::Byte:
            if (c == kMark) {
                state_ = State::Escape;
                continue;
            }
            data[out.bytes++] = c;
            break;
        case State::Escape:
            if (c == kErrorFollows) {
                state_ = State::Marked;
                continue;
            }
            state_ = State::Byte;
            data[out.bytes++] = c;
            if (c != kMark)
                ++out.bad;
            break;
        case State::Marked:
            state_ = State::Byte;
            data[out.bytes++] = c;
            ++out.bad;
            break;
        }
    }
    return out;
}
