// The program's stop as its long work sees it (see stop_request.h).

#include "platform/stop_request.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The stop's deadline on the monotonic clock, in its ticks; 0: no stop.
std::atomic<Clock::rep> deadline{0};

Clock::rep nowTicks() { return Clock::now().time_since_epoch().count(); }

} // namespace

void requestStop(int budgetMs)
{
    const auto budget = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(qMax(0, budgetMs)));
    Clock::rep none = 0;
    deadline.compare_exchange_strong(none, qMax<Clock::rep>(nowTicks() + budget.count(), 1));
}

bool stopRequested() { return deadline.load() != 0; }

qint64 stopTimeLeftMs()
{
    const Clock::rep at = deadline.load();
    if (at == 0)
        return -1;
    const Clock::duration left(qMax<Clock::rep>(0, at - nowTicks()));
    return std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
}

void withdrawStop() { deadline.store(0); }

} // namespace platform
