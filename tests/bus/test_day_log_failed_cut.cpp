// A cut of a day file that fails takes nothing the bound did not need. The
// file system calls of this program come through the stand-ins below,
// which fail the chosen step of a cut (its read, the temporary's creation,
// write, sync and close, the check that the file is still the one read,
// the exchange, the folder's sync) or remove the day file just before the
// exchange, as the event record's deletion may; a failure may also last
// (every cut of one day file fails, and maybe its removal too). They also
// play a card that makes no new file while the files it has take appends
// and writes in place. Real files in a relocated tree; the share is
// checked as a wake-up of the logger does.
#include "bus/day_log_share.h"
#include "bus/day_log_write_order.h"
#include "bus/failed_cuts_file.h"
#include "bus/locodata_update_thread.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "bus/write_order_file.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/free_space.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/unit_files.h"
#include "support/limited_log.h"
#include "support/log_capture.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <limits>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The step of a cut that fails once armed; Delete removes the day file
// just before the exchange instead.
enum class Step { None, Read, Create, Write, Sync, Close, Check, Exchange, FolderSync, Delete };

std::atomic<Step> armed{Step::None};
std::atomic<int> injected{EIO};
// A lasting failure: the armed step fails every time, never spent.
std::atomic<bool> lasting{false};
// When set, only the steps of the day file whose path holds it fail (its
// read, the check of it, the exchange over it), and its removal fails
// with `removalError` where that is not 0.
std::atomic<const char *> failingName{nullptr};
std::atomic<int> removalError{0};
// The failures injected, and the removals refused.
std::atomic<int> fired{0};
std::atomic<int> refusedRemovals{0};
// The temporary file a cut has open, -1 while none, and the bytes written
// to the cuts' temporaries.
std::atomic<int> openTemporary{-1};
std::atomic<qint64> temporaryBytes{0};
// One unreadable stretch of one file, by its inode (0: none), so that the
// file a cut makes in its place has it not: a read over it fails with EIO,
// or, with `shortBeforeBadBlock`, stops short before it as the kernel's
// read does and fails only when it starts in it; the reads failed are
// counted. Writes over it leave it unreadable. The stretch goes with its
// file's removal.
constexpr qint64 kBadBlockBytes = 4096;
std::atomic<ino_t> badInode{0};
std::atomic<qint64> badBlockAt{0};
std::atomic<qint64> badBytes{kBadBlockBytes};
std::atomic<bool> shortBeforeBadBlock{false};
std::atomic<int> badReads{0};
// Not 0: each read that meets the stretch takes this long, as a card's
// driver that retries it does: the fixed steady clock moves on by it.
std::atomic<qint64> failingReadMs{0};
std::atomic<qint64> steadyNow{0};
// Not 0: no new file can be made, its creation failing with this error;
// the files there still open, also to be written.
std::atomic<int> noNewFile{0};
// The files made beside the counts of failed cuts and beside the write
// order (the temporaries that make their files whole).
std::atomic<int> countsFilesMade{0};
std::atomic<int> orderFilesMade{0};

bool isCutTemporary(const char *path) { return path && std::strstr(path, platform::unitfiles::kDayLogCut); }
bool isDayFile(const char *path) { return path && std::strstr(path, "/LOCO_DETAILS_"); }

// The path an open descriptor names, "" when it cannot be told.
std::string pathOf(int fd)
{
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

bool ofFailingFile(const char *path)
{
    const char *name = failingName.load();
    return !name || (path && std::strstr(path, name));
}

// Whether `step` is armed for the file at `path` (none: a step not of one
// day file): it fires (the step's call fails with the injected error),
// then, unless lasting, the fault is spent.
bool fires(Step step, const char *path = nullptr)
{
    if (!ofFailingFile(path))
        return false;
    if (lasting) {
        if (armed.load() != step)
            return false;
    } else {
        Step expected = step;
        if (!armed.compare_exchange_strong(expected, Step::None))
            return false;
    }
    ++fired;
    errno = injected.load();
    return true;
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int openFile(const char *name, const char *path, int flags, va_list rest)
{
    const bool created = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = created ? mode_t(va_arg(rest, int)) : 0;
    if ((flags & O_CREAT) && isCutTemporary(path) && armed == Step::Create && fires(Step::Create))
        return -1;
    if (created && noNewFile != 0 && ((flags & O_TMPFILE) == O_TMPFILE || ::access(path, F_OK) != 0)) {
        if (isCutTemporary(path))
            ++fired;
        errno = noNewFile;
        return -1;
    }
    static const auto realOpen = next<int (*)(const char *, int, ...)>("open");
    static const auto realOpen64 = next<int (*)(const char *, int, ...)>("open64");
    const int fd = (std::strcmp(name, "open") == 0 ? realOpen : realOpen64)(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) && isCutTemporary(path))
        openTemporary = fd;
    if (fd >= 0 && (flags & O_CREAT) && std::strstr(path, platform::unitfiles::kDayLogFailedCuts))
        ++countsFilesMade;
    if (fd >= 0 && (flags & O_CREAT) && std::strstr(path, platform::unitfiles::kDayLogWriteOrder))
        ++orderFilesMade;
    return fd;
}

// Whether the read of `bytes` at `offset` of `fd` meets the unreadable
// block: it fails, or, stopping short before it, reads less.
bool meetsBadBlock(int fd, size_t *bytes, off_t offset)
{
    const ino_t bad = badInode.load();
    struct stat status {};
    if (bad == 0 || ::fstat(fd, &status) != 0 || status.st_ino != bad)
        return false;
    const qint64 from = badBlockAt.load();
    if (offset >= from + badBytes || offset + qint64(*bytes) <= from)
        return false;
    if (shortBeforeBadBlock && offset < from) {
        *bytes = size_t(from - offset);
        return false;
    }
    ++badReads;
    if (const qint64 slow = failingReadMs.load(); slow > 0)
        platform::setFixedSteadyMs(steadyNow += slow);
    errno = EIO;
    return true;
}

ssize_t readFile(const char *name, int fd, void *into, size_t bytes, off_t offset)
{
    if (meetsBadBlock(fd, &bytes, offset))
        return -1;
    if (armed == Step::Read) {
        const std::string path = pathOf(fd);
        if (isDayFile(path.c_str()) && fires(Step::Read, path.c_str()))
            return -1;
    }
    using Read = ssize_t (*)(int, void *, size_t, off_t);
    static const Read realPread = next<Read>("pread");
    static const Read realPread64 = next<Read>("pread64");
    return (std::strcmp(name, "pread") == 0 ? realPread : realPread64)(fd, into, bytes, offset);
}

int statPath(const char *name, const char *path, struct stat *status)
{
    if (armed == Step::Check && openTemporary >= 0 && isDayFile(path) && fires(Step::Check, path))
        return -1;
    using Stat = int (*)(const char *, struct stat *);
    static const Stat realLstat = next<Stat>("lstat");
    static const Stat realLstat64 = next<Stat>("lstat64");
    return (std::strcmp(name, "lstat") == 0 ? realLstat : realLstat64)(path, status);
}

// The exchange (or rename) of a cut's temporary over the day file: failed
// when armed, or preceded by the day file's removal.
bool beforeSwap(const char *from, const char *to)
{
    if (!isCutTemporary(from))
        return true;
    if (armed == Step::Delete && fires(Step::Delete)) {
        if (::unlink(to) != 0)
            std::perror("unlink before the exchange");
        return true;
    }
    return !(armed == Step::Exchange && fires(Step::Exchange, to));
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = openFile("open", path, flags, rest);
    va_end(rest);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = openFile("open64", path, flags, rest);
    va_end(rest);
    return fd;
}

ssize_t pread(int fd, void *into, size_t bytes, off_t offset) { return readFile("pread", fd, into, bytes, offset); }
// A read of the counts of failed cuts where the file stands, over the
// unreadable stretch (the test reads the day files itself this way).
ssize_t read(int fd, void *into, size_t bytes)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t)>("read");
    if (badInode.load() != 0 && pathOf(fd).find(platform::unitfiles::kDayLogFailedCuts) != std::string::npos) {
        const int error = errno;
        const off_t offset = ::lseek(fd, 0, SEEK_CUR);
        errno = error;
        if (offset >= 0 && meetsBadBlock(fd, &bytes, offset))
            return -1;
    }
    return real(fd, into, bytes);
}
ssize_t pread64(int fd, void *into, size_t bytes, off_t offset) { return readFile("pread64", fd, into, bytes, offset); }

ssize_t write(int fd, const void *bytes, size_t count)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (armed == Step::Write && fd == openTemporary && fires(Step::Write))
        return -1;
    const ssize_t written = real(fd, bytes, count);
    if (written > 0 && fd == openTemporary)
        temporaryBytes += written;
    return written;
}

int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (armed == Step::Sync && fd == openTemporary && fires(Step::Sync))
        return -1;
    struct stat status {};
    if (armed == Step::FolderSync && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && fires(Step::FolderSync))
        return -1;
    return real(fd);
}

int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    if (fd >= 0 && fd == openTemporary) {
        openTemporary = -1;
        // As the kernel does: the descriptor is gone, the error told.
        if (armed == Step::Close && fires(Step::Close)) {
            const int error = errno;
            real(fd);
            errno = error;
            return -1;
        }
    }
    return real(fd);
}

int unlink(const char *path)
{
    static const auto real = next<int (*)(const char *)>("unlink");
    struct stat status {};
    if (badInode.load() != 0 && ::lstat(path, &status) == 0 && status.st_ino == badInode.load())
        badInode = 0;
    const int error = removalError.load();
    if (error != 0 && failingName.load() && isDayFile(path) && ofFailingFile(path)) {
        ++refusedRemovals;
        errno = error;
        return -1;
    }
    return real(path);
}

int lstat(const char *path, struct stat *status) { return statPath("lstat", path, status); }
int lstat64(const char *path, struct stat64 *status)
{
    return statPath("lstat64", path, reinterpret_cast<struct stat *>(status));
}

int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    return beforeSwap(from, to) ? real(from, to) : -1;
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return beforeSwap(from, to) ? real(fromFolder, from, toFolder, to, flags) : -1;
}

} // extern "C"

// The memory a parse takes, told by the allocations this thread makes
// while `countingAllocations` is set; not where a sanitizer brings its own
// allocator.
namespace {
thread_local bool countingAllocations = false;
thread_local qint64 allocations = 0;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAllocationsCounted = false;
} // namespace
#else
constexpr bool kAllocationsCounted = true;
} // namespace

extern "C" {

void *__libc_malloc(size_t bytes);
void *__libc_realloc(void *memory, size_t bytes);

void *malloc(size_t bytes)
{
    if (countingAllocations)
        ++allocations;
    return __libc_malloc(bytes);
}

void *realloc(void *memory, size_t bytes)
{
    if (countingAllocations)
        ++allocations;
    return __libc_realloc(memory, bytes);
}

} // extern "C"
#endif

namespace {

const QDate kToday(2026, 12, 14);
const QDate kYesterday(2026, 12, 13);
constexpr qint64 kLine = 79;

QString dayFile(const QDate &day) { return platform::faultDir() + locodata_update_thread::dayFileName(day); }

// `count` lines of the logger's form, numbered from `first` in field 0
// (which wraps after 65,535, a span larger than any file holds).
QByteArray numberedLines(int first, int count)
{
    QByteArray bytes;
    for (int serial = first; serial < first + count; ++serial)
        bytes += "$" + QByteArray::number(serial & 0xFFFF, 16).rightJustified(4, '0').toUpper() + QByteArray(72, '0')
            + "#\n";
    return bytes;
}

// Yesterday's file of 2,000 lines, last written a minute before now on the
// running clock, beside today's of 100: a share of 100,000 bytes needs 961
// of yesterday's oldest lines gone (and the tenth's spare), none of today's.
const QByteArray kYesterdayLines = numberedLines(1, 2000);
const QByteArray kTodayLines = numberedLines(3000, 100);
constexpr qint64 kFileSystem = 2000000;
constexpr qint64 kRunningMs = 6 * 60 * 1000;

QByteArray recordText()
{
    return "day-log write order 1\nrunning " + QByteArray::number(kRunningMs) + "\n2026-12-13 "
        + QByteArray::number(kRunningMs - 60000) + " " + QByteArray::number(kYesterdayLines.size()) + "\n2026-12-14 "
        + QByteArray::number(kRunningMs - 1000) + " " + QByteArray::number(kTodayLines.size()) + "\n";
}

// Three days' files in the order of their dates, and a record that knows
// them so: the day before yesterday's written longest ago, then
// yesterday's, then today's. In a file system of 20 MB the share is a
// million bytes: they hold 27,000 bytes over it.
const QDate kTwoDaysAgo(2026, 12, 12);
const QByteArray kTwoDaysAgoLines = numberedLines(1, 6000);
const QByteArray kOlderLines = numberedLines(10001, 6000);
const QByteArray kTodaysFirstLines = numberedLines(20001, 1000);
constexpr qint64 kWideFileSystem = 20000000;
constexpr qint64 kShare = kWideFileSystem / 100 * locodata_update_thread::kDayFilesSharePercent;
constexpr qint64 kSpare = kShare / 100 * locodata_update_thread::kCutSparePercent;

QByteArray spreadRecord()
{
    const auto entry = [](const char *day, qint64 ago, qint64 bytes) {
        return QByteArray(day) + " " + QByteArray::number(kRunningMs - ago) + " " + QByteArray::number(bytes) + "\n";
    };
    return "day-log write order 1\nrunning " + QByteArray::number(kRunningMs) + "\n"
        + entry("2026-12-14", 1000, kTodaysFirstLines.size()) + entry("2026-12-13", 60000, kOlderLines.size())
        + entry("2026-12-12", 200000, kTwoDaysAgoLines.size());
}

// A clock stuck at today's date in an earlier run: today's file holds at
// its head the lines of run 1, older than yesterday's of run 2; its last
// part, of run 3, is the newest.
QByteArray stuckRecord()
{
    return "day-log write order 2\nrunning " + QByteArray::number(kRunningMs) + "\nrun 3\n2026-12-14 "
        + QByteArray::number(kRunningMs - 1000) + " "
        + QByteArray::number(kTwoDaysAgoLines.size() + kTodaysFirstLines.size()) + " 3 "
        + QByteArray::number(kTwoDaysAgoLines.size()) + "/1/50000\n2026-12-13 " + QByteArray::number(kRunningMs - 60000)
        + " " + QByteArray::number(kOlderLines.size()) + " 2\n";
}

// A clock stuck at today's date: today's file alone, the record knowing
// it, just under a share of 4,000,000 bytes (a file system of 80 MB), so
// that the second check cuts it and every ninth after, each cut a tenth
// of the share over it. A day of logging is 96 checks (16 hours).
constexpr qint64 kStuckFileSystem = 80000000;
constexpr qint64 kStuckShare = kStuckFileSystem / 100 * locodata_update_thread::kDayFilesSharePercent;
constexpr int kStuckLineCount = 50000;
const QByteArray kStuckLines = numberedLines(1, kStuckLineCount);
constexpr int kDayChecks = 96;
constexpr qint64 kCheckBytes = locodata_update_thread::kShareCheckLines * kLine;
// The unreadable block near the newest end of today's file: a cut point
// reaches it only after some 70 checks.
constexpr qint64 kBadBlock = 879 * kBadBlockBytes;
// A longer stretch, more than a cut looks past at once.
constexpr qint64 kLongStretch = 300 * kBadBlockBytes;
constexpr qint64 kLongStretchBytes = 384 * kBadBlockBytes;

QByteArray stuckTodayRecord()
{
    return "day-log write order 1\nrunning " + QByteArray::number(kRunningMs) + "\n2026-12-14 "
        + QByteArray::number(kRunningMs - 1000) + " " + QByteArray::number(kStuckLines.size()) + "\n";
}

// The spread files with the day before yesterday's last written over
// kRecentRunningHours of running ago: a check plans to remove it whole.
constexpr qint64 kLongRunningMs = qint64(100) * 3600 * 1000;
QByteArray agedRecord()
{
    const auto entry = [](const char *day, qint64 ago, qint64 bytes) {
        return QByteArray(day) + " " + QByteArray::number(kLongRunningMs - ago) + " " + QByteArray::number(bytes)
            + "\n";
    };
    return "day-log write order 1\nrunning " + QByteArray::number(kLongRunningMs) + "\n"
        + entry("2026-12-14", 1000, kTodaysFirstLines.size()) + entry("2026-12-13", 60000, kOlderLines.size())
        + entry("2026-12-12", locodata_update_thread::kRecentRunningMs + 3600000, kTwoDaysAgoLines.size());
}

// Today's file alone of `bytes`, the record knowing it.
QByteArray todayOnlyRecord(qint64 bytes)
{
    return "day-log write order 1\nrunning " + QByteArray::number(kRunningMs) + "\n2026-12-14 "
        + QByteArray::number(kRunningMs - 1000) + " " + QByteArray::number(bytes) + "\n";
}

// The lines of `whole` a cut from `from` keeps where `bytes` at `blockAt`
// cannot be read: those starting at or after `from`, but those that touch
// the block and the first after it (the line feed before it is unknown),
// unless that one starts past the block's first byte after it.
QByteArray linesKeptAround(const QByteArray &whole, qint64 from, qint64 blockAt, qint64 bytes)
{
    QByteArray kept;
    for (qint64 at = 0; at < whole.size();) {
        const qint64 feed = whole.indexOf('\n', at);
        const qint64 end = feed < 0 ? whole.size() : feed + 1;
        if (at >= from && (end <= blockAt || at > blockAt + bytes))
            kept += whole.mid(at, end - at);
        at = end;
    }
    return kept;
}

QByteArray dayFileName(const QDate &day) { return locodata_update_thread::dayFileName(day).toLatin1(); }

qint64 heldBytes()
{
    qint64 bytes = 0;
    for (const QDate &day : {kTwoDaysAgo, kYesterday, kToday})
        bytes += QFileInfo(dayFile(day)).size();
    return bytes;
}

// The first words of the log lines of a cut of the file of `day` failed
// with `error`.
QByteArray cutFailed(const QDate &day, int error)
{
    return "ddu.daylog: Unable to cut " + dayFile(day).toLocal8Bit() + ": " + QByteArray(std::strerror(error)) + "; ";
}
const QByteArray kTriedAgain = "it stays, tried again at the next check";
const QByteArray kGoesWhole = "it failed at 3 checks with no cut of it made between: it goes whole";
const QByteArray kTodayStays = "it failed at 3 checks with no cut of it made between, but today's file stays: "
                               "the check goes on to the next oldest lines";
const QByteArray kGoesOn = "it failed at 3 checks with no cut of it made between: its unreadable part is read on "
                           "at the next wake-up, the file stays meanwhile";
const QByteArray kCutAround = "it failed at 3 checks with no cut of it made between: it is cut around its "
                              "unreadable part, only the lines in it lost";
const QByteArray kStaysOver = "ddu.daylog: Day files stay over their share: no other lines can go";

qint64 inodeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? qint64(status.st_ino) : -1;
}

// The file at `path` copied to a new one put in its place: the same lines
// under another inode, as a file system that numbers its files anew at
// each mount shows them.
bool numberAnew(const QString &path)
{
    const qint64 before = inodeOf(path);
    const QString copy = path + ".copy";
    return testsupport::RelocatedTree::write(copy, testsupport::RelocatedTree::read(path))
        && ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0
        && inodeOf(path) != before;
}

QStringList cutTemporaries()
{
    return QDir(platform::faultDir())
        .entryList({QLatin1String(platform::unitfiles::kDayLogCut) + "*"}, QDir::Files | QDir::System | QDir::Hidden);
}

QStringList linesWith(const LogCapture &log, const QString &text)
{
    QStringList found;
    for (const QString &line : log.lines())
        if (line.contains(text))
            found << line;
    return found;
}

// The logger on a card that makes no new file: its creations refused
// with `error`, and statvfs telling no free file where `noneTold`
// (else telling nothing of its files, as vfat).
void makeNoNewFile(int error, bool noneTold)
{
    noNewFile = error;
    platform::setFreeFilesSource([noneTold](const QString &) { return noneTold ? qint64(0) : qint64(-1); });
}

// The logger's wake-ups, one a second of the clock and the steady
// clock, from 06:00 today on, each writing a line (an ICP node, a cab
// chosen).
struct Wakes {
    QDateTime clock{kToday, QTime(6, 0)};
    qint64 steadyMs = 0;
    Wakes()
    {
        DDU_Select = 3;
        busImage().Loco_parameter.word[12] = 3;
        publishImage();
    }
    ~Wakes() { DDU_Select = 0; }
    void wake(locodata_update_thread &logger, int times = 1)
    {
        for (int n = 0; n < times; ++n) {
            clock = clock.addSecs(1);
            steadyMs += 1000;
            platform::setFixedNow(clock);
            platform::setFixedSteadyMs(steadyMs);
            logger.write_loco_data();
        }
    }
    // The power off for ten minutes.
    void powerOff()
    {
        clock = clock.addSecs(600);
        steadyMs += 600000;
    }
};

} // namespace

Q_DECLARE_METATYPE(Step)

class TestDayLogFailedCut : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::RelocatedTree> tree;
    DayLogWriteOrder order;
    qint64 steady = 0;
    // Across checks, as the logger keeps them.
    FailedCuts failedCuts;
    qint64 running = kRunningMs;
    int nextSerial = 30001;
    // Today's lines as the logger wrote them.
    QByteArray todayWritten;
    // The files the checks removed or cut.
    int changedByChecks = 0;

    // `files` beside `record` in a file system where the share is
    // kShare, and disk room enough for every cut.
    bool plant(const QByteArray &record, const std::vector<std::pair<QDate, QByteArray>> &files)
    {
        platform::setFileSystemBytesSource([](const QString &) { return kWideFileSystem; });
        platform::setFreeBytesSource([](const QString &) { return kWideFileSystem; });
        std::optional<DayLogWriteOrder> read = DayLogWriteOrder::fromBytes(record);
        if (!read)
            return false;
        order = *read;
        for (const auto &[day, lines] : files) {
            if (!testsupport::RelocatedTree::write(dayFile(day), lines))
                return false;
            if (day == kToday)
                todayWritten = lines;
        }
        return true;
    }
    bool plantSpread()
    {
        return plant(spreadRecord(),
                     {{kTwoDaysAgo, kTwoDaysAgoLines}, {kYesterday, kOlderLines}, {kToday, kTodaysFirstLines}});
    }
    // A check's lines written to today's file, then the check, as the
    // logger makes them.
    bool logAndCheck(int lineCount = locodata_update_thread::kShareCheckLines)
    {
        const QByteArray lines = numberedLines(nextSerial, lineCount);
        nextSerial += lineCount;
        QFile file(dayFile(kToday));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const qint64 before = file.size();
        if (file.write(lines) != lines.size() || !file.flush())
            return false;
        file.close();
        todayWritten += lines;
        running += 10000;
        order.wrote(kToday, before + lines.size(), running, before);
        steady += 10000;
        steadyNow = steady; // a slow failing read moves on from here
        platform::setFixedSteadyMs(steady);
        changedByChecks += locodata_update_thread::keepDayFilesInShare(kToday, order, running, {}, &failedCuts);
        return true;
    }
    // Every cut of the file of `day` fails at `step` with `error`, and
    // its removal with `removal` where that is not 0.
    static void failLasting(const QDate &day, Step step, int error, int removal = 0)
    {
        static QByteArray name;
        name = dayFileName(day);
        failingName = name.constData();
        injected = error;
        removalError = removal;
        lasting = true;
        armed = step;
    }

    // What a day of logging under a clock stuck at today's date cost.
    struct StuckDay {
        qint64 cutBytes = 0; // written to the cuts' temporaries
        int cuts = 0;
        int checksOver = 0; // checks that left the files over their share
        qint64 mostOver = 0;
        // The first cut of the file that holds the unreadable block: the
        // file before and after it, and the planned cut point.
        QByteArray blockFileBefore;
        QByteArray blockFileAfter;
        qint64 blockFileFrom = -1;
        // The checks at the next wake-up that went on around the stretch.
        int checksGoingOn = 0;
        // The most reads of the unreadable stretch one check made.
        int mostBadReads = 0;

        QString text() const
        {
            return QStringLiteral("%1 bytes written by %2 cuts, %3 checks over the share, by %4 bytes at most, "
                                  "the file with the block cut from byte %5")
                .arg(cutBytes)
                .arg(cuts)
                .arg(checksOver)
                .arg(mostOver)
                .arg(blockFileFrom);
        }
    };
    // A day of checks of today's file alone under a stuck clock, in the
    // tree as it is, with `stretchBytes` unreadable at `stretchAt` (none:
    // 0), and a power-up after check `powerUpAfter` (0: none): the counts
    // of failed cuts carried over as saved. Every check leaves today's
    // lines whole and in order.
    void logAStuckDay(StuckDay *day, qint64 stretchAt = 0, qint64 stretchBytes = 0, int powerUpAfter = 0)
    {
        QVERIFY(plant(stuckTodayRecord(), {{kToday, kStuckLines}}));
        platform::setFileSystemBytesSource([](const QString &) { return kStuckFileSystem; });
        platform::setFreeBytesSource([](const QString &) { return kStuckFileSystem; });
        nextSerial = kStuckLineCount + 1;
        if (stretchBytes > 0) {
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(dayFile(kToday)).constData(), &status), 0);
            badBlockAt = stretchAt;
            badBytes = stretchBytes;
            badInode = status.st_ino;
        }
        temporaryBytes = 0;
        changedByChecks = 0;
        for (int check = 1; check <= kDayChecks; ++check) {
            const qint64 before = QFileInfo(dayFile(kToday)).size();
            const bool blockHeld = badInode.load() != 0;
            int badReadsBefore = badReads;
            QVERIFY(logAndCheck());
            day->mostBadReads = std::max(day->mostBadReads, badReads - badReadsBefore);
            // A cut around the stretch stopped by the check's bound goes on
            // at the logger's next wake-up, after its line.
            qint64 lines = locodata_update_thread::kShareCheckLines;
            while (failedCuts.cutAroundUnfinished() && day->checksGoingOn < 100) {
                ++day->checksGoingOn;
                badReadsBefore = badReads;
                QVERIFY(logAndCheck(1));
                day->mostBadReads = std::max(day->mostBadReads, badReads - badReadsBefore);
                ++lines;
            }
            const QByteArray after = testsupport::RelocatedTree::read(dayFile(kToday));
            const QByteArray whole = todayWritten.right(before + lines * kLine);
            if (blockHeld && badInode.load() == 0) {
                day->blockFileBefore = whole;
                day->blockFileAfter = after;
                day->blockFileFrom =
                    whole.size() - kStuckShare + kStuckShare / 100 * locodata_update_thread::kCutSparePercent;
                // Checked by the caller: the lines from here on are the file's.
                todayWritten = after;
            } else {
                QVERIFY2(whole.endsWith(after), qPrintable(QStringLiteral("check %1").arg(check)));
            }
            if (heldBytes() > kStuckShare)
                ++day->checksOver;
            day->mostOver = std::max(day->mostOver, heldBytes() - kStuckShare);
            if (check == powerUpAfter)
                failedCuts = FailedCuts::fromBytes(failedCuts.toBytes()).value_or(FailedCuts());
        }
        day->cutBytes = temporaryBytes;
        day->cuts = changedByChecks;
        QVERIFY2(cutTemporaries().isEmpty(), qPrintable(cutTemporaries().join(", ")));
    }

    bool plantFiles()
    {
        std::optional<DayLogWriteOrder> record = DayLogWriteOrder::fromBytes(recordText());
        if (!record)
            return false;
        order = *record;
        return testsupport::RelocatedTree::write(dayFile(kYesterday), kYesterdayLines)
            && testsupport::RelocatedTree::write(dayFile(kToday), kTodayLines);
    }
    // One check of the share, as a wake-up makes it; each in its own
    // second, so that every check's log line is written.
    void check()
    {
        steady += 10000;
        platform::setFixedSteadyMs(steady);
        locodata_update_thread::keepDayFilesInShare(kToday, order, kRunningMs);
    }

private slots:
    void init()
    {
        tree = std::make_unique<testsupport::RelocatedTree>(testsupport::busTree());
        QVERIFY(tree->isValid());
        platform::setFileSystemBytesSource([](const QString &) { return kFileSystem; });
    }
    void cleanup()
    {
        armed = Step::None;
        lasting = false;
        failingName = nullptr;
        removalError = 0;
        fired = 0;
        refusedRemovals = 0;
        badInode = 0;
        badBytes = kBadBlockBytes;
        shortBeforeBadBlock = false;
        badReads = 0;
        temporaryBytes = 0;
        changedByChecks = 0;
        failedCuts = FailedCuts();
        running = kRunningMs;
        nextSerial = 30001;
        todayWritten.clear();
        noNewFile = 0;
        countsFilesMade = 0;
        orderFilesMade = 0;
        failingReadMs = 0;
        platform::setFileSystemBytesSource({});
        platform::setFreeBytesSource({});
        platform::setFreeFilesSource({});
        tree.reset();
    }

    // A failure at any step of a cut leaves both files as they were and no
    // temporary: the file that failed is not removed for it, nor newer
    // lines cut in its place; the log says why. The next check cuts it as
    // a cut without a failure does. Only the folder's sync after the
    // exchange fails a cut that is done: that is said, not "Unable to cut".
    void aFailedCutTakesNothing_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("error");
        for (const int error : {EIO, ENOSPC}) {
            const char *name = error == EIO ? "EIO" : "ENOSPC";
            for (const auto &[step, what] : {std::pair{Step::Read, "read"}, {Step::Create, "create"},
                                             {Step::Write, "write"}, {Step::Sync, "sync"}, {Step::Close, "close"},
                                             {Step::Check, "check"}, {Step::Exchange, "exchange"}})
                QTest::addRow("%s at the %s", name, what) << step << error;
        }
    }
    void aFailedCutTakesNothing()
    {
        QFETCH(Step, step);
        QFETCH(int, error);
        // What a check without a failure leaves.
        QVERIFY(plantFiles());
        check();
        const QByteArray cut = testsupport::RelocatedTree::read(dayFile(kYesterday));
        QVERIFY(cut.size() < kYesterdayLines.size() && kYesterdayLines.endsWith(cut) && cut.size() % kLine == 0);

        QVERIFY(plantFiles());
        LogCapture log;
        injected = error;
        armed = step;
        check();
        QCOMPARE(armed.load(), Step::None); // the step was reached
        QVERIFY(testsupport::RelocatedTree::read(dayFile(kYesterday)) == kYesterdayLines);
        QVERIFY(testsupport::RelocatedTree::read(dayFile(kToday)) == kTodayLines);
        QVERIFY2(cutTemporaries().isEmpty(), qPrintable(cutTemporaries().join(", ")));
        const QStringList said = linesWith(log, "Unable to cut");
        QVERIFY2(said.size() == 1 && said.first().contains(QString::fromLocal8Bit(std::strerror(error)))
                     && said.first().contains("it stays"),
                 qPrintable(log.lines().join('\n')));

        check();
        QVERIFY(testsupport::RelocatedTree::read(dayFile(kYesterday)) == cut);
        QVERIFY(testsupport::RelocatedTree::read(dayFile(kToday)) == kTodayLines);
        QVERIFY(cutTemporaries().isEmpty());
    }

    // A disk with no room for the lines a cut keeps, or with no new file
    // left for its temporary: only then the file goes whole (today's
    // never). A file system that does not count its files (vfat says none
    // free) and refuses the temporary is no such disk: the file stays, and
    // the next check tries again.
    void aFullDiskHasTheFileGoWhole_data()
    {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<qint64>("freeFiles");
        QTest::addColumn<bool>("goesWhole");
        // The write of the lines kept fails, or the temporary's creation.
        QTest::addColumn<bool>("noNewFileMade");
        QTest::newRow("no room for the lines kept") << qint64(4096) << qint64(1000) << true << false;
        QTest::newRow("no new file") << kFileSystem << qint64(0) << true << true;
        QTest::newRow("files not counted") << kFileSystem << qint64(-1) << false << true;
    }
    void aFullDiskHasTheFileGoWhole()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(qint64, freeFiles);
        QFETCH(bool, goesWhole);
        QFETCH(bool, noNewFileMade);
        QVERIFY(plantFiles());
        platform::setFreeBytesSource([=](const QString &) { return freeBytes; });
        platform::setFreeFilesSource([=](const QString &) { return freeFiles; });
        LogCapture log;
        injected = ENOSPC;
        if (noNewFileMade)
            noNewFile = ENOSPC;
        else
            armed = Step::Write;
        check();
        noNewFile = 0;
        QCOMPARE(armed.load(), Step::None);
        QCOMPARE(QFile::exists(dayFile(kYesterday)), !goesWhole);
        if (!goesWhole)
            QVERIFY(testsupport::RelocatedTree::read(dayFile(kYesterday)) == kYesterdayLines);
        QVERIFY(testsupport::RelocatedTree::read(dayFile(kToday)) == kTodayLines);
        QVERIFY(cutTemporaries().isEmpty());
        QCOMPARE(linesWith(log, "it goes whole").size(), goesWhole ? 1 : 0);
        QCOMPARE(linesWith(log, "it stays, tried again").size(), goesWhole ? 0 : 1);
    }

    // The folder's sync failing after the exchange: the cut is done and
    // said so, no "Unable to cut". A file system that cannot exchange
    // (EINVAL) has the cut renamed over the file.
    void aCutDoneIsNotSaidUndone_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("said");
        QTest::newRow("the folder's sync fails") << Step::FolderSync << EIO << "but its folder was not synced";
        QTest::newRow("no exchange on the file system") << Step::Exchange << EINVAL << "";
    }
    void aCutDoneIsNotSaidUndone()
    {
        QFETCH(Step, step);
        QFETCH(int, error);
        QFETCH(QString, said);
        QVERIFY(plantFiles());
        LogCapture log;
        injected = error;
        armed = step;
        check();
        QCOMPARE(armed.load(), Step::None);
        const QByteArray cut = testsupport::RelocatedTree::read(dayFile(kYesterday));
        QVERIFY(cut.size() < kYesterdayLines.size() && kYesterdayLines.endsWith(cut) && cut.size() % kLine == 0);
        QVERIFY(testsupport::RelocatedTree::read(dayFile(kToday)) == kTodayLines);
        QVERIFY(cutTemporaries().isEmpty());
        QVERIFY2(linesWith(log, "Unable to cut").isEmpty(), qPrintable(log.lines().join('\n')));
        if (!said.isEmpty())
            QCOMPARE(linesWith(log, said).size(), 1);
    }

    // The event record's deletion between the check and the exchange: the
    // file the unit deleted stays deleted, no temporary is left, and no
    // other file loses a line for it.
    void aDeletionDuringACutStays()
    {
        QVERIFY(plantFiles());
        armed = Step::Delete;
        check();
        QCOMPARE(armed.load(), Step::None);
        QVERIFY(!QFile::exists(dayFile(kYesterday)));
        QVERIFY(testsupport::RelocatedTree::read(dayFile(kToday)) == kTodayLines);
        QVERIFY2(cutTemporaries().isEmpty(), qPrintable(cutTemporaries().join(", ")));
    }

    // A cut that fails at every check (a sector that fails every read):
    // retried at the next check, taking nothing, until the third check in
    // a row; then the file goes whole and the day files are back in their
    // share, and stay there. A file that cannot be removed either stays,
    // and the next oldest lines go in its place. Said at the log's pace,
    // no count lost.
    void aCutThatKeepsFailingHoldsTheShare_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("removable");
        QTest::newRow("EIO at every read") << Step::Read << EIO << true;
        QTest::newRow("ENOSPC at every read") << Step::Read << ENOSPC << true;
        QTest::newRow("EDQUOT at every check of the file") << Step::Check << EDQUOT << true;
        QTest::newRow("EROFS at every exchange") << Step::Exchange << EROFS << true;
        QTest::newRow("EIO at every read, EROFS at the removal") << Step::Read << EIO << false;
        QTest::newRow("EROFS at every exchange and the removal") << Step::Exchange << EROFS << false;
    }
    void aCutThatKeepsFailingHoldsTheShare()
    {
        QFETCH(Step, step);
        QFETCH(int, error);
        QFETCH(bool, removable);
        QVERIFY(plantSpread());
        testsupport::LimitedLog log;
        failLasting(kTwoDaysAgo, step, error, removable ? 0 : EROFS);
        // The checks that tried the file: a cut around it reads block by
        // block, each read failing.
        int failedChecks = 0;
        for (int check = 1; check <= 12; ++check) {
            const int firedBefore = fired;
            QVERIFY(logAndCheck());
            failedChecks += fired > firedBefore ? 1 : 0;
            QVERIFY(testsupport::RelocatedTree::read(dayFile(kToday)).endsWith(
                todayWritten.right(locodata_update_thread::kShareCheckLines * kLine)));
            QVERIFY(todayWritten.endsWith(testsupport::RelocatedTree::read(dayFile(kToday))));
            QVERIFY(kOlderLines.endsWith(testsupport::RelocatedTree::read(dayFile(kYesterday))));
            QVERIFY2(cutTemporaries().isEmpty(), qPrintable(cutTemporaries().join(", ")));
            if (check < locodata_update_thread::kLastingCutFailures) {
                QCOMPARE(fired.load(), check);
                QCOMPARE(failedChecks, check);
                QCOMPARE(testsupport::RelocatedTree::read(dayFile(kTwoDaysAgo)), kTwoDaysAgoLines);
                QCOMPARE(testsupport::RelocatedTree::read(dayFile(kYesterday)), kOlderLines);
                QCOMPARE(testsupport::RelocatedTree::read(dayFile(kToday)), todayWritten);
                continue;
            }
            QVERIFY2(heldBytes() <= kShare, qPrintable(QStringLiteral("check %1: %2 bytes held, the share %3")
                                                           .arg(check)
                                                           .arg(heldBytes())
                                                           .arg(kShare)));
            if (removable)
                QVERIFY(!QFile::exists(dayFile(kTwoDaysAgo)));
            else
                QCOMPARE(testsupport::RelocatedTree::read(dayFile(kTwoDaysAgo)), kTwoDaysAgoLines);
        }
        QCOMPARE(failedChecks > locodata_update_thread::kLastingCutFailures, !removable);
        const QByteArray failed = cutFailed(kTwoDaysAgo, error);
        const qint64 lastingTimes = failedChecks - locodata_update_thread::kLastingCutFailures + 1;
        const testsupport::Written written = log.finish();
        QCOMPARE(written.timesOf(failed + kTriedAgain), qint64(locodata_update_thread::kLastingCutFailures - 1));
        QCOMPARE(written.timesOf(failed + kGoesWhole), lastingTimes);
        QCOMPARE(written.timesOf("ddu.daylog: Unable to remove " + dayFile(kTwoDaysAgo).toLocal8Bit()),
                 removable ? 0 : lastingTimes);
        QCOMPARE(written.linesWith(kStaysOver), 0);
    }

    // Today's file is never removed: where its cut keeps failing, the
    // check goes on from the third to the lines written next longest
    // ago, those of another file, and holds the share while they last;
    // then it says that nothing else can go. Today's file keeps every
    // line, and the lasting failure is said at the log's falling pace.
    void todaysFileFailingLetsTheNextOldestLinesGo()
    {
        QVERIFY(plant(stuckRecord(), {{kToday, kTwoDaysAgoLines + kTodaysFirstLines}, {kYesterday, kOlderLines}}));
        testsupport::LimitedLog log;
        failLasting(kToday, Step::Read, EIO);
        int staysOver = 0;
        // The checks whose cut of today's file failed: one read failed or
        // more, as its cut looks past the part that fails for one it can
        // read.
        int failedChecks = 0;
        for (int check = 1; check <= 20; ++check) {
            const bool otherLinesHeld = QFile::exists(dayFile(kYesterday));
            const int firedBefore = fired;
            QVERIFY(logAndCheck());
            failedChecks += fired > firedBefore ? 1 : 0;
            QCOMPARE(testsupport::RelocatedTree::read(dayFile(kToday)), todayWritten);
            QVERIFY(kOlderLines.endsWith(testsupport::RelocatedTree::read(dayFile(kYesterday))));
            if (check < locodata_update_thread::kLastingCutFailures) {
                QCOMPARE(testsupport::RelocatedTree::read(dayFile(kYesterday)), kOlderLines);
            } else if (otherLinesHeld) {
                QVERIFY2(heldBytes() <= kShare, qPrintable(QStringLiteral("check %1: %2 bytes held, the share %3")
                                                               .arg(check)
                                                               .arg(heldBytes())
                                                               .arg(kShare)));
            } else if (heldBytes() > kShare) {
                ++staysOver;
            }
        }
        QVERIFY(!QFile::exists(dayFile(kYesterday)));
        QVERIFY(staysOver > 0);
        const QByteArray failed = cutFailed(kToday, EIO);
        const qint64 lastingTimes = failedChecks - locodata_update_thread::kLastingCutFailures + 1;
        QVERIFY2(log.written().linesWith(failed + kTodayStays) < lastingTimes / 2,
                 log.written().lines.join('\n').constData());
        const testsupport::Written written = log.finish();
        QCOMPARE(written.timesOf(failed + kTriedAgain), qint64(locodata_update_thread::kLastingCutFailures - 1));
        QCOMPARE(written.timesOf(failed + kTodayStays), lastingTimes);
        QCOMPARE(written.timesOf(kStaysOver), qint64(staysOver));
    }

    // Runs too short for three checks, each ended by a power cut (the
    // logger gone without its stop's save), a cut that fails at every
    // check: the counts carry over, so the share holds from the third
    // check on, however the checks fall into runs; before it the file
    // that fails keeps every line. So they do where the file system
    // numbers its files anew at each power-up (a file is copied to a new
    // one put in its place, as vfat makes the numbers up at each mount),
    // and where the card makes no new file once the logger has run on it
    // (every cut fails there, its temporary refused): the counts' file,
    // made by that run or left by an older program, is written over in
    // place, the one file throughout. So they do where a block of the
    // counts' file, in its first slot, cannot be read from the first
    // power-up on: the other slot holds them.
    void aLastingFailureHoldsTheShareAcrossPowerUps_data()
    {
        QTest::addColumn<int>("checksPerRun");
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("renumbered");
        // Not 0: no new file is made from the second power-up on, after a
        // first whose check found the files within their share ("a run"),
        // or beside the counts' file an older program left ("older form").
        // "a first slot unreadable": after such a first run, the first
        // block of the counts' file fails every read.
        QTest::addColumn<int>("noNewFileError");
        QTest::addColumn<QString>("before");
        QTest::newRow("one check a run, EIO at every read") << 1 << Step::Read << EIO << false << 0 << "";
        QTest::newRow("two checks a run, EIO at every read") << 2 << Step::Read << EIO << false << 0 << "";
        QTest::newRow("one check a run, EROFS at every exchange") << 1 << Step::Exchange << EROFS << false << 0 << "";
        QTest::newRow("one check a run, EIO at every read, the files numbered anew at each power-up")
            << 1 << Step::Read << EIO << true << 0 << "";
        QTest::newRow("one check a run, no new file (ENOSPC)") << 1 << Step::None << ENOSPC << false << ENOSPC
                                                               << "a run";
        QTest::newRow("one check a run, no new file (EDQUOT)") << 1 << Step::None << EDQUOT << false << EDQUOT
                                                               << "a run";
        QTest::newRow("one check a run, no new file, the counts' file of an older program")
            << 1 << Step::None << ENOSPC << false << ENOSPC << "older form";
        QTest::newRow("one check a run, EIO at every read, the counts' first slot unreadable")
            << 1 << Step::Read << EIO << false << 0 << "a first slot unreadable";
    }
    void aLastingFailureHoldsTheShareAcrossPowerUps()
    {
        QFETCH(int, checksPerRun);
        QFETCH(Step, step);
        QFETCH(int, error);
        QFETCH(bool, renumbered);
        QFETCH(int, noNewFileError);
        QFETCH(QString, before);
        QVERIFY(plantSpread());
        const QString countsFile = platform::unitfiles::faultFile(platform::unitfiles::kDayLogFailedCuts);
        QVERIFY(testsupport::RelocatedTree::write(
            platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder), spreadRecord()));
        DDU_Select = 3;
        busImage().Loco_parameter.word[12] = 3; // an ICP node: lines are written
        publishImage();
        const auto restore = qScopeGuard([] { DDU_Select = 0; });
        QDateTime clock(kToday, QTime(6, 0));
        qint64 steadyMs = 0;
        const auto wake = [&](locodata_update_thread &logger) {
            clock = clock.addSecs(1);
            steadyMs += 1000;
            platform::setFixedNow(clock);
            platform::setFixedSteadyMs(steadyMs);
            logger.write_loco_data();
        };
        if (before == "a run" || before == "a first slot unreadable") {
            // Within the share on a larger card: nothing is cut, the
            // counts' file is made, holding none.
            platform::setFileSystemBytesSource([](const QString &) { return 100 * kWideFileSystem; });
            locodata_update_thread first;
            wake(first);
            platform::setFileSystemBytesSource([](const QString &) { return kWideFileSystem; });
            QVERIFY(FailedCutsFile(countsFile).load().empty());
        } else if (before == "older form") {
            QVERIFY(testsupport::RelocatedTree::write(countsFile,
                                                      "day-log failed cuts 1\n2026-12-01 2049 1311 474000 2\n"));
        }
        const qint64 countsInode = QFileInfo(countsFile).exists() ? inodeOf(countsFile) : 0;
        if (before == "a first slot unreadable") {
            badBlockAt = 0;
            badInode = ino_t(countsInode);
        }
        testsupport::LimitedLog log;
        if (noNewFileError != 0) {
            // A card that says nothing of its files, as vfat.
            platform::setFreeFilesSource([](const QString &) { return qint64(-1); });
            noNewFile = noNewFileError;
        } else {
            failLasting(kTwoDaysAgo, step, error);
        }
        int checks = 0;
        for (int run = 1; checks < 8; ++run) {
            auto logger = std::make_unique<locodata_update_thread>();
            // A check at the run's first wake-up, then one every
            // kShareCheckLines lines.
            const int wakes = (checksPerRun - 1) * locodata_update_thread::kShareCheckLines + 1;
            for (int at = 0; at < wakes; ++at) {
                wake(*logger);
                if (at % locodata_update_thread::kShareCheckLines != 0)
                    continue;
                ++checks;
                const QString where = QStringLiteral("run %1, check %2: ").arg(run).arg(checks);
                if (checks < locodata_update_thread::kLastingCutFailures) {
                    QCOMPARE(fired.load(), checks);
                    QCOMPARE(testsupport::RelocatedTree::read(dayFile(kTwoDaysAgo)), kTwoDaysAgoLines);
                    QCOMPARE(testsupport::RelocatedTree::read(dayFile(kYesterday)), kOlderLines);
                    continue;
                }
                QVERIFY2(heldBytes() <= kShare,
                         qPrintable(where + QStringLiteral("%1 bytes held, the share %2").arg(heldBytes()).arg(kShare)));
                QVERIFY2(!QFile::exists(dayFile(kTwoDaysAgo)), qPrintable(where + "the file that fails is held"));
                QVERIFY(kOlderLines.endsWith(testsupport::RelocatedTree::read(dayFile(kYesterday))));
            }
            logger.reset(); // a power cut
            clock = clock.addSecs(600);
            steadyMs += 600000;
            if (renumbered)
                for (const QDate &day : {kTwoDaysAgo, kYesterday, kToday})
                    QVERIFY(!QFile::exists(dayFile(day)) || numberAnew(dayFile(day)));
        }
        noNewFile = 0;
        // The counts went with the file: nothing is left to carry over.
        QVERIFY(QFile::exists(countsFile));
        QVERIFY(FailedCutsFile(countsFile).load().empty());
        if (noNewFileError != 0)
            QCOMPARE(inodeOf(countsFile), countsInode);
        const QByteArray failed = cutFailed(kTwoDaysAgo, error);
        const testsupport::Written written = log.finish();
        QCOMPARE(written.timesOf(failed + kTriedAgain), qint64(locodata_update_thread::kLastingCutFailures - 1));
        QCOMPARE(written.timesOf(failed + kGoesWhole), qint64(1));
        QCOMPARE(written.linesWith("unable to save " + countsFile.toLocal8Bit()), 0);
    }

    // The record of the day files' write order on a card that makes no new
    // file from some power-up on: after a run on it while it still could
    // (the record made then), or with the record of the older form an
    // older program saved (never made anew): over the runs after, each cut
    // short by a power cut, the record is saved in place, the one file
    // throughout, and each start reads what the run before saved (its run,
    // its running time, today's file as last written). No save is said to
    // fail.
    void theWriteOrderIsSavedOnACardWithNoFreeFile_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("noneTold");
        QTest::addColumn<bool>("olderForm");
        QTest::newRow("ENOSPC, made by a run") << ENOSPC << false << false;
        QTest::newRow("EDQUOT, made by a run") << EDQUOT << false << false;
        QTest::newRow("ENOSPC and no free file told, made by a run") << ENOSPC << true << false;
        QTest::newRow("ENOSPC, the older form") << ENOSPC << false << true;
        QTest::newRow("ENOSPC and no free file told, the older form") << ENOSPC << true << true;
    }
    void theWriteOrderIsSavedOnACardWithNoFreeFile()
    {
        QFETCH(int, error);
        QFETCH(bool, noneTold);
        QFETCH(bool, olderForm);
        QVERIFY(plantSpread());
        // Within the share: nothing is cut.
        platform::setFileSystemBytesSource([](const QString &) { return 100 * kWideFileSystem; });
        const QString orderFile = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        Wakes wakes;
        if (olderForm) {
            QVERIFY(testsupport::RelocatedTree::write(orderFile, spreadRecord()));
        } else {
            locodata_update_thread first;
            wakes.wake(first, 20);
            wakes.powerOff();
        }
        const qint64 inode = inodeOf(orderFile);
        std::optional<DayLogWriteOrder> before = WriteOrderFile(orderFile).load();
        QVERIFY(before.has_value());
        testsupport::LimitedLog log;
        makeNoNewFile(error, noneTold);
        for (int run = 1; run <= 4; ++run) {
            const QString where = QStringLiteral("after run %1: ").arg(run);
            {
                locodata_update_thread logger;
                wakes.wake(logger, 20);
            } // a power cut
            wakes.powerOff();
            const std::optional<DayLogWriteOrder> saved = WriteOrderFile(orderFile).load();
            QVERIFY2(saved.has_value(), qPrintable(where + "no record"));
            QVERIFY2(saved->run() == before->run() + 1,
                     qPrintable(where + QStringLiteral("run %1 saved, the run before %2").arg(saved->run()).arg(before->run())));
            QVERIFY2(saved->savedRunningMs() >= before->savedRunningMs() + locodata_update_thread::kFirstMinuteSaveMs,
                     qPrintable(where + QStringLiteral("running %1 ms saved, %2 before")
                                            .arg(saved->savedRunningMs())
                                            .arg(before->savedRunningMs())));
            QVERIFY2(saved->lastWrittenMs(kToday) > before->lastWrittenMs(kToday), qPrintable(where + "today's file"));
            before = saved;
        }
        QVERIFY(fired.load() == 0);
        QCOMPARE(inodeOf(orderFile), inode);
        // Made at its full size; the older form's file grown only as far
        // as the second slot's saves reach.
        QVERIFY(olderForm ? QFileInfo(orderFile).size() <= WriteOrderFile::kMaxBytes
                          : QFileInfo(orderFile).size() == WriteOrderFile::kMaxBytes);
        noNewFile = 0;
        QCOMPARE(log.finish().linesWith("unable to save the record"), 0);
    }

    // A card that can make no new file at the logger's first check (its
    // creations refused, maybe no free file told): neither record can be
    // made then. Once a file can be made again, in that run or after a
    // power cut, the next save makes each: the counts' file at the next
    // check, the write order at its next save; and each is then written
    // over in place.
    void theRecordsAreMadeOnceAFileCanBe_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("noneTold");
        QTest::addColumn<bool>("powerCut");
        QTest::newRow("ENOSPC") << ENOSPC << false << false;
        QTest::newRow("EDQUOT") << EDQUOT << false << false;
        QTest::newRow("ENOSPC, no free file told") << ENOSPC << true << false;
        QTest::newRow("ENOSPC, a power cut before a file can be made") << ENOSPC << false << true;
    }
    void theRecordsAreMadeOnceAFileCanBe()
    {
        QFETCH(int, error);
        QFETCH(bool, noneTold);
        QFETCH(bool, powerCut);
        QVERIFY(plantSpread());
        platform::setFileSystemBytesSource([](const QString &) { return 100 * kWideFileSystem; });
        const QString countsFile = platform::unitfiles::faultFile(platform::unitfiles::kDayLogFailedCuts);
        const QString orderFile = platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder);
        Wakes wakes;
        auto run = std::make_unique<locodata_update_thread>();
        makeNoNewFile(error, noneTold);
        wakes.wake(*run, powerCut ? 30 : 1);
        QVERIFY(!QFile::exists(countsFile) && !QFile::exists(orderFile));
        if (powerCut) {
            run = std::make_unique<locodata_update_thread>();
            wakes.powerOff();
            wakes.wake(*run, 30);
            QVERIFY(!QFile::exists(countsFile) && !QFile::exists(orderFile));
        }
        locodata_update_thread &logger = *run;
        makeNoNewFile(0, false);
        // To the next check, past the first minute's saves of the record.
        wakes.wake(logger, locodata_update_thread::kShareCheckLines);
        QVERIFY2(QFile::exists(countsFile), "the counts' file is not made");
        QVERIFY2(QFile::exists(orderFile), "the write order's file is not made");
        QCOMPARE(countsFilesMade.load(), 1);
        const qint64 countsInode = inodeOf(countsFile);
        const qint64 orderInode = inodeOf(orderFile);
        wakes.wake(logger, locodata_update_thread::kShareCheckLines);
        QCOMPARE(inodeOf(countsFile), countsInode);
        QCOMPARE(inodeOf(orderFile), orderInode);
        QCOMPARE(countsFilesMade.load(), 1);
        QCOMPARE(orderFilesMade.load(), 1);
        QVERIFY(FailedCutsFile(countsFile).load().empty());
        const std::optional<DayLogWriteOrder> saved = WriteOrderFile(orderFile).load();
        QVERIFY(saved.has_value() && saved->knows(kToday));
    }

    // The counts as saved: read back as they were; any text not exactly
    // of their form, or of the form an older program saved, is none (the
    // counts start over, taking nothing). A number is read only as the
    // counts write it: no sign, no space, no leading zero.
    void failedCutsReadBackOnlyInTheirForm_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("firstForm");
        QTest::addColumn<QByteArray>("read"); // as saved again; "-": refused
        const QByteArray two = "2026-12-12 474000 2\n2026-12-14 79000 5\n";
        const auto row = [](const char *name, const QByteArray &text, const QByteArray &read) {
            QTest::newRow(name) << text << false << read;
        };
        row("two files", two, two);
        row("no file", "", "");
        row("cut short", "2026-12-12 474000 2", "-");
        row("a field missing", "2026-12-12 2\n", "-");
        row("no failure", "2026-12-12 474000 0\n", "-");
        row("a sign", "2026-12-12 -474000 2\n", "-");
        row("a plus", "2026-12-12 474000 +2\n", "-");
        row("a leading zero in the size", "2026-12-12 0474000 2\n", "-");
        row("a leading zero in the count", "2026-12-12 474000 02\n", "-");
        row("a space more", "2026-12-12  474000 2\n", "-");
        row("a space at the end", "2026-12-12 474000 2 \n", "-");
        row("another spelling of the day", "2026-12-2 474000 2\n", "-");
        row("no such day", "2026-02-30 474000 2\n", "-");
        row("a file twice", "2026-12-12 474000 2\n2026-12-12 474000 1\n", "-");
        row("a count past an int", "2026-12-12 474000 2147483648\n", "-");
        const QByteArray first = "day-log failed cuts 1\n";
        const auto firstRow = [](const char *name, const QByteArray &text, const QByteArray &read) {
            QTest::newRow(name) << text << true << read;
        };
        firstRow("older form: two files", first + "2026-12-12 2049 1311 474000 2\n2026-12-14 2049 77 79000 5\n", two);
        firstRow("older form: no file", first, "");
        firstRow("older form: a leading zero in the inode", first + "2026-12-12 2049 01311 474000 2\n", "-");
        firstRow("older form: a device past 64 bits", first + "2026-12-12 99999999999999999999 1311 474000 2\n",
                 "-");
        firstRow("older form: a field missing", first + "2026-12-12 2049 474000 2\n", "-");
        firstRow("another form", "day-log failed cuts 3\n2026-12-12 2049 1311 474000 2\n", "-");
    }
    void failedCutsReadBackOnlyInTheirForm()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, firstForm);
        QFETCH(QByteArray, read);
        const std::optional<FailedCuts> counts = firstForm ? FailedCuts::fromFirstForm(text) : FailedCuts::fromBytes(text);
        QCOMPARE(counts.has_value(), read != "-");
        if (!counts)
            return;
        QCOMPARE(counts->toBytes(), read);
        // A count read goes on from where it was, for the file of its day
        // as long as it is no smaller, whatever its inode.
        FailedCuts carried = *counts;
        QCOMPARE(carried.failed({kTwoDaysAgo, 474079}), counts->empty() ? 1 : 3);
        FailedCuts smaller = *counts;
        QCOMPARE(smaller.failed({kTwoDaysAgo, 473921}), 1);
    }

    // The first save over a counts' file of the older form, cut short by a
    // power cut at any byte: the file grown to its second slot, with
    // nothing or a part of the save there. The next start reads the older
    // counts, and once the save is whole the new ones.
    void aFirstSaveOverTheOlderFormCutShortKeepsItsCounts()
    {
        const QString countsFile = platform::unitfiles::faultFile(platform::unitfiles::kDayLogFailedCuts);
        const QByteArray older = "day-log failed cuts 1\n2026-12-12 2049 1311 474000 2\n";
        QVERIFY(testsupport::RelocatedTree::write(countsFile, older));
        FailedCutsFile file(countsFile);
        FailedCuts counts = file.load();
        QCOMPARE(counts.toBytes(), QByteArray("2026-12-12 474000 2\n"));
        QCOMPARE(counts.failed({kTwoDaysAgo, 474079}), 3);
        int error = 0;
        QVERIFY(file.save(counts, &error));
        const QByteArray after = testsupport::RelocatedTree::read(countsFile);
        const QByteArray saved = "2026-12-12 474079 3\n";
        constexpr qint64 kSlot = FailedCutsFile::kSlotBytes;
        const qint64 written = after.indexOf(saved, kSlot) + saved.size() - kSlot;
        QVERIFY(written > saved.size());
        for (qint64 cut = 0; cut <= written; ++cut) {
            const QByteArray torn = older + QByteArray(kSlot - older.size(), '\0') + after.mid(kSlot, cut);
            QVERIFY(testsupport::RelocatedTree::write(countsFile, torn));
            QCOMPARE(FailedCutsFile(countsFile).load().toBytes(),
                     cut < written ? QByteArray("2026-12-12 474000 2\n") : saved);
        }
    }

    // A slot of the counts' file that cannot be read over any number of
    // saves (each at a start of its own, or all in one run), more than an
    // older program's round of three numbers: the other slot takes them
    // all, and when the slot reads again at a later start, the counts saved
    // last are read, not the slot's own. The slot that fails held the
    // counts saved before the newest, or the newest (a block gone bad under
    // its write: the starts meanwhile read the ones before).
    void theCountsSavedLastWinWhenASlotReadsAgain_data()
    {
        QTest::addColumn<bool>("newestUnreadable");
        QTest::addColumn<bool>("startEachSave");
        QTest::newRow("the older slot, one run") << false << false;
        QTest::newRow("the older slot, a start each save") << false << true;
        QTest::newRow("the newest slot, one run") << true << false;
        QTest::newRow("the newest slot, a start each save") << true << true;
    }
    void theCountsSavedLastWinWhenASlotReadsAgain()
    {
        QFETCH(bool, newestUnreadable);
        QFETCH(bool, startEachSave);
        const QString countsFile = platform::unitfiles::faultFile(platform::unitfiles::kDayLogFailedCuts);
        const auto counts = [](int failures) {
            return "2026-12-12 474000 " + QByteArray::number(failures) + "\n";
        };
        const auto save = [&](FailedCutsFile &file, int failures) {
            int error = 0;
            const std::optional<FailedCuts> saved = FailedCuts::fromBytes(counts(failures));
            return saved && file.save(*saved, &error) && error == 0;
        };
        for (int meanwhile = 1; meanwhile <= 7; ++meanwhile) {
            const QString where = QStringLiteral("%1 saves while it failed: ").arg(meanwhile);
            QVERIFY(!QFile::exists(countsFile) || QFile::remove(countsFile));
            auto file = std::make_unique<FailedCutsFile>(countsFile);
            QVERIFY(file->load().empty());
            // Made with the first counts in the first slot, the second in
            // the second, the third in the first again.
            for (int failures = 1; failures <= 3; ++failures)
                QVERIFY(save(*file, failures));
            badBlockAt = newestUnreadable ? 0 : FailedCutsFile::kSlotBytes;
            badInode = ino_t(inodeOf(countsFile));
            int last = 3;
            file = std::make_unique<FailedCutsFile>(countsFile);
            QCOMPARE(file->load().toBytes(), counts(newestUnreadable ? 2 : 3));
            for (int n = 1; n <= meanwhile; ++n) {
                if (startEachSave && n > 1) {
                    file = std::make_unique<FailedCutsFile>(countsFile);
                    QCOMPARE(file->load().toBytes(), counts(last));
                }
                QVERIFY(save(*file, ++last));
            }
            QVERIFY(badReads.load() > 0);
            badInode = 0;
            QVERIFY2(FailedCutsFile(countsFile).load().toBytes() == counts(last),
                     qPrintable(where + "read " + FailedCutsFile(countsFile).load().toBytes()));
            QCOMPARE(QFileInfo(countsFile).size(), qint64(FailedCutsFile::kMaxBytes));
        }
    }

    // A block of a slot's room past its record that cannot be read: the
    // blank a save never writes again, the part of the card that ages
    // (most of each slot: the records are far smaller than their room).
    // The slot's record is still read, the newest, and the saves after go
    // on taking turns, so one of them cut short leaves the record before.
    void aSlotUnreadablePastItsRecordKeepsIt_data()
    {
        QTest::addColumn<bool>("writeOrder");
        QTest::addColumn<int>("newestSlot");
        QTest::newRow("the counts, the first slot the newest") << false << 0;
        QTest::newRow("the counts, the second slot the newest") << false << 1;
        QTest::newRow("the write order, the first slot the newest") << true << 0;
        QTest::newRow("the write order, the second slot the newest") << true << 1;
    }
    void aSlotUnreadablePastItsRecordKeepsIt()
    {
        QFETCH(bool, writeOrder);
        QFETCH(int, newestSlot);
        const QString path = platform::unitfiles::faultFile(writeOrder ? platform::unitfiles::kDayLogWriteOrder
                                                                       : platform::unitfiles::kDayLogFailedCuts);
        const qint64 slotBytes = writeOrder ? WriteOrderFile::kSlotBytes : FailedCutsFile::kSlotBytes;
        // Each record tells its save by a number n: the counts of n
        // failures, the write order of run n.
        const auto orderOf = [](int n) {
            return "day-log write order 2\nrunning " + QByteArray::number(n * 1000) + "\nrun " + QByteArray::number(n)
                + "\n";
        };
        const auto countsOf = [](int n) { return "2026-12-12 474000 " + QByteArray::number(n) + "\n"; };
        // A run's record file: read once, then saved.
        struct Run {
            std::optional<WriteOrderFile> order;
            std::optional<FailedCutsFile> counts;
        };
        const auto start = [&](Run *run) {
            run->order.reset();
            run->counts.reset();
            if (writeOrder) {
                run->order.emplace(path);
                const std::optional<DayLogWriteOrder> read = run->order->load();
                return read ? int(read->run()) : -1;
            }
            run->counts.emplace(path);
            const QByteArray read = run->counts->load().toBytes();
            return read.isEmpty() ? -1 : read.split(' ').last().trimmed().toInt();
        };
        const auto saveIn = [&](Run *run, int n) {
            int error = 0;
            if (writeOrder)
                return run->order->save(orderOf(n), &error);
            const std::optional<FailedCuts> counts = FailedCuts::fromBytes(countsOf(n));
            return counts && run->counts->save(*counts, &error);
        };
        Run made;
        QCOMPARE(start(&made), -1);
        // Saves 1, 2, 3 go to the first slot, the second, the first.
        const int newest = newestSlot == 0 ? 3 : 2;
        for (int n = 1; n <= newest; ++n)
            QVERIFY(saveIn(&made, n));
        badInode = ino_t(inodeOf(path));
        badBlockAt = (newestSlot + 1) * slotBytes - kBadBlockBytes;

        Run run;
        const int read = start(&run);
        QVERIFY(badReads.load() > 0);
        QVERIFY2(read == newest,
                 qPrintable(QStringLiteral("read the record of save %1, not %2").arg(read).arg(newest)));
        QVERIFY(saveIn(&run, newest + 1));
        QVERIFY(saveIn(&run, newest + 2));
        // The last save cut short (a byte of its record never written):
        // the one before it stands.
        badInode = 0;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        const QByteArray last = writeOrder ? orderOf(newest + 2) : countsOf(newest + 2);
        const qint64 at = bytes.indexOf(last);
        QVERIFY(at > 0 && file.seek(at + 1) && file.write("#") == 1);
        file.close();
        badInode = ino_t(inodeOf(path));
        Run after;
        const int left = start(&after);
        QVERIFY2(left == newest + 1,
                 qPrintable(QStringLiteral("after a cut save %1 read the record of save %2, not %3")
                                .arg(newest + 2)
                                .arg(left)
                                .arg(newest + 1)));
    }

    // A folder at the name of the counts' file, which no file can replace:
    // a save fails at once, writing nothing, however often the checks try
    // (the logger's saves after checks with no cut failing among them).
    // Anything else planted there is replaced by the file, made whole.
    void aFolderAtTheCountsNameCostsNoWrites()
    {
        const QString countsFile = platform::unitfiles::faultFile(platform::unitfiles::kDayLogFailedCuts);
        QVERIFY(QDir().mkpath(countsFile));
        FailedCutsFile file(countsFile);
        QVERIFY(file.load().empty());
        for (int check = 1; check <= 3; ++check) {
            int error = 0;
            QVERIFY(!file.save(FailedCuts(), &error));
            QCOMPARE(error, EISDIR);
        }
        QCOMPARE(countsFilesMade.load(), 0);
        QVERIFY(QFileInfo(countsFile).isDir());
        QVERIFY(QDir().rmdir(countsFile));
        QVERIFY(QFile::link(dayFile(kToday), countsFile));
        int error = 0;
        QVERIFY(file.save(FailedCuts(), &error));
        QCOMPARE(countsFilesMade.load(), 1);
        QVERIFY(QFileInfo(countsFile).isFile() && !QFileInfo(countsFile).isSymLink());
        QCOMPARE(QFileInfo(countsFile).size(), qint64(FailedCutsFile::kMaxBytes));
    }

    // The counts a start reads are parsed within their bound: a text of
    // many short lines (damage), in either form, is refused before it is
    // cut into lines, taking no more memory than the counts at their
    // largest (as many files as may be cut, each line at its longest).
    void failedCutsAreParsedWithinTheirBound()
    {
        if (!kAllocationsCounted)
            QSKIP("the sanitizer's allocator takes the allocations");
        const auto allocationsOf = [](const std::function<void()> &parse) {
            allocations = 0;
            countingAllocations = true;
            parse();
            countingAllocations = false;
            return allocations;
        };
        QByteArray largest;
        for (int file = 0; file < FailedCuts::kMaxFiles; ++file)
            largest += QDate(2026, 1, 1).addDays(file).toString(Qt::ISODate).toLatin1() + " 999999999999999999 "
                + QByteArray::number(std::numeric_limits<int>::max()) + "\n";
        QCOMPARE(largest.size(), qsizetype(FailedCuts::kMaxFiles * FailedCuts::kMaxLineBytes));
        const qint64 atTheBound = allocationsOf([&] { QVERIFY(FailedCuts::fromBytes(largest)); });
        QByteArray shortLines;
        while (shortLines.size() + 2 <= largest.size())
            shortLines += "1\n";
        QByteArray firstForm = "day-log failed cuts 1\n";
        while (firstForm.size() + 2 <= FailedCuts::kMaxFirstFormBytes)
            firstForm += "1\n";
        const qint64 ofShortLines = allocationsOf([&] { QVERIFY(!FailedCuts::fromBytes(shortLines)); });
        const qint64 ofFirstForm = allocationsOf([&] { QVERIFY(!FailedCuts::fromFirstForm(firstForm)); });
        QVERIFY2(ofShortLines <= atTheBound && ofFirstForm <= atTheBound,
                 qPrintable(QStringLiteral("allocations: %1 for the counts at their largest, %2 for %3 short lines, "
                                           "%4 for %5 in the older form")
                                .arg(atTheBound)
                                .arg(ofShortLines)
                                .arg(shortLines.count('\n'))
                                .arg(ofFirstForm)
                                .arg(firstForm.count('\n'))));
    }

    // A count at the top of its type stays there (a lasting failure it
    // counts), never turning into one the next start refuses.
    void aCountStopsAtItsTop()
    {
        std::optional<FailedCuts> counts = FailedCuts::fromBytes("2026-12-12 474000 2147483647\n");
        QVERIFY(counts);
        for (int again = 0; again < 2; ++again)
            QCOMPARE(counts->failed({kTwoDaysAgo, 474000}), std::numeric_limits<int>::max());
        QCOMPARE(counts->toBytes(), QByteArray("2026-12-12 474000 2147483647\n"));
        QVERIFY(FailedCuts::fromBytes(counts->toBytes()));
    }

    // A file the check plans to remove (last written over 72 hours of
    // running ago) that cannot be removed, at every check: it stays, and
    // the lines written next longest ago go in its place, so the share
    // holds; today's file keeps every line. Each failure is said under
    // one text, none lost.
    void aRemovalThatKeepsFailingLetsTheNextOldestLinesGo()
    {
        QVERIFY(plant(agedRecord(),
                      {{kTwoDaysAgo, kTwoDaysAgoLines}, {kYesterday, kOlderLines}, {kToday, kTodaysFirstLines}}));
        running = kLongRunningMs;
        testsupport::LimitedLog log;
        failLasting(kTwoDaysAgo, Step::None, 0, EROFS);
        constexpr int kChecks = 6;
        for (int check = 1; check <= kChecks; ++check) {
            QVERIFY(logAndCheck());
            QVERIFY2(heldBytes() <= kShare, qPrintable(QStringLiteral("check %1: %2 bytes held, the share %3")
                                                           .arg(check)
                                                           .arg(heldBytes())
                                                           .arg(kShare)));
            QCOMPARE(testsupport::RelocatedTree::read(dayFile(kTwoDaysAgo)), kTwoDaysAgoLines);
            const QByteArray yesterday = testsupport::RelocatedTree::read(dayFile(kYesterday));
            QVERIFY(yesterday.size() < kOlderLines.size() && kOlderLines.endsWith(yesterday));
            QCOMPARE(testsupport::RelocatedTree::read(dayFile(kToday)), todayWritten);
            QVERIFY2(cutTemporaries().isEmpty(), qPrintable(cutTemporaries().join(", ")));
        }
        const testsupport::Written written = log.finish();
        QCOMPARE(written.timesOf("ddu.daylog: Unable to remove " + dayFile(kTwoDaysAgo).toLocal8Bit() + ": "
                                 + std::strerror(EROFS)),
                 qint64(refusedRemovals));
        QVERIFY(refusedRemovals > 1);
        QCOMPARE(written.linesWith(kStaysOver), 0);
    }

    // A failure that clears after one or two checks, or that comes again
    // only after a cut was made, or to a file put in the place of the one
    // that failed, takes nothing extra: the file is cut as without a
    // failure, by what is over the share and the spare, not removed.
    void aFailureThatClearsTakesNothingExtra_data()
    {
        QTest::addColumn<int>("failingChecks");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("one check") << 1 << false;
        QTest::newRow("two checks") << 2 << false;
        QTest::newRow("two checks, another, smaller file in its place at the third") << 2 << true;
    }
    void aFailureThatClearsTakesNothingExtra()
    {
        QFETCH(int, failingChecks);
        QFETCH(bool, replaced);
        QVERIFY(plantSpread());
        LogCapture log;
        failLasting(kTwoDaysAgo, Step::Read, EIO);
        for (int check = 1; check <= failingChecks; ++check)
            QVERIFY(logAndCheck());
        QCOMPARE(fired.load(), failingChecks);
        QByteArray held = kTwoDaysAgoLines;
        if (replaced) {
            // The same lines but the first, another file: smaller than the
            // one that failed, it is not that file.
            held = kTwoDaysAgoLines.mid(int(kLine));
            const QString path = dayFile(kTwoDaysAgo);
            QVERIFY(testsupport::RelocatedTree::write(path + ".new", held));
            QCOMPARE(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
            QVERIFY(logAndCheck());
            QCOMPARE(fired.load(), failingChecks + 1);
        }
        QCOMPARE(testsupport::RelocatedTree::read(dayFile(kTwoDaysAgo)), held);
        QVERIFY(!linesWith(log, "it stays, tried again").isEmpty());
        QVERIFY(linesWith(log, "goes whole").isEmpty());

        // Cleared: what goes is what is over the share and at most the
        // spare, to the line, the oldest first; today's file keeps every
        // line.
        armed = Step::None;
        QVERIFY(logAndCheck());
        const auto cutAsWithoutAFailure = [&] {
            QVERIFY(kTwoDaysAgoLines.endsWith(testsupport::RelocatedTree::read(dayFile(kTwoDaysAgo))));
            QVERIFY(kOlderLines.endsWith(testsupport::RelocatedTree::read(dayFile(kYesterday))));
            QCOMPARE(testsupport::RelocatedTree::read(dayFile(kToday)), todayWritten);
            QVERIFY2(heldBytes() <= kShare && heldBytes() > kShare - kSpare - kLine,
                     qPrintable(QString::number(heldBytes())));
        };
        cutAsWithoutAFailure();
        QVERIFY(QFile::exists(dayFile(kTwoDaysAgo)));
        QCOMPARE(testsupport::RelocatedTree::read(dayFile(kYesterday)), kOlderLines);

        // Failing again, the count starts over: the file stays.
        failLasting(kTwoDaysAgo, Step::Read, EIO);
        const int before = fired;
        const QByteArray kept = testsupport::RelocatedTree::read(dayFile(kTwoDaysAgo));
        for (int check = 0; check < 5 && fired == before; ++check)
            QVERIFY(logAndCheck());
        QCOMPARE(fired.load(), before + 1);
        QCOMPARE(testsupport::RelocatedTree::read(dayFile(kTwoDaysAgo)), kept);
        QVERIFY(linesWith(log, "goes whole").isEmpty());
        armed = Step::None;
        QVERIFY(logAndCheck());
        cutAsWithoutAFailure();
    }

    // Today's file under a clock stuck at its date, with one unreadable
    // block near its newest end: its cut fails, and a failure that lasts
    // is paid once, not at every check until the cut point passes the
    // block. Over a day the cuts' temporaries write about what they write
    // without the fault, the cuts come as often, the files hold their
    // share but at the checks that tell the failure lasting, and today's
    // file loses only the lines that touch the block. The block read
    // either way a kernel may read it; a power-up, which forgets where the
    // read failed, pays for it once more; a stretch longer than a check
    // reads is passed at the logger's next wake-ups.
    void anUnreadableBlockInTodaysFileIsPaidOnce_data()
    {
        QTest::addColumn<bool>("shortBeforeIt");
        QTest::addColumn<int>("powerUpAfter");
        QTest::addColumn<qint64>("stretchAt");
        QTest::addColumn<qint64>("stretchBytes");
        QTest::newRow("a read over the block fails whole") << false << 0 << kBadBlock << kBadBlockBytes;
        QTest::newRow("a read stops short before the block") << true << 0 << kBadBlock << kBadBlockBytes;
        QTest::newRow("a power-up between the second failure and the third")
            << false << 3 << kBadBlock << kBadBlockBytes;
        QTest::newRow("a stretch of 1.5 MiB") << true << 0 << kLongStretch << kLongStretchBytes;
        QTest::newRow("a stretch of as many blocks as a check reads")
            << false << 0 << kLongStretch << platform::kMostFailingReads * kBadBlockBytes;
    }
    void anUnreadableBlockInTodaysFileIsPaidOnce()
    {
        QFETCH(bool, shortBeforeIt);
        QFETCH(int, powerUpAfter);
        QFETCH(qint64, stretchAt);
        QFETCH(qint64, stretchBytes);
        const qint64 most = platform::kMostFailingReads;
        shortBeforeBadBlock = shortBeforeIt;
        StuckDay faulty;
        bool blockFileGone = false;
        testsupport::Written written;
        const QByteArray failed = cutFailed(kToday, EIO); // in this tree
        {
            testsupport::LimitedLog log;
            logAStuckDay(&faulty, stretchAt, stretchBytes, powerUpAfter);
            if (QTest::currentTestFailed())
                return;
            blockFileGone = badInode.load() == 0;
            written = log.finish();
        }
        // The same day without the fault.
        tree.reset();
        tree = std::make_unique<testsupport::RelocatedTree>(testsupport::busTree());
        QVERIFY(tree->isValid());
        failedCuts = FailedCuts();
        running = kRunningMs;
        StuckDay clean;
        logAStuckDay(&clean);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(clean.checksOver, 0);
        const QString costs = QStringLiteral("with the fault: %1; without: %2").arg(faulty.text(), clean.text());
        // Paid once: no more checks over the share than those that tell
        // the failure lasting (a stretch longer than a check reads is
        // passed at the wake-ups after the third), by no more than their
        // lines.
        const int checksOver = locodata_update_thread::kLastingCutFailures - 1;
        QVERIFY2(faulty.checksOver <= checksOver && faulty.mostOver <= (checksOver + 1) * kCheckBytes,
                 qPrintable(costs));
        QVERIFY2(faulty.cutBytes <= clean.cutBytes + (powerUpAfter > 0 ? 2 : 1) * kStuckShare, qPrintable(costs));
        QVERIFY2(faulty.cuts <= clean.cuts + 1, qPrintable(costs));
        // No check reads more blocks that fail than it says.
        QVERIFY2(faulty.mostBadReads <= most,
                 qPrintable(QStringLiteral("%1 failing reads in one check").arg(faulty.mostBadReads)));
        // Nothing lost beyond the planned cut but the lines that touch the
        // stretch: the file that held it was cut around it.
        QVERIFY2(blockFileGone, "the file that holds the unreadable block is still today's");
        const QByteArray expected =
            linesKeptAround(faulty.blockFileBefore, faulty.blockFileFrom, stretchAt, stretchBytes);
        QVERIFY2(faulty.blockFileAfter == expected,
                 qPrintable(costs + QStringLiteral("; %1 bytes kept, %2 expected")
                                        .arg(faulty.blockFileAfter.size())
                                        .arg(expected.size())));
        // A stretch longer than a check reads goes on at the next wake-ups.
        QCOMPARE(faulty.checksGoingOn > 0, stretchBytes / kBadBlockBytes >= most);
        QCOMPARE(written.timesOf(failed + kTriedAgain), qint64(locodata_update_thread::kLastingCutFailures - 1));
        QCOMPARE(written.timesOf(failed + kCutAround), qint64(1));
        QCOMPARE(written.timesOf(failed + kGoesOn), qint64(faulty.checksGoingOn));
        QCOMPARE(written.timesOf(failed + kTodayStays), qint64(0));
        QCOMPARE(written.timesOf(kStaysOver), qint64(0));
    }

    // A block that fails every read: the cut at the third check copies
    // the readable lines on both sides of it, so the block costs the
    // lines that touch it and no more. The file keeps what the cut
    // without the fault keeps from its planned point, but those lines:
    // today's file under a stuck clock, the block among its older lines,
    // among the lines this run wrote, or in the middle of a larger share;
    // and another day's file, which no longer goes whole for it.
    void aBadBlockCostsOnlyTheLinesItHolds_data()
    {
        QTest::addColumn<qint64>("fileSystem");
        // Today's file alone, of so many lines (0: the spread files).
        QTest::addColumn<int>("todayLines");
        QTest::addColumn<QDate>("failingDay");
        QTest::addColumn<qint64>("blockAt");
        QTest::newRow("1 MB share, the block in the newest part")
            << kWideFileSystem << 13000 << kToday << 225 * kBadBlockBytes;
        QTest::newRow("1 MB share, the block among the lines this run wrote")
            << kWideFileSystem << 13000 << kToday << 256 * kBadBlockBytes;
        QTest::newRow("4 MB share, the block at 3.6 MB") << kStuckFileSystem << 51000 << kToday << kBadBlock;
        QTest::newRow("another day's file") << kWideFileSystem << 0 << kTwoDaysAgo << 80 * kBadBlockBytes;
    }
    void aBadBlockCostsOnlyTheLinesItHolds()
    {
        QFETCH(qint64, fileSystem);
        QFETCH(int, todayLines);
        QFETCH(QDate, failingDay);
        QFETCH(qint64, blockAt);
        if (todayLines > 0) {
            const QByteArray lines = numberedLines(1, todayLines);
            QVERIFY(plant(todayOnlyRecord(lines.size()), {{kToday, lines}}));
            nextSerial = todayLines + 1;
        } else {
            QVERIFY(plantSpread());
        }
        platform::setFileSystemBytesSource([fileSystem](const QString &) { return fileSystem; });
        platform::setFreeBytesSource([fileSystem](const QString &) { return fileSystem; });
        const qint64 share = fileSystem / 100 * locodata_update_thread::kDayFilesSharePercent;
        const qint64 spare = share / 100 * locodata_update_thread::kCutSparePercent;
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(dayFile(failingDay)).constData(), &status), 0);
        badBlockAt = blockAt;
        badInode = status.st_ino;
        const QByteArray planted = testsupport::RelocatedTree::read(dayFile(failingDay));
        testsupport::LimitedLog log;
        int cutAt = 0;
        QByteArray whole;
        qint64 from = 0;
        for (int check = 1; check <= 6 && cutAt == 0; ++check) {
            const qint64 held = heldBytes() + kCheckBytes;
            QVERIFY(logAndCheck());
            whole = failingDay == kToday ? todayWritten : planted;
            if (testsupport::RelocatedTree::read(dayFile(failingDay)) != whole) {
                cutAt = check;
                from = held - share + spare;
            }
        }
        QCOMPARE(cutAt, locodata_update_thread::kLastingCutFailures);
        const QByteArray kept = testsupport::RelocatedTree::read(dayFile(failingDay));
        const QByteArray expected = linesKeptAround(whole, from, blockAt, kBadBlockBytes);
        QVERIFY2(kept == expected,
                 qPrintable(QStringLiteral("%1 bytes kept where the cut without the fault keeps %2 from byte %3, "
                                           "and %4 but the lines touching the block at %5")
                                .arg(kept.size())
                                .arg(whole.size() - from)
                                .arg(from)
                                .arg(expected.size())
                                .arg(blockAt)));
        QVERIFY(whole.size() - from - kept.size() <= kBadBlockBytes + 2 * kLine);
        if (failingDay != kToday)
            QCOMPARE(testsupport::RelocatedTree::read(dayFile(kToday)), todayWritten);
        QVERIFY2(heldBytes() <= share, qPrintable(QString::number(heldBytes())));
        QVERIFY2(cutTemporaries().isEmpty(), qPrintable(cutTemporaries().join(", ")));
        QCOMPARE(log.finish().timesOf(cutFailed(failingDay, EIO) + kCutAround), qint64(1));
    }

    // Today's file under a stuck clock holds an earlier run's lines at its
    // head, the newest run's after them: a cut around a bad block among
    // the earlier run's lines, at their end or after them leaves the
    // record's parts true to the new file's bytes, so the earlier run's
    // lines kept are still known as older than the other day's, and go
    // first.
    void theWriteOrderStaysTrueAfterACutAround_data()
    {
        QTest::addColumn<qint64>("blockAt");
        QTest::newRow("the block among the earlier run's lines") << 64 * kBadBlockBytes;
        QTest::newRow("the block across the end of the earlier run's lines") << 115 * kBadBlockBytes;
        QTest::newRow("the block among the newest run's lines") << 120 * kBadBlockBytes;
    }
    void theWriteOrderStaysTrueAfterACutAround()
    {
        QFETCH(qint64, blockAt);
        QVERIFY(plant(stuckRecord(), {{kToday, kTwoDaysAgoLines + kTodaysFirstLines}, {kYesterday, kOlderLines}}));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(dayFile(kToday)).constData(), &status), 0);
        badBlockAt = blockAt;
        badInode = status.st_ino;
        for (int check = 1; check <= locodata_update_thread::kLastingCutFailures; ++check)
            QVERIFY(logAndCheck());
        const QByteArray kept = testsupport::RelocatedTree::read(dayFile(kToday));
        QVERIFY2(badInode.load() == 0 && kept.size() < todayWritten.size(), "not cut around the block");
        // The newest run's first line kept: the earlier run's end.
        qint64 earlierEnd = -1;
        for (qint64 at = 0; at < kept.size() && earlierEnd < 0; at += kLine)
            if (!kTwoDaysAgoLines.contains(kept.mid(at, kLine)))
                earlierEnd = at;
        QVERIFY(earlierEnd > 0);
        const std::vector<FilePart> parts = order.partsOf(kToday, kept.size());
        QVERIFY(parts.size() >= 2);
        QVERIFY2(parts.front().bytes == earlierEnd,
                 qPrintable(QStringLiteral("the record's first part ends at byte %1, the earlier run's lines at %2")
                                .arg(parts.front().bytes)
                                .arg(earlierEnd)));
        QVERIFY(parts.front().newest == std::optional<WriteStamp>(WriteStamp{1, 50000}));
    }

    // A block whose every read takes a second, and a power-up between the
    // second failed check and the third, which forgets where the read
    // failed: the third check's first read meets the block again and
    // spends the check's bound on failing reads. The file is not given up
    // for that (another day's gone whole, today's kept and newer lines cut
    // in its place): the cut around goes on at the next wake-up, and costs
    // the lines that touch the block only.
    void aSlowBadBlockAfterAPowerUpIsStillCutAround_data()
    {
        QTest::addColumn<QDate>("failingDay");
        QTest::addColumn<qint64>("blockAt");
        QTest::newRow("another day's file") << kTwoDaysAgo << 80 * kBadBlockBytes;
        QTest::newRow("today's file") << kToday << 225 * kBadBlockBytes;
    }
    void aSlowBadBlockAfterAPowerUpIsStillCutAround()
    {
        QFETCH(QDate, failingDay);
        QFETCH(qint64, blockAt);
        if (failingDay == kToday) {
            const QByteArray lines = numberedLines(1, 13000);
            QVERIFY(plant(todayOnlyRecord(lines.size()), {{kToday, lines}}));
            nextSerial = 13001;
        } else {
            QVERIFY(plantSpread());
        }
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(dayFile(failingDay)).constData(), &status), 0);
        badBlockAt = blockAt;
        badInode = status.st_ino;
        failingReadMs = 1000;
        const QByteArray planted = testsupport::RelocatedTree::read(dayFile(failingDay));
        testsupport::LimitedLog log;
        QByteArray whole;
        qint64 from = 0;
        bool cut = false;
        // A check after `lines` written; the planned cut point of the one
        // that cut.
        const auto logAndCheckLines = [&](int lines) {
            const qint64 held = heldBytes() + lines * kLine;
            if (!logAndCheck(lines))
                return false;
            whole = failingDay == kToday ? todayWritten : planted;
            if (!cut && testsupport::RelocatedTree::read(dayFile(failingDay)) != whole) {
                cut = true;
                from = held - kShare + kSpare;
            }
            return true;
        };
        for (int check = 1; check <= 6 && !cut; ++check) {
            if (check == locodata_update_thread::kLastingCutFailures) // a power-up
                failedCuts = FailedCuts::fromBytes(failedCuts.toBytes()).value_or(FailedCuts());
            QVERIFY(logAndCheckLines(locodata_update_thread::kShareCheckLines));
            // The wake-ups after, each with its line, while the cut around
            // goes on.
            for (int wake = 0; failedCuts.cutAroundUnfinished() && wake < 10; ++wake)
                QVERIFY(logAndCheckLines(1));
        }
        const testsupport::Written written = log.finish();
        const QByteArray failed = cutFailed(failingDay, EIO);
        QCOMPARE(written.timesOf(failed + kGoesWhole), qint64(0));
        QCOMPARE(written.timesOf(failed + kTodayStays), qint64(0));
        QVERIFY2(QFile::exists(dayFile(failingDay)), "the file with the slow block went whole");
        QVERIFY2(cut, "never cut");
        const QByteArray kept = testsupport::RelocatedTree::read(dayFile(failingDay));
        const QByteArray expected = linesKeptAround(whole, from, blockAt, kBadBlockBytes);
        QVERIFY2(kept == expected, qPrintable(QStringLiteral("%1 bytes kept, %2 expected from byte %3")
                                                  .arg(kept.size())
                                                  .arg(expected.size())
                                                  .arg(from)));
        QCOMPARE(written.timesOf(failed + kCutAround), qint64(1));
    }

    // A stretch of 24 blocks that fail every read, each read taking a
    // second (a card's driver retries it), in today's file under the
    // logger itself: no wake-up spends more than the bound on failing
    // reads and the one read that passes it, so every wake-up writes its
    // line; and the cut made once the stretch is passed keeps them all,
    // the stretch costing only the lines that touch it.
    void slowFailingReadsHoldNoWakeUpLong()
    {
        constexpr qint64 kReadMs = 1000;
        constexpr qint64 kStretchAt = 200 * kBadBlockBytes;
        constexpr qint64 kStretchBytes = 24 * kBadBlockBytes;
        const QByteArray planted = numberedLines(1, 13000);
        QVERIFY(plant(todayOnlyRecord(planted.size()), {{kToday, planted}}));
        QVERIFY(testsupport::RelocatedTree::write(
            platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder), todayOnlyRecord(planted.size())));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(dayFile(kToday)).constData(), &status), 0);
        badBlockAt = kStretchAt;
        badBytes = kStretchBytes;
        badInode = status.st_ino;
        failingReadMs = kReadMs;
        DDU_Select = 3;
        busImage().Loco_parameter.word[12] = 3; // an ICP node: lines are written
        publishImage();
        const auto restore = qScopeGuard([] { DDU_Select = 0; });
        QDateTime clock(kToday, QTime(6, 0));
        steadyNow = 0;
        locodata_update_thread logger;
        // The logger's lines, as it appended them.
        QByteArray appended;
        qint64 longest = 0;
        QByteArray kept;
        qint64 from = 0;
        for (int wake = 1; wake <= 4 * locodata_update_thread::kShareCheckLines && kept.isEmpty(); ++wake) {
            const qint64 before = QFileInfo(dayFile(kToday)).size();
            clock = clock.addSecs(1);
            platform::setFixedNow(clock);
            platform::setFixedSteadyMs(steadyNow += 1000);
            const qint64 woke = steadyNow;
            logger.write_loco_data();
            const qint64 took = steadyNow - woke;
            longest = std::max(longest, took);
            clock = clock.addMSecs(took);
            const QByteArray now = testsupport::RelocatedTree::read(dayFile(kToday));
            if (now.size() == before + kLine) {
                appended += now.right(kLine);
                continue;
            }
            // Cut: the line of this wake-up, then the cut.
            appended += now.right(kLine);
            kept = now;
            from = before + kLine - kShare + kSpare;
        }
        QVERIFY2(!kept.isEmpty(), "no cut made");
        QVERIFY2(longest <= platform::kMostFailingReadMs + kReadMs,
                 qPrintable(QStringLiteral("a wake-up took %1 ms").arg(longest)));
        QVERIFY2(kept.endsWith(appended), "lines written meanwhile lost");
        // The survey over the wake-ups writes nothing: the lines are
        // copied once, when it is done.
        QVERIFY2(temporaryBytes <= 2 * kept.size(),
                 qPrintable(QStringLiteral("%1 bytes written to the cuts' temporaries, %2 kept")
                                .arg(temporaryBytes.load())
                                .arg(kept.size())));
        const QByteArray expected = linesKeptAround(planted + appended, from, kStretchAt, kStretchBytes);
        QVERIFY2(kept == expected, qPrintable(QStringLiteral("%1 bytes kept, %2 expected from byte %3")
                                                  .arg(kept.size())
                                                  .arg(expected.size())
                                                  .arg(from)));
    }

    // A read of today's file that failed once and reads again (a read the
    // card got right at its next try), then a cut that fails at every
    // check for another cause (the temporary's sync): the part that read
    // again is no longer taken for unreadable, so no check cuts past it,
    // and each check copies the file at most once, as any cut that keeps
    // failing does. The file keeps every line.
    void aPartThatReadsAgainIsNotCutPast()
    {
        QVERIFY(plant(stuckTodayRecord(), {{kToday, kStuckLines}}));
        platform::setFileSystemBytesSource([](const QString &) { return kStuckFileSystem; });
        platform::setFreeBytesSource([](const QString &) { return kStuckFileSystem; });
        nextSerial = kStuckLineCount + 1;
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(dayFile(kToday)).constData(), &status), 0);
        badBlockAt = kBadBlock;
        badInode = status.st_ino;
        testsupport::LimitedLog log;
        // The second check is the first to cut; its read fails at the block.
        for (int check = 1; check <= 2; ++check)
            QVERIFY(logAndCheck());
        QVERIFY(badReads > 0);
        QCOMPARE(testsupport::RelocatedTree::read(dayFile(kToday)), todayWritten);
        badInode = 0;
        injected = EIO;
        lasting = true;
        armed = Step::Sync;
        for (int check = 3; check <= 8; ++check) {
            const qint64 before = temporaryBytes;
            QVERIFY(logAndCheck());
            const qint64 held = QFileInfo(dayFile(kToday)).size();
            QVERIFY2(temporaryBytes - before <= held,
                     qPrintable(QStringLiteral("check %1: %2 bytes written to temporaries, the file holds %3")
                                    .arg(check)
                                    .arg(temporaryBytes - before)
                                    .arg(held)));
            QCOMPARE(testsupport::RelocatedTree::read(dayFile(kToday)), todayWritten);
            QVERIFY2(cutTemporaries().isEmpty(), qPrintable(cutTemporaries().join(", ")));
        }
        const testsupport::Written written = log.finish();
        QCOMPARE(written.timesOf(cutFailed(kToday, EIO) + kCutAround), qint64(0));
        QCOMPARE(written.timesOf(cutFailed(kToday, EIO) + kTodayStays), qint64(8 - 4 + 1));
    }

    // A file's failed cuts count until a cut of it is made, whatever
    // checks fall between: one that needs no cut of it (the files under
    // their share) neither counts nor clears. The third failure has the
    // file go whole, and the log says what was counted.
    void aCheckThatNeedsNoCutKeepsTheCount()
    {
        QVERIFY(plantSpread());
        testsupport::LimitedLog log;
        failLasting(kTwoDaysAgo, Step::Read, EIO);
        QVERIFY(logAndCheck());
        // A file system twice as large for one check: nothing is over.
        platform::setFileSystemBytesSource([](const QString &) { return 2 * kWideFileSystem; });
        QVERIFY(logAndCheck());
        platform::setFileSystemBytesSource([](const QString &) { return kWideFileSystem; });
        QVERIFY(logAndCheck());
        QCOMPARE(testsupport::RelocatedTree::read(dayFile(kTwoDaysAgo)), kTwoDaysAgoLines);
        QVERIFY(logAndCheck());
        QVERIFY(!QFile::exists(dayFile(kTwoDaysAgo)));
        QVERIFY2(heldBytes() <= kShare, qPrintable(QString::number(heldBytes())));
        const QByteArray failed = cutFailed(kTwoDaysAgo, EIO);
        const testsupport::Written written = log.finish();
        QCOMPARE(written.timesOf(failed + kTriedAgain), qint64(locodata_update_thread::kLastingCutFailures - 1));
        QCOMPARE(written.timesOf(failed + kGoesWhole), qint64(1));
    }
};

QTEST_GUILESS_MAIN(TestDayLogFailedCut)
#include "test_day_log_failed_cut.moc"
