#include "platform/hand_over.h"
#include "platform/log_areas.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// Without the eventfd the queue is looked at this often.
constexpr int kPollMs = 10;

} // namespace

HandOver::HandOver(QObject *parent) : QObject(parent)
{
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ >= 0) {
        notifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { run(); });
        return;
    }
    qCWarning(logarea::system).noquote() << "Cannot make the hand-over's wake-up, polling every" << kPollMs
                                         << "ms instead:" << std::strerror(errno);
    poll_ = new QTimer(this);
    connect(poll_, &QTimer::timeout, this, [this] { run(); });
    poll_->start(kPollMs);
}

HandOver::~HandOver()
{
    delete notifier_;
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void HandOver::hand(Call call)
{
    bool first;
    {
        const std::lock_guard<std::mutex> locked(lock_);
        first = queued_.empty();
        queued_.push_back(std::move(call));
    }
    // Calls behind the first are taken with it: run() reads the wake-up
    // before it takes the queue, so a call that finds the queue empty again
    // wakes it anew.
    if (first)
        wake();
}

void HandOver::drop()
{
    std::vector<Call> dropped;
    {
        const std::lock_guard<std::mutex> locked(lock_);
        dropped.swap(queued_);
    }
    // What the calls hold is freed here, outside the lock.
}

void HandOver::wake()
{
    if (wakeFd_ < 0)
        return; // the poll finds the call
    const std::uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) == sizeof one || errno == EAGAIN)
        return; // EAGAIN: the counter is full, so the wake-up is pending anyway
    // Not expected on an open eventfd; said once, as a worker could say it
    // for every call it hands.
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        qCWarning(logarea::system).noquote() << "Cannot wake the hand-over's thread:" << std::strerror(errno);
}

void HandOver::run()
{
    // Read the wake-up before taking the queue: a call handed after the
    // take wakes us again.
    if (wakeFd_ >= 0) {
        std::uint64_t count = 0;
        if (::read(wakeFd_, &count, sizeof count) != sizeof count && errno != EAGAIN) {
            static std::atomic<bool> said{false};
            if (!said.exchange(true))
                qCWarning(logarea::system).noquote() << "Cannot read the hand-over's wake-up:" << std::strerror(errno);
        }
    }
    // A call that runs a nested event loop brings us here again: the calls
    // queued meanwhile would overtake the rest of this batch, so they wait
    // for the next pass.
    if (running_) {
        againAfterBatch_ = true;
        return;
    }
    std::vector<Call> batch;
    {
        const std::lock_guard<std::mutex> locked(lock_);
        batch.swap(queued_);
    }
    running_ = true;
    for (Call &call : batch)
        call();
    running_ = false;
    if (std::exchange(againAfterBatch_, false))
        wake();
}

} // namespace platform
