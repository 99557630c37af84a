#pragma once
// A diagnostic data set as a vehicle control unit sends it: one message of
// 249 bytes spread over eight 16-word stream ports. Port 0 carries message
// bytes 0-31; port k (1-7) carries bytes 31k+1 .. 31k+31 in its bytes 1-31,
// its byte 0 being no part of the message (a marker goes there).
//
// Message bytes: 0 sequence number, 2 device id, 3 n fault blocks, 4 L
// environment words per block, 6 B environment blocks, 9-12 event time (Unix
// seconds, LSB first), 13-14 ticks (LSB first), 15.. the L x B environment
// words (high byte first), then the n fault blocks of 4 bytes: fault number;
// bit 7 came (1) or went (0); disturbance count LSB, MSB.

#include <QVector>
#include <QtGlobal>

#include <vector>

namespace testsupport {

struct DdsStreamMessage {
    static constexpr int kBytes = 249;
    static constexpr int kPorts = 8;
    static constexpr int kPortWords = 16;

    std::vector<int> bytes = std::vector<int>(kBytes, 0);

    DdsStreamMessage &header(int seq, int device, int n, int l, int b)
    {
        bytes[0] = seq;
        bytes[2] = device;
        bytes[3] = n;
        bytes[4] = l;
        bytes[6] = b;
        return *this;
    }
    DdsStreamMessage &time(quint32 t)
    {
        for (int i = 0; i < 4; ++i)
            bytes[9 + i] = (t >> (8 * i)) & 0xFF;
        return *this;
    }
    DdsStreamMessage &ticks(int t)
    {
        bytes[13] = t & 0xFF;
        bytes[14] = (t >> 8) & 0xFF;
        return *this;
    }
    DdsStreamMessage &envWord(int i, int word)
    {
        bytes[15 + 2 * i] = (word >> 8) & 0xFF;
        bytes[16 + 2 * i] = word & 0xFF;
        return *this;
    }
    // Fault block j, placed after the L x B environment words of the header.
    DdsStreamMessage &fault(int j, int number, int stateByte, int disturbance)
    {
        const int at = 15 + 2 * bytes[4] * bytes[6] + 4 * j;
        bytes[at] = number & 0xFF;
        bytes[at + 1] = stateByte & 0xFF;
        bytes[at + 2] = disturbance & 0xFF;
        bytes[at + 3] = (disturbance >> 8) & 0xFF;
        return *this;
    }

    // The 16 words of stream port k (0-7); `marker` fills byte 0 of ports 1-7.
    QVector<quint16> portWords(int k, int marker = 0) const
    {
        QVector<quint16> words(kPortWords, 0);
        for (int w = 0; w < kPortWords; ++w) {
            const auto byteOf = [&](int b) {
                if (k == 0)
                    return bytes[b];
                return b == 0 ? marker : bytes[31 * k + b];
            };
            words[w] = quint16(byteOf(2 * w) << 8 | byteOf(2 * w + 1));
        }
        return words;
    }
};

} // namespace testsupport
