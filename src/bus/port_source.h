#pragma once
// The bus thread's view of the process-data ports: read a sink port's words
// and freshness, write a source port's words. The live implementation goes
// through the MVB controller driver; tests use an in-memory source, so every
// decoder can be a plain function over this interface.

#include <QtGlobal>

// A port buffer holds up to 16 words (F-code 4).
constexpr int kMaxPortWords = 16;
// Freshness counts 1 ms supervision ticks since the port last received data;
// above 10000 (10 s) the port is stale. 65535 means never received.
constexpr quint16 kStaleFreshness = 10000;
constexpr quint16 kNeverReceived = 65535;

inline bool isFresh(quint16 freshness) { return freshness <= kStaleFreshness; }
inline bool isStale(quint16 freshness) { return freshness > kStaleFreshness; }
// Number of words of a port with F-code 1 to 4.
inline int portWords(int fCode) { return (fCode >= 0 && fCode <= 4) ? (1 << fCode) : 0; }

class PortSource {
public:
    virtual ~PortSource() = default;
    // Reads sink port `logAddr` (configured with `fCode` on first use) into
    // `words` (kMaxPortWords long). Returns the port's freshness; a port that
    // cannot be read reports a stale freshness and leaves `words` untouched.
    virtual quint16 readSink(quint16 logAddr, quint16 fCode, quint16 *words) = 0;
    // Writes the 1 << fCode words of source port `logAddr`.
    virtual void writeSource(quint16 logAddr, quint16 fCode, const quint16 *words) = 0;
    // Reads only the freshness of port `logAddr`.
    virtual quint16 freshness(quint16 logAddr, quint16 fCode) = 0;
    // The cab role changed: every port written so far stops being sent and
    // is read as a sink again (the other display may send it now).
    virtual void releaseSources() {}
};
