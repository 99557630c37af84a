#include "platform/stop_signals.h"
#include "platform/log_areas.h"

#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};
// Written before the handlers are installed, read by them.
timespec startedAt{};
// Set once the program is up; read by the handler (lock-free, so safe there).
std::atomic<bool> orderly{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads it");
// Set by the handler once a signal has come for an orderly stop.
std::atomic<bool> stopArrived{false};
// Set once the program stops (a signal's stop, or its event loop ended):
// a signal from then on is only noted.
std::atomic<bool> stopping{false};
// Stop signals that came while stopping, with kEndSaid once the end has
// said their count: each is said either by the handler or in that count.
constexpr unsigned kEndSaid = 1u << 31;
std::atomic<unsigned> furtherSignals{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the signal handler counts in it");
// The first further signal's line follows the stop's own: until that is
// said (or none comes, the Exit button's stop), the handler only counts.
std::atomic<bool> stopSaid{false};
std::atomic<int> firstFurtherSigno{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler keeps it");
// Whoever takes it says the first further signal's line: once only.
std::atomic<bool> firstFurtherSaid{false};
// Whether every handler stands (installHandlers()).
bool handlersSet = false;
// Whether a StopSignals object serves the pipe.
bool served = false;
// Whether the count of the signals noted while stopping is said at the exit.
bool endCountRegistered = false;

// A line built in place by the handler: no allocation, no lock.
class HandlerLine {
public:
    void add(const char *text)
    {
        for (; *text != '\0' && length_ < sizeof line_; ++text)
            line_[length_++] = *text;
    }
    // `value` in decimal, at least `minDigits` digits.
    void addNumber(unsigned long long value, int minDigits = 1)
    {
        char digits[20];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while ((value > 0 || count < minDigits) && count < int(sizeof digits));
        while (count > 0 && length_ < sizeof line_)
            line_[length_++] = digits[--count];
    }
    // Written whole or not at all, as the log writes the run's lines; an
    // output that takes nothing now is not waited for.
    void writeTo(int fd) const
    {
        pollfd output{fd, POLLOUT, 0};
        if (::poll(&output, 1, 0) == 1 && (output.revents & POLLOUT) != 0)
            [[maybe_unused]] const ssize_t n = ::write(fd, line_, length_);
    }

private:
    char line_[128];
    size_t length_ = 0;
};

// Milliseconds since installHandlers(), on a clock that only moves forward.
unsigned long long msSinceTheStart()
{
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0;
    const long long ms = (now.tv_sec - startedAt.tv_sec) * 1000LL + (now.tv_nsec - startedAt.tv_nsec) / 1000000;
    return ms > 0 ? static_cast<unsigned long long>(ms) : 0;
}

// Says, from the handler, that a stop signal ends the start-up at once and
// when in the start it came.
void sayStoppedAtOnce(int signo)
{
    const unsigned long long ms = msSinceTheStart();
    HandlerLine line;
    line.add("ddu.run: Signal ");
    line.addNumber(static_cast<unsigned>(signo));
    line.add(" received while starting, ");
    line.addNumber(ms / 1000);
    line.add(".");
    line.addNumber(ms % 1000, 3);
    line.add(" s after the start: stopped at once\n");
    line.writeTo(STDERR_FILENO);
}

// Says, from the handler, that a stop signal came while the program stops:
// it changes nothing, the stop runs to its own end and exit status.
void sayNotedWhileStopping(int signo)
{
    HandlerLine line;
    line.add("ddu.run: Signal ");
    line.addNumber(static_cast<unsigned>(signo));
    line.add(" received while stopping: noted, the stop goes on\n");
    line.writeTo(STDERR_FILENO);
}

// Outside the handler, once the stop's own line is said or none comes: the
// first further signal, if one came meanwhile, is said now.
void sayFirstFurtherIfDue()
{
    stopSaid.store(true);
    if ((furtherSignals.load() & ~kEndSaid) != 0 && !firstFurtherSaid.exchange(true))
        sayNotedWhileStopping(firstFurtherSigno.load());
}

// Says, from the handler, a signal that came after the exit's count: at a
// falling pace (the 1st, 2nd, 4th, 8th ... since the stop), each line with
// the count so far, so a storm in the exit's last moments writes a few
// lines, not one a signal.
void sayNotedAfterTheCount(int signo, unsigned sinceTheStop)
{
    if ((sinceTheStop & (sinceTheStop - 1)) != 0)
        return;
    HandlerLine line;
    line.add("ddu.run: Signal ");
    line.addNumber(static_cast<unsigned>(signo));
    line.add(" received while stopping: noted, ");
    line.addNumber(sinceTheStop);
    line.add(" since the stop\n");
    line.writeTo(STDERR_FILENO);
}
} // namespace

// At the process's end: how many stop signals came while stopping that
// the handler counted without a line of their own. Once only.
void StopSignals::sayCountAtTheExit()
{
    sayFirstFurtherIfDue();
    const unsigned before = furtherSignals.fetch_or(kEndSaid);
    if ((before & kEndSaid) != 0)
        return;
    const unsigned counted = before & ~kEndSaid;
    if (counted <= 1)
        return; // none, or only the one the handler said
    HandlerLine line;
    line.add("ddu.run: ");
    line.addNumber(counted - 1);
    line.add(counted == 2 ? " more stop signal" : " more stop signals");
    line.add(" received while stopping: noted\n");
    line.writeTo(STDERR_FILENO);
}

namespace {

void onSignal(int signo)
{
    const int saved = errno;
    if (!orderly.load()) {
        sayStoppedAtOnce(signo);
        // Still starting: the default action, at once (the signal is held
        // while this handler runs and acts as it returns).
        struct sigaction byDefault;
        std::memset(&byDefault, 0, sizeof byDefault);
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        ::sigaction(signo, &byDefault, nullptr);
        ::raise(signo);
        errno = saved;
        return;
    }
    stopArrived.store(true);
    if (stopping.exchange(true)) {
        // The first further signal is said once the stop's own line is
        // (at once when it is already); the rest are counted and said with
        // the end, unless it has been said already.
        int none = 0;
        firstFurtherSigno.compare_exchange_strong(none, signo);
        const unsigned before = furtherSignals.fetch_add(1);
        if ((before & kEndSaid) != 0)
            sayNotedAfterTheCount(signo, (before & ~kEndSaid) + 1);
        else if (stopSaid.load() && !firstFurtherSaid.exchange(true))
            sayNotedWhileStopping(signo);
        errno = saved;
        return;
    }
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe already holds a stop request: dropping this one is fine.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

bool setHandler(int signo, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signo, &action, nullptr) == 0)
        return true;
    qCWarning(logarea::run).noquote() << "Cannot handle signal" << signo << std::strerror(errno);
    return false;
}

void closePipe()
{
    for (int &fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

bool StopSignals::installHandlers()
{
    if (pipeFds[0] >= 0)
        return handlersSet;
    if (::clock_gettime(CLOCK_MONOTONIC, &startedAt) != 0)
        qCWarning(logarea::run).noquote() << "Cannot read the clock of the start:" << std::strerror(errno);
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(logarea::run).noquote() << "Cannot make the stop signal pipe:" << std::strerror(errno);
        pipeFds[0] = pipeFds[1] = -1;
        return false;
    }
    handlersSet = true;
    for (int signo : kSignals)
        handlersSet = setHandler(signo, onSignal) && handlersSet;
    // Runs before the log's own counts at the exit: registered after them,
    // and exit functions run the last registered first.
    if (!endCountRegistered) {
        endCountRegistered = std::atexit(StopSignals::sayCountAtTheExit) == 0;
        if (!endCountRegistered)
            qCWarning(logarea::run, "Cannot have the stop signals that come while stopping counted at the exit");
    }
    return handlersSet;
}

StopSignals::StopSignals(std::function<void(int)> onStop, QObject *parent)
    : QObject(parent), onStop_(std::move(onStop))
{
    if (served) {
        qCWarning(logarea::run, "Stop signals are handled already");
        return;
    }
    installed_ = installHandlers();
    if (pipeFds[0] < 0)
        return;
    served = true;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readPending(); });
}

void StopSignals::orderlyFromNow() { orderly.store(true); }

void StopSignals::stoppingFromNow()
{
    stopping.store(true);
    // A signal that came after the event loop last looked at the pipe (as
    // the Exit button's click was served) reached no stop: it came first of
    // those while stopping. Only the first signal writes to the pipe, and
    // no line has been said for any while stopping yet.
    unsigned char byte = 0;
    if (pipeFds[0] >= 0 && ::read(pipeFds[0], &byte, 1) == 1 && byte != 0) {
        firstFurtherSigno.store(byte);
        furtherSignals.fetch_add(1);
    }
    // No stop line comes after the event loop: a further signal is said
    // from here on.
    sayFirstFurtherIfDue();
}

bool StopSignals::arrived() { return stopArrived.load(); }

StopSignals::~StopSignals()
{
    if (!notifier_)
        return;
    delete notifier_;
    served = false;
    // Once stopping, the handlers stay to the process's end, only noting a
    // signal (a default action would end the process by it, its exit
    // status and its last lines lost), and so does their pipe.
    if (stopping.load())
        return;
    for (int signo : kSignals)
        setHandler(signo, SIG_DFL);
    closePipe();
    handlersSet = false;
}

void StopSignals::readPending()
{
    unsigned char byte = 0;
    int last = 0;
    ssize_t n;
    while ((n = ::read(pipeFds[0], &byte, 1)) == 1)
        last = byte;
    if (last == 0)
        return;
    qCInfo(logarea::run).noquote() << "Signal" << last << "received: stopping";
    sayFirstFurtherIfDue();
    if (onStop_)
        onStop_(last);
}

} // namespace platform
