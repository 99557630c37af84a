#include "support/pseudo_terminal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

QString systemError(const char *what)
{
    return QString::fromLatin1("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool PseudoTerminal::open(QString *error)
{
    auto fail = [&](const char *what) {
        if (error)
            *error = systemError(what);
        close();
        return false;
    };
    if (isOpen())
        return true;
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return fail("posix_openpt");
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0)
        return fail("pseudo-terminal set-up");
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0)
        return fail("open pseudo-terminal");
    ::cfmakeraw(&tio);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0 || ::tcgetattr(slave_, &firstSettings_) != 0)
        return fail("tcsetattr");
    devicePath_ = QByteArray(name);
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("fcntl");
    // The folder's unique name also makes the link's name unique, which
    // serial-port lock files are named after.
    linkDir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ddu-pty-XXXXXX"));
    if (!linkDir_->isValid()) {
        errno = EIO;
        return fail("temporary folder for the terminal's link");
    }
    const QString link = linkDir_->filePath(QFileInfo(linkDir_->path()).fileName());
    if (::symlink(name, QFile::encodeName(link).constData()) != 0)
        return fail("symlink");
    slavePath_ = link;
    return true;
}

void PseudoTerminal::close()
{
    // The name goes first, so nothing can open the number once it is freed.
    if (!slavePath_.isEmpty() && ::unlink(QFile::encodeName(slavePath_).constData()) != 0 && errno != ENOENT)
        qWarning("pseudo-terminal: cannot remove %s: %s", qPrintable(slavePath_), std::strerror(errno));
    linkDir_.reset();
    for (int *fd : {&slave_, &master_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    slavePath_.clear();
    devicePath_.clear();
}

PseudoTerminal::Holders PseudoTerminal::holders()
{
    if (slave_ < 0)
        return Holders::Unknown;
    // Its own end goes (the number now names /dev/null), so the master
    // end's hang-up tells whether any other is open; then it comes back.
    const int placeholder = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (placeholder < 0)
        return Holders::Unknown;
    const bool let = ::dup2(placeholder, slave_) == slave_;
    ::close(placeholder);
    if (!let)
        return Holders::Unknown;
    pollfd master{master_, POLLIN, 0};
    const int seen = ::poll(&master, 1, 0);
    const int own = ::open(devicePath_.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool back = own >= 0 && ::dup2(own, slave_) == slave_;
    if (own >= 0)
        ::close(own);
    if (seen < 0 || !back)
        return Holders::Unknown;
    return (master.revents & POLLHUP) ? Holders::NoneButThisDouble : Holders::Others;
}

bool PseudoTerminal::hasFirstSettings() const
{
    termios now{};
    if (slave_ < 0 || ::tcgetattr(slave_, &now) != 0)
        return false;
    return now.c_iflag == firstSettings_.c_iflag && now.c_oflag == firstSettings_.c_oflag
        && now.c_cflag == firstSettings_.c_cflag && now.c_lflag == firstSettings_.c_lflag
        && ::cfgetispeed(&now) == ::cfgetispeed(&firstSettings_)
        && ::cfgetospeed(&now) == ::cfgetospeed(&firstSettings_)
        && std::memcmp(now.c_cc, firstSettings_.c_cc, sizeof now.c_cc) == 0;
}

bool PseudoTerminal::restoreFirstSettings()
{
    return slave_ >= 0 && ::tcsetattr(slave_, TCSANOW, &firstSettings_) == 0 && ::tcflush(slave_, TCIOFLUSH) == 0;
}

int PseudoTerminal::unreadBytes() const
{
    if (slave_ < 0)
        return -1;
    // Bytes written to the master reach the slave's input through a kernel
    // worker; until it has run they are neither readable nor counted, and
    // the count alone reads 0 as if the program had read them. A poll of the
    // slave end lets that worker finish first (it takes nothing).
    pollfd slave{slave_, POLLIN, 0};
    int count = 0;
    if (::poll(&slave, 1, 0) < 0 || ::ioctl(slave_, FIONREAD, &count) != 0)
        return -1;
    return count;
}

bool PseudoTerminal::writeAll(const QByteArray &bytes, int timeoutMs, QString *error)
{
    if (!isOpen())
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
            if (error)
                *error = systemError("write");
            return false;
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            if (error)
                *error = QStringLiteral("write: no room in the terminal");
            return false;
        }
        pollfd fd{master_, POLLOUT, 0};
        if (::poll(&fd, 1, int(qMin<qint64>(left, 50))) < 0 && errno != EINTR) {
            if (error)
                *error = systemError("poll");
            return false;
        }
    }
    return true;
}

