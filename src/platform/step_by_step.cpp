#include "platform/step_by_step.h"
#include "platform/stop_signals.h"

#include <QTimer>

#include <memory>

namespace platform {
namespace {

struct Steps {
    std::vector<std::function<void()>> left;
    size_t next = 0;
};

// A call posted to the loop: the loop polls its descriptors (the stop
// signals' pipe among them) before it runs the next one posted meanwhile.
void runNext(QObject *context, const std::shared_ptr<Steps> &steps)
{
    QTimer::singleShot(0, context, [context, steps] {
        if (StopSignals::arrived())
            return;
        steps->left[steps->next++]();
        if (steps->next < steps->left.size())
            runNext(context, steps);
    });
}

} // namespace

void runStepByStep(QObject *context, std::vector<std::function<void()>> steps)
{
    if (steps.empty())
        return;
    runNext(context, std::make_shared<Steps>(Steps{std::move(steps), 0}));
}

} // namespace platform
