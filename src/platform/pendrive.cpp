// The USB memory stick and the SD card (see pendrive.h).

#include "platform/pendrive.h"

#include "platform/command_runner.h"
#include "platform/durable_file.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/small_file.h"
#include "platform/stop_request.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::pendrive {
namespace {

// Set while a Mount holds the stick (any thread).
std::atomic<bool> stickHeld{false};

} // namespace

bool stickInUse() { return stickHeld.load(); }

bool Check_pendrive() { return QFileInfo::exists(pendriveDevice()); }

bool Check_sdcard() { return QFileInfo::exists(sdCardDevice()); }

QString locoNumberForNames(const QString &busText)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    return digits.match(busText).hasMatch() ? busText : QStringLiteral("00000");
}

Mount::Mount(Access access)
{
    bool expected = false;
    held_ = stickHeld.compare_exchange_strong(expected, true);
    if (!held_) {
        qCWarning(logarea::transfer).noquote() << "Pendrive not mounted: another operation is using it";
        return;
    }
    const QString options = access == Access::ReadOnly ? QStringLiteral("ro,nosuid,nodev,noexec")
                                                       : QStringLiteral("nosuid,nodev,noexec");
    const CommandResult result = runner().run(
        QStringLiteral("mount"), {QStringLiteral("-o"), options, pendriveDevice(), pendriveMount()}, kMountTimeoutMs);
    mounted_ = result.ok;
    if (!mounted_)
        qCWarning(logarea::transfer).noquote() << "Pendrive not mounted:" << result.error;
}

Mount::~Mount()
{
    unmount();
    if (held_)
        stickHeld.store(false);
}

bool Mount::unmount()
{
    if (!mounted_)
        return true;
    mounted_ = false;
    const CommandResult result = runner().run(QStringLiteral("umount"), {pendriveMount()}, kMountTimeoutMs);
    if (!result.ok)
        qCWarning(logarea::transfer).noquote() << "Pendrive not unmounted:" << result.error;
    return result.ok;
}

namespace {

bool fail(QString *error, const QString &text)
{
    qCWarning(logarea::transfer).noquote() << "Copy to the pendrive failed:" << text;
    if (error)
        *error = text;
    return false;
}

} // namespace

bool copyToStick(const QString &source, const QString &name, qint64 maxBytes, QString *error)
{
    QByteArray data;
    switch (readBoundedFile(source, maxBytes, &data)) {
    case BoundedRead::Read: return writeToStick(data, name, error);
    case BoundedRead::Missing: return fail(error, QStringLiteral("no file ") + source);
    case BoundedRead::TooLarge: return fail(error, QStringLiteral("larger than it was written: ") + source);
    case BoundedRead::Unreadable: break;
    }
    return fail(error, QStringLiteral("not a regular file or unreadable: ") + source);
}

namespace {

QByteArray nativeName(const QString &path) { return QFile::encodeName(path); }

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// What lies at `path`, without following a link: 0 when nothing does.
mode_t kindAt(const QString &path)
{
    struct stat st;
    return ::lstat(nativeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// An open file descriptor, closed when it goes.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads `fd` from its start; at most `limit` + 1 bytes, so a file that grew
// is seen as different.
bool readAll(int fd, qint64 limit, QByteArray *out)
{
    out->clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out->append(buffer, int(n));
        if (out->size() > limit)
            return true;
    }
}

// Creates `temporary` for writing: exclusively, never through a link. A
// regular file of that name (left by a power cut) is removed first; a
// link or anything else there fails.
int createTemporary(const QString &temporary, QString *error)
{
    const mode_t there = kindAt(temporary);
    if (there != 0 && there != S_IFREG) {
        *error = QStringLiteral("something that is not a file stands at ") + temporary;
        return -1;
    }
    if (there == S_IFREG && ::unlink(nativeName(temporary).constData()) != 0) {
        *error = systemError(QStringLiteral("cannot remove the old ") + temporary);
        return -1;
    }
    const int fd = ::open(nativeName(temporary).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0644);
    if (fd < 0)
        *error = systemError(QStringLiteral("cannot create ") + temporary);
    return fd;
}

// Writes `data` to `fd` a chunk at a time, pushing it to the stick as it
// goes (durable_file.h); false on a failed write or once the program's stop
// is requested (`stopped` set then): a stop ends the copy at its next chunk.
bool writeInChunks(int fd, const QByteArray &data, bool *stopped)
{
    constexpr qsizetype kChunk = 64 * 1024;
    qsizetype pushed = 0;
    for (qsizetype at = 0; at < data.size(); at += kChunk) {
        if (stopRequested()) {
            *stopped = true;
            return false;
        }
        const qsizetype end = qMin(data.size(), at + kChunk);
        if (!writeAll(fd, QByteArray::fromRawData(data.constData() + at, end - at)))
            return false;
        if (end - pushed >= kPushBytes) {
            pushToStorage(fd, pushed, end - pushed);
            pushed = end;
        }
    }
    return true;
}

// Opens `temporary` again by its name and checks that it is the file
// `written` describes and holds exactly `data`.
bool readBackMatches(const QString &temporary, const struct stat &written, const QByteArray &data)
{
    Fd check;
    struct stat st {};
    if (openRegularDescriptor(temporary, O_RDONLY, &check.fd, &st) != OpenedFile::Opened || !sameFile(st, written))
        return false;
    QByteArray back;
    return readAll(check.fd, data.size(), &back) && back == data;
}

} // namespace

bool writeToStick(const QByteArray &data, const QString &name, QString *error)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
        || name == QLatin1String("."))
        return fail(error, QStringLiteral("no valid file name"));
    const QString target = pendriveDir() + name;
    const QString temporary = target + QStringLiteral(".part");
    // A link or a folder at the name is never replaced or written through.
    const mode_t atTarget = kindAt(target);
    if (atTarget != 0 && atTarget != S_IFREG)
        return fail(error, QStringLiteral("something that is not a file stands at ") + target);

    QString text;
    Fd out;
    out.fd = createTemporary(temporary, &text);
    if (out.fd < 0)
        return fail(error, text);
    struct stat written {};
    if (::fstat(out.fd, &written) != 0) {
        const QString text = systemError(QStringLiteral("cannot examine ") + temporary);
        ::unlink(nativeName(temporary).constData());
        return fail(error, text);
    }
    bool stopped = false;
    bool ok = writeInChunks(out.fd, data, &stopped) && ::fsync(out.fd) == 0;
    if (ok) {
        // The cached pages go first, so the read-back compares what the stick
        // holds, not what was handed to it: a stick that loses writes fails.
        dropCachedPages(out.fd);
        ok = readBackMatches(temporary, written, data);
    }
    if (!ok) {
        // Only the file this call created is removed.
        struct stat now;
        if (::lstat(nativeName(temporary).constData(), &now) == 0 && sameFile(now, written))
            ::unlink(nativeName(temporary).constData());
        // A stop is no failure of the copy: the caller says the stop ended
        // its transfer, once.
        if (stopped) {
            if (error)
                *error = QStringLiteral("stopped with the program");
            return false;
        }
        return fail(error, QStringLiteral("the copy on the stick differs from its source"));
    }
    const mode_t atTargetNow = kindAt(target);
    if ((atTargetNow != 0 && atTargetNow != S_IFREG)
        || ::rename(nativeName(temporary).constData(), nativeName(target).constData()) != 0) {
        ::unlink(nativeName(temporary).constData());
        return fail(error, QStringLiteral("cannot name the copy on the stick"));
    }
    struct stat named;
    if (::lstat(nativeName(target).constData(), &named) != 0 || !sameFile(named, written))
        return fail(error, QStringLiteral("the copy on the stick was replaced"));
    return true;
}

} // namespace platform::pendrive
