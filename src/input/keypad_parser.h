#pragma once
// The bezel keypad's frames and the receive ring they are collected in,
// without a port: the link (keypad_link.h) feeds the ring from its serial
// port and the refresh tick parses it.
//
// A frame is "$" "," <code> "," and anything up to the next "$" (the
// controller sends "#"). A "$" restarts a frame wherever it appears; the
// code runs from the first "," after it to the next ","; bytes between the
// "$" and that first "," are ignored. Only the first two characters of a
// code count: "01" to "08" are the eight keys, "1A", "2A", "1B" and "2B"
// the controller's answer to the cab request.

#include <functional>

// The eight bezel keys by their codes "01" to "08".
enum class KeypadKey {
    BrightnessUp = 1,
    Auto = 2,
    BrightnessDown = 3,
    Home = 4,
    Return = 5,
    Up = 6,
    Down = 7,
    Enter = 8,
};

// What one code means in the link's current state.
struct KeypadCode {
    enum Kind { Ignored, Key, Cab };
    Kind kind = Ignored;
    KeypadKey key = KeypadKey::Home; // kind Key
    int cab = 0;                     // kind Cab: 1 "1A", 2 "2A", 3 "1B", 4 "2B"
};

// Interprets the code of one closed frame (`length` characters at `code`).
// Key codes always count, so the keys work the cab pop-up too; cab answers
// count until the cab is settled (a keypad answer taken or a saved cab read).
KeypadCode interpretKeypadCode(const char *code, int length, bool cabSettled);

// The 1000-byte receive ring and the frame parser that works through it.
//
// The ring never overwrites unparsed bytes: what does not fit is dropped,
// and the parser then abandons the frame it was collecting at the point of
// the loss and waits for the next "$", so that bytes on both sides of a gap
// are never joined into one code.
class KeypadFrameParser {
public:
    static constexpr int kRingSize = 1000;
    // The code buffer; a longer code wraps to its start, so it never overruns.
    static constexpr int kCodeSize = 500;

    // Parser states.
    enum Step {
        FrameStart = 0, // a "$" was seen; waiting for the ","
        InCode = 1,     // collecting the code
        CodeTaken = 2,  // the code was taken; waiting for the next "$"
        NotStarted = 11 // start state: nothing is collected before the first "$"
    };

    // Called for every closed frame with its code (NUL-terminated).
    using CodeHandler = std::function<void(const char *code, int length)>;

    // Stores `size` bytes at the write position. Returns how many were
    // stored; the rest did not fit and is dropped.
    int append(const char *data, int size);
    // Bytes were lost after those stored so far (the device went away and
    // came back): the frame in progress there is abandoned, as at a loss
    // of a full ring.
    void markLoss();

    // Works through every byte stored so far, in arrival order, calling
    // `onCode` for each frame that closes. A frame cut between two calls is
    // completed by the later one. Returns the number of frames closed.
    int parse(const CodeHandler &onCode);

    // Bytes stored and not yet parsed, and the room left for more (the ring
    // keeps one position free to tell full from empty: 999 bytes at most).
    int pending() const;
    int room() const;
    // Bytes dropped since construction because the ring was full.
    long long dropped() const { return dropped_; }

    int writePosition() const { return RX_COM4_HR_Count; }
    int readPosition() const { return RX_COM4_TL_Count; }
    int step() const { return Serial_Step; }
    // The code of the frame being collected or last closed.
    const char *code() const { return temp_serial; }
    int codeLength() const { return code_length; }

    // Tests only: puts both ring positions at `position` (0 to 999), so that
    // the wrap can be reached without a thousand bytes of traffic.
    void setPositionsForTest(int position);

private:
    void resynchronise();

    char RX_COM4_Data[kRingSize] = {};
    int RX_COM4_HR_Count = 0; // where the next received byte goes
    int RX_COM4_TL_Count = 0; // the next byte to parse
    int Serial_Step = NotStarted;
    char temp_serial[kCodeSize] = {};
    int code_length = 0;
    // Bytes were lost at position gapAt_: the frame in progress there is
    // abandoned when the parser reaches it.
    bool gap_ = false;
    int gapAt_ = 0;
    long long dropped_ = 0;
};
