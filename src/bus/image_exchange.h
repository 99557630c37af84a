#pragma once
// Hands whole values from one writer thread to reader threads.
//
// The writer fills its own copy freely, then publish() copies it under a lock
// and bumps a sequence number; a reader's take() copies the newest published
// value under the same lock. Qt's texts are implicitly shared with atomic
// reference counts, so copying a struct of them under a lock is safe and
// cheap. Readers thus always see one complete cycle, never a mix.

#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <vector>

template <typename Image>
class ImageExchange {
public:
    // Writer: makes `image` the newest complete value.
    void publish(const Image &image)
    {
        QMutexLocker lock(&mutex_);
        published_ = image;
        ++sequence_;
    }

    // Reader: copies the newest value into `into` when it is newer than
    // `seenSequence`; returns true when it copied.
    bool takeIfNewer(Image &into, quint64 &seenSequence) const
    {
        QMutexLocker lock(&mutex_);
        if (sequence_ == seenSequence)
            return false;
        into = published_;
        seenSequence = sequence_;
        return true;
    }

    Image snapshot() const
    {
        QMutexLocker lock(&mutex_);
        return published_;
    }

    quint64 sequence() const
    {
        QMutexLocker lock(&mutex_);
        return sequence_;
    }

    // Another thread (the GUI) changes a member the writer owns: the edit is
    // queued and the writer applies it to its own copy with applyEdits()
    // before its next publish, so the writer stays the only one writing.
    void postEdit(std::function<void(Image &)> edit)
    {
        QMutexLocker lock(&mutex_);
        edits_.push_back(std::move(edit));
    }

    void applyEdits(Image &writerCopy)
    {
        std::vector<std::function<void(Image &)>> pending;
        {
            QMutexLocker lock(&mutex_);
            pending.swap(edits_);
        }
        for (auto &edit : pending)
            edit(writerCopy);
    }

private:
    mutable QMutex mutex_;
    Image published_{};
    quint64 sequence_ = 0;
    std::vector<std::function<void(Image &)>> edits_;
};
