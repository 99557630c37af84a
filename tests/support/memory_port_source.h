/*
 * Stands in for the bus port source in decoder tests: a test sets a sink port's words and
 * freshness, the decoder reads them through readSink and freshness, and what it writes through
 * writeSource is kept for the test to read back.
 */
#pragma once
// An in-memory PortSource for decoder tests: set a sink port's words and
// freshness, read back what was written to source ports.

#include "bus/port_source.h"

#include <QMap>
#include <QVector>

#include <algorithm>
#include <array>

class MemoryPortSource : public PortSource {
public:
    using Words = std::array<quint16, kMaxPortWords>;

    // Publishes words for a sink port, fresh by default.
    void set(quint16 logAddr, std::initializer_list<quint16> words, quint16 freshness = 0)
    {
        Words w{};
        // Words past kMaxPortWords are dropped and unset words stay zero, so two words give {a, b,
        // 0, ...}.
        std::copy_n(words.begin(), std::min<size_t>(words.size(), w.size()), w.begin());
        sinks_[logAddr] = {w, freshness};
    }
    void setWord(quint16 logAddr, int index, quint16 value)
    {
        // A missing sink is created here with zero words and kNeverReceived freshness, so it still
        // reads as never received until its freshness is set.
        sinks_[logAddr].words[index] = value;
    }
    void setFreshness(quint16 logAddr, quint16 freshness) { sinks_[logAddr].freshness = freshness; }
    void stale(quint16 logAddr) { setFreshness(logAddr, kNeverReceived); }
    void clear() { sinks_.clear(); writes_.clear(); }

    quint16 readSink(quint16 logAddr, quint16 /*fCode*/, quint16 *words) override
    {
        // Every call counts, including those for unknown ports.
        ++reads_;
        auto it = sinks_.find(logAddr);
        // An unknown port leaves the caller's buffer untouched.
        if (it == sinks_.end())
            return kNeverReceived;
        std::copy(it->words.begin(), it->words.end(), words);
        return it->freshness;
    }
    void writeSource(quint16 logAddr, quint16 fCode, const quint16 *words) override
    {
        // Only the latest words per address are kept here, while writeOrder_ records every write,
        // repeats included.
        writes_[logAddr] = QVector<quint16>(words, words + portWords(fCode));
        writeOrder_.append(logAddr);
    }
    quint16 freshness(quint16 logAddr, quint16) override
    {
        auto it = sinks_.find(logAddr);
        return it == sinks_.end() ? kNeverReceived : it->freshness;
    }

    bool wasWritten(quint16 logAddr) const { return writes_.contains(logAddr); }
    QVector<quint16> written(quint16 logAddr) const { return writes_.value(logAddr); }
    QVector<quint16> writeOrder() const { return writeOrder_; }
    int reads() const { return reads_; }

private:
    struct Sink {
        Words words{};
        quint16 freshness = kNeverReceived;
    };
    QMap<quint16, Sink> sinks_;
    QMap<quint16, QVector<quint16>> writes_;
    QVector<quint16> writeOrder_;
    int reads_ = 0;
};
