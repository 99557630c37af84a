#pragma once
// The bus thread's data buffer per port number.
//
// Each logical port has one buffer of 16 words, all 0 at start. A port's
// read and its write use the same buffer, and the buffer keeps its words
// from one cycle to the next: a stale read or a read that the controller
// answers with error bits leaves the previous words in place, so the
// decoders can decide per member whether to keep a last value.

#include "bus/port_source.h"

#include <array>
#include <unordered_map>

class PortBank {
public:
    using Words = std::array<quint16, kMaxPortWords>;

    // Result of one sink read: the port's buffer after the read and the
    // freshness the port layer reported with it.
    struct Read {
        const Words *words = nullptr;
        quint16 freshness = kNeverReceived;

        bool fresh() const { return isFresh(freshness); }
        quint16 w(int index) const { return (*words)[index]; }
        // Bit `bit` of word `index`, as 0 or 1.
        int bit(int index, int bit) const { return ((*words)[index] >> bit) & 1; }
    };

    // Reads sink port `port` through `source` into its buffer.
    Read read(PortSource &source, quint16 port, quint16 fCode)
    {
        Words &buffer = bufferOf(port);
        ++reads_;
        const quint16 freshness = source.readSink(port, fCode, buffer.data());
        return Read{&buffer, freshness};
    }

    // Writes the first 1 << fCode words of the port's buffer.
    void write(PortSource &source, quint16 port, quint16 fCode)
    {
        ++writes_;
        source.writeSource(port, fCode, bufferOf(port).data());
    }

    // The buffer of `port`, created all 0 on first use.
    Words &bufferOf(quint16 port) { return buffers_[port]; }
    const Words *find(quint16 port) const
    {
        auto it = buffers_.find(port);
        return it == buffers_.end() ? nullptr : &it->second;
    }

    // Traffic counters, for the benchmark and the tests.
    int reads() const { return reads_; }
    int writes() const { return writes_; }
    void resetCounters() { reads_ = writes_ = 0; }

private:
    // Node-based, so a buffer never moves once made: a Read stays valid
    // while later ports are added.
    std::unordered_map<quint16, Words> buffers_;
    int reads_ = 0;
    int writes_ = 0;
};
