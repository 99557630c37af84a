#include "support/keypad_double.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QString::fromLatin1("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

KeypadDouble::~KeypadDouble() { stop(); }

bool KeypadDouble::start()
{
    if (master_ >= 0)
        return true;
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        error_ = systemError("posix_openpt");
        return false;
    }
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        error_ = systemError("pseudo-terminal set-up");
        stop();
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    // The double keeps the display's end open itself and makes it raw at
    // once, so nothing is echoed or cooked before the display has opened
    // and configured it, and the terminal outlives a close by the display.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) {
        error_ = systemError("open pseudo-terminal");
        stop();
        return false;
    }
    ::cfmakeraw(&tio);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0) {
        error_ = systemError("tcsetattr");
        stop();
        return false;
    }
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        error_ = systemError("fcntl");
        stop();
        return false;
    }
    return true;
}

void KeypadDouble::stop()
{
    for (int *fd : {&slave_, &master_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

QByteArray KeypadDouble::frame(const QByteArray &code) { return "$," + code + ",#"; }

bool KeypadDouble::send(const QByteArray &bytes, int timeoutMs)
{
    if (master_ < 0)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error_ = systemError("write");
            return false;
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            error_ = QStringLiteral("write: no room in the terminal");
            return false;
        }
        pollfd fd{master_, POLLOUT, 0};
        if (::poll(&fd, 1, int(qMin<qint64>(left, 50))) < 0 && errno != EINTR) {
            error_ = systemError("poll");
            return false;
        }
    }
    return true;
}

void KeypadDouble::poll()
{
    if (master_ < 0)
        return;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            received_.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return; // EAGAIN: nothing more now; EIO: the display's end is closed
    }
}

bool KeypadDouble::waitForReceived(const QByteArray &expected, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        poll();
        if (received_.contains(expected))
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, 10) < 0 && errno != EINTR)
            return false;
    }
}
