#pragma once
// Counts the display's live bus cycles from the controller's side, with the
// exchanges and bytes they cost: the display's life sign, in the high byte
// of word 0 of its key port (3510 as DDU1, 3610 as DDU2), moves on by one
// in every live cycle. A watcher thread looks at both ports every
// millisecond and notes the controller's counters whenever the life sign
// has moved; the figures a cycle are the differences between the first and
// the last such note, divided by the cycles counted between them, so a note
// taken a little late shifts one cycle's share to the next without
// changing the mean.

#include "support/mvb_emulator.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

class DisplayCycleCounter {
public:
    explicit DisplayCycleCounter(const MvbEmulator &emulator) : emulator_(emulator) {}
    ~DisplayCycleCounter() { stop(); }
    DisplayCycleCounter(const DisplayCycleCounter &) = delete;
    DisplayCycleCounter &operator=(const DisplayCycleCounter &) = delete;

    void start() { thread_ = std::thread([this] { run(); }); }
    void stop()
    {
        stopping_.store(true);
        if (thread_.joinable())
            thread_.join();
    }

    // One line with the figures a cycle, or a line saying that too few
    // cycles were seen.
    void report(std::FILE *out) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cycles_ < 1) {
            std::fprintf(out, "ddu_mvb_emulator: display cycles: too few seen (%ld life-sign moves)\n", moves_);
            return;
        }
        const double n = double(cycles_);
        const quint64 bytes = (last_.bytesIn + last_.bytesOut) - (first_.bytesIn + first_.bytesOut);
        const double seconds = std::chrono::duration<double>(lastAt_ - firstAt_).count();
        std::fprintf(out,
                     "ddu_mvb_emulator: display cycles (%s): %ld counted over %.1f s, a cycle %.1f exchanges, "
                     "%.0f bytes, %.2f ms of wire, %.2f ms elapsed\n",
                     role_, cycles_, seconds, double(last_.exchanges - first_.exchanges) / n, double(bytes) / n,
                     MvbEmulator::wireTimeUs(bytes) / n / 1000, seconds * 1000 / n);
    }

private:
    // The first cycles configure the ports: they are not counted.
    static constexpr int kSkippedMoves = 5;

    void run()
    {
        int previous[2] = {-1, -1};
        while (!stopping_.load()) {
            for (int k = 0; k < 2; ++k) {
                const QVector<quint16> words = emulator_.sourceWords(kKeyPorts[k]);
                if (words.isEmpty())
                    continue;
                const int lifeSign = words[0] >> 8;
                if (previous[k] >= 0 && lifeSign != previous[k])
                    note(k, (lifeSign - previous[k]) & 0xFF);
                previous[k] = lifeSign;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void note(int port, int moved)
    {
        const MvbEmulator::Counters now = emulator_.counters();
        std::lock_guard<std::mutex> lock(mutex_);
        role_ = port == 0 ? "DDU1" : "DDU2";
        ++moves_;
        if (moves_ < kSkippedMoves)
            return;
        if (moves_ == kSkippedMoves) {
            first_ = now;
            firstAt_ = std::chrono::steady_clock::now();
            return;
        }
        cycles_ += moved;
        last_ = now;
        lastAt_ = std::chrono::steady_clock::now();
    }

    static constexpr quint16 kKeyPorts[2] = {3510, 3610};
    const MvbEmulator &emulator_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    const char *role_ = "no role";
    long moves_ = 0;
    long cycles_ = 0;
    MvbEmulator::Counters first_, last_;
    std::chrono::steady_clock::time_point firstAt_, lastAt_;
};
