#pragma once
// A fixed ring of N slots with one producer thread and one consumer thread.
//
// The head (next slot to write) belongs to the producer and the tail (next
// slot to read) to the consumer; both are atomics, so an entry is published
// whole before the consumer can see it. One slot always stays empty, so a
// ring of N slots holds N - 1 entries. When it is full the newest entry is
// dropped and counted: an unread entry is never overwritten.

#include <array>
#include <atomic>

template <typename T, int N>
class SpscRing {
    static_assert(N >= 2, "a ring needs at least two slots");

public:
    static constexpr int kSlots = N;
    static constexpr int kCapacity = N - 1;

    // Producer side. Returns false (and counts a drop) when the ring is full.
    bool push(const T &entry)
    {
        const int head = head_.load(std::memory_order_relaxed);
        const int next = (head + 1) % N;
        if (next == tail_.load(std::memory_order_acquire)) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        slots_[head] = entry;
        head_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side. Returns false when there is nothing to read.
    bool pop(T &entry)
    {
        const int tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire))
            return false;
        entry = slots_[tail];
        tail_.store((tail + 1) % N, std::memory_order_release);
        return true;
    }

    bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }
    int size() const
    {
        const int head = head_.load(std::memory_order_acquire);
        const int tail = tail_.load(std::memory_order_acquire);
        return (head - tail + N) % N;
    }
    int head() const { return head_.load(std::memory_order_acquire); }
    int tail() const { return tail_.load(std::memory_order_acquire); }
    // Entries refused because the ring was full, since start.
    int dropped() const { return dropped_.load(std::memory_order_relaxed); }

    // Only while neither side runs (start-up, tests).
    void reset()
    {
        head_.store(0);
        tail_.store(0);
        dropped_.store(0);
        slots_ = {};
    }

private:
    std::array<T, N> slots_{};
    std::atomic<int> head_{0};
    std::atomic<int> tail_{0};
    std::atomic<int> dropped_{0};
};
