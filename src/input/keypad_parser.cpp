/*
 * Holds the keypad's receive ring, the frame parser that drains it and the interpreter for each
 * closed code. append writes at the head and drops whatever does not fit, marking a gap. parse
 * moves the tail forward byte by byte and resynchronises on reaching a gap, so a code never spans
 * lost bytes. interpretKeypadCode turns a code's first two characters into a key or a cab.
 */
#include "input/keypad_parser.h"

KeypadCode interpretKeypadCode(const char *code, int length, bool cabSettled)
{
    KeypadCode result;
    if (!code || length < 2)
        return result;
    const char first = code[0];
    const char second = code[1];
    if (!cabSettled && (first == '1' || first == '2') && (second == 'A' || second == 'B')) {
        result.kind = KeypadCode::Cab;
        // 1A 1, 2A 2, 1B 3, 2B 4.
        result.cab = (first - '0') + (second == 'B' ? 2 : 0);
        return result;
    }
    if (first == '0' && second >= '1' && second <= '8') {
        result.kind = KeypadCode::Key;
        result.key = static_cast<KeypadKey>(second - '0');
    }
    return result;
}

int KeypadFrameParser::pending() const
{
    // Adding kRingSize keeps the difference non-negative: with head 5 and tail 990, (5 - 990 +
    // 1000) % 1000 gives 15.
    return (RX_COM4_HR_Count - RX_COM4_TL_Count + kRingSize) % kRingSize;
}

int KeypadFrameParser::room() const { return kRingSize - 1 - pending(); }

int KeypadFrameParser::append(const char *data, int size)
{
    if (!data || size <= 0)
        return 0;
    const int stored = size < room() ? size : room();
    for (int i = 0; i < stored; ++i) {
        RX_COM4_Data[RX_COM4_HR_Count] = data[i];
        RX_COM4_HR_Count = RX_COM4_HR_Count == kRingSize - 1 ? 0 : RX_COM4_HR_Count + 1;
    }
    if (stored < size) {
        dropped_ += size - stored;
        markLoss();
    }
    return stored;
}

void KeypadFrameParser::markLoss()
{
    gap_ = true;
    gapAt_ = RX_COM4_HR_Count;
}

void KeypadFrameParser::resynchronise()
{
    // CodeTaken ignores everything until the next "$", dropping the frame that the gap cut.
    Serial_Step = CodeTaken;
    code_length = 0;
    gap_ = false;
}

int KeypadFrameParser::parse(const CodeHandler &onCode)
{
    int frames = 0;
    while (RX_COM4_TL_Count != RX_COM4_HR_Count) {
        // Checked before the byte at the gap is read, so a frame begun before the loss never takes
        // bytes after it.
        if (gap_ && RX_COM4_TL_Count == gapAt_)
            resynchronise();
        const char byte = RX_COM4_Data[RX_COM4_TL_Count];
        if (byte == '$') {
            // A "$" restarts a frame in every state, also inside a code.
            Serial_Step = FrameStart;
            code_length = 0;
        } else if (Serial_Step == FrameStart) {
            if (byte == ',') {
                Serial_Step = InCode;
                code_length = 0;
            }
        } else if (Serial_Step == InCode) {
            if (byte == ',') {
                Serial_Step = CodeTaken;
                temp_serial[code_length] = '\0';
                ++frames;
                if (onCode)
                    onCode(temp_serial, code_length);
                code_length = 0;
            } else {
                temp_serial[code_length] = byte;
                ++code_length;
                // After 499 characters the code restarts at 0, which leaves room for the NUL
                // written at index code_length.
                if (code_length > kCodeSize - 1)
                    code_length = 0;
            }
        }
        RX_COM4_TL_Count = RX_COM4_TL_Count == kRingSize - 1 ? 0 : RX_COM4_TL_Count + 1;
    }
    // Handles a gap at the head when the loop stops exactly there, so the next bytes start
    // resynchronised.
    if (gap_ && RX_COM4_TL_Count == gapAt_)
        resynchronise();
    return frames;
}

void KeypadFrameParser::setPositionsForTest(int position)
{
    if (position < 0 || position >= kRingSize)
        return;
    RX_COM4_HR_Count = position;
    RX_COM4_TL_Count = position;
}
