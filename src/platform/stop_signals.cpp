#include "platform/stop_signals.h"
#include "platform/log_areas.h"

#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};
// Set once the program is up; read by the handler (lock-free, so safe there).
std::atomic<bool> orderly{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads it");
// Set by the handler once a signal has come for an orderly stop.
std::atomic<bool> stopArrived{false};

// Says, from the handler, that a stop signal ends the start-up at once: a
// fixed line written whole or not at all (no lock, no allocation; an output
// that takes nothing now is not waited for), as the log writes the run's
// lines.
void sayStoppedAtOnce(int signo)
{
    char line[96];
    size_t length = 0;
    const auto add = [&](const char *text) {
        for (; *text != '\0'; ++text)
            line[length++] = *text;
    };
    add("ddu.run: Signal ");
    char digits[3];
    int count = 0;
    do {
        digits[count++] = char('0' + signo % 10);
        signo /= 10;
    } while (signo > 0 && count < 3);
    while (count > 0)
        line[length++] = digits[--count];
    add(" received while starting: stopped at once\n");
    pollfd output{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&output, 1, 0) == 1 && (output.revents & POLLOUT) != 0)
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line, length);
}

void onSignal(int signo)
{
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
        return;
    }
    stopArrived.store(true);
    const int saved = errno;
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

StopSignals::StopSignals(std::function<void(int)> onStop, QObject *parent)
    : QObject(parent), onStop_(std::move(onStop))
{
    if (pipeFds[0] >= 0) {
        qCWarning(logarea::run, "Stop signals are handled already");
        return;
    }
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(logarea::run).noquote() << "Cannot make the stop signal pipe:" << std::strerror(errno);
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readPending(); });
    installed_ = true;
    for (int signo : kSignals)
        installed_ = setHandler(signo, onSignal) && installed_;
}

void StopSignals::orderlyFromNow() { orderly.store(true); }

bool StopSignals::arrived() { return stopArrived.load(); }

StopSignals::~StopSignals()
{
    if (!notifier_)
        return;
    for (int signo : kSignals)
        setHandler(signo, SIG_DFL);
    delete notifier_;
    closePipe();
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
    if (onStop_)
        onStop_(last);
}

} // namespace platform
