// A cut of a day file that fails takes nothing the bound did not need. The
// file system calls of this program come through the stand-ins below,
// which fail the chosen step of a cut (its read, the temporary's creation,
// write, sync and close, the check that the file is still the one read,
// the exchange, the folder's sync) or remove the day file just before the
// exchange, as the event record's deletion may. Real files in a relocated
// tree; the share is checked as a wake-up of the logger does.
#include "bus/day_log_write_order.h"
#include "bus/locodata_update_thread.h"
#include "platform/clock.h"
#include "platform/free_space.h"
#include "platform/paths.h"
#include "platform/unit_files.h"
#include "support/log_capture.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The step of a cut that fails once armed; Delete removes the day file
// just before the exchange instead.
enum class Step { None, Read, Create, Write, Sync, Close, Check, Exchange, FolderSync, Delete };

std::atomic<Step> armed{Step::None};
std::atomic<int> injected{EIO};
// The temporary file a cut has open, -1 while none.
std::atomic<int> openTemporary{-1};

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

// Whether `step` is armed: it fires once (the step's call fails with the
// injected error), then the fault is spent.
bool fires(Step step)
{
    Step expected = step;
    if (!armed.compare_exchange_strong(expected, Step::None))
        return false;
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
    static const auto realOpen = next<int (*)(const char *, int, ...)>("open");
    static const auto realOpen64 = next<int (*)(const char *, int, ...)>("open64");
    const int fd = (std::strcmp(name, "open") == 0 ? realOpen : realOpen64)(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) && isCutTemporary(path))
        openTemporary = fd;
    return fd;
}

ssize_t readFile(const char *name, int fd, void *into, size_t bytes, off_t offset)
{
    if (armed == Step::Read && isDayFile(pathOf(fd).c_str()) && fires(Step::Read))
        return -1;
    using Read = ssize_t (*)(int, void *, size_t, off_t);
    static const Read realPread = next<Read>("pread");
    static const Read realPread64 = next<Read>("pread64");
    return (std::strcmp(name, "pread") == 0 ? realPread : realPread64)(fd, into, bytes, offset);
}

int statPath(const char *name, const char *path, struct stat *status)
{
    if (armed == Step::Check && openTemporary >= 0 && isDayFile(path) && fires(Step::Check))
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
    return !(armed == Step::Exchange && fires(Step::Exchange));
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
ssize_t pread64(int fd, void *into, size_t bytes, off_t offset) { return readFile("pread64", fd, into, bytes, offset); }

ssize_t write(int fd, const void *bytes, size_t count)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (armed == Step::Write && fd == openTemporary && fires(Step::Write))
        return -1;
    return real(fd, bytes, count);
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

namespace {

const QDate kToday(2026, 12, 14);
const QDate kYesterday(2026, 12, 13);
constexpr qint64 kLine = 79;

QString dayFile(const QDate &day) { return platform::faultDir() + locodata_update_thread::dayFileName(day); }

// `count` lines of the logger's form, numbered from `first` in field 0.
QByteArray numberedLines(int first, int count)
{
    QByteArray bytes;
    for (int serial = first; serial < first + count; ++serial)
        bytes += "$" + QByteArray::number(serial, 16).rightJustified(4, '0').toUpper() + QByteArray(72, '0') + "#\n";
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

} // namespace

Q_DECLARE_METATYPE(Step)

class TestDayLogFailedCut : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::RelocatedTree> tree;
    DayLogWriteOrder order;
    qint64 steady = 0;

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
        platform::setFileSystemBytesSource({});
        platform::setFreeBytesSource({});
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

    // A disk with no room for the lines a cut keeps: only then the file
    // goes whole (today's never).
    void aFullDiskHasTheFileGoWhole()
    {
        QVERIFY(plantFiles());
        platform::setFreeBytesSource([](const QString &) { return qint64(4096); });
        LogCapture log;
        injected = ENOSPC;
        armed = Step::Write;
        check();
        QCOMPARE(armed.load(), Step::None);
        QVERIFY(!QFile::exists(dayFile(kYesterday)));
        QVERIFY(testsupport::RelocatedTree::read(dayFile(kToday)) == kTodayLines);
        QVERIFY(cutTemporaries().isEmpty());
        QCOMPARE(linesWith(log, "it goes whole").size(), 1);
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
};

QTEST_GUILESS_MAIN(TestDayLogFailedCut)
#include "test_day_log_failed_cut.moc"
