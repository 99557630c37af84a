#pragma once
// The GUI side of the loader's row blocks: blocks are queued as they arrive
// and written one per event-loop pass, so the GUI keeps serving its timers
// and keys while a long list goes in; the load's end runs once the last
// block is written.

#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

// Turns a widget's updates off for a scope and on again (repainting it)
// however the scope ends.
class UpdatesOff {
public:
    explicit UpdatesOff(QWidget *w) : widget_(w), wasEnabled_(w->updatesEnabled()) { w->setUpdatesEnabled(false); }
    ~UpdatesOff() { widget_->setUpdatesEnabled(wasEnabled_); }
    UpdatesOff(const UpdatesOff &) = delete;
    UpdatesOff &operator=(const UpdatesOff &) = delete;

private:
    QWidget *widget_;
    bool wasEnabled_;
};

template <typename Block>
class RowBlockQueue {
public:
    using Write = std::function<void(const Block &)>;
    using Finish = std::function<void(int)>;

    // Write and finish run in the thread that makes the queue.
    RowBlockQueue(Write write, Finish finish) : write_(std::move(write)), finish_(std::move(finish))
    {
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { writeNext(); });
    }
    RowBlockQueue(const RowBlockQueue &) = delete;
    RowBlockQueue &operator=(const RowBlockQueue &) = delete;

    void arrived(const Block &block)
    {
        pending_.append(block);
        if (!timer_.isActive())
            timer_.start();
    }

    // The load's end: now when every block is written, else after the last.
    void finished(int value)
    {
        if (pending_.isEmpty())
            finish_(value);
        else
            finishValue_ = value;
    }

    // Forgets the blocks not yet written and a waiting end (the load they
    // belong to failed).
    void clear()
    {
        pending_.clear();
        finishValue_.reset();
        timer_.stop();
    }

private:
    void writeNext()
    {
        if (pending_.isEmpty())
            return;
        write_(pending_.takeFirst());
        if (!pending_.isEmpty()) {
            timer_.start();
        } else if (finishValue_) {
            const int value = *std::exchange(finishValue_, std::nullopt);
            finish_(value);
        }
    }

    Write write_;
    Finish finish_;
    QTimer timer_;
    QVector<Block> pending_;           // arrived, not yet written
    std::optional<int> finishValue_;   // the load's end, once its blocks are written
};
