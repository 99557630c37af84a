#include "platform/durable_file.h"

#include "platform/bounded_log.h"
#include "platform/clock.h"
#include "platform/log_areas.h"
#include "platform/regular_file.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A file opened on a descriptor (openRegularFile) has no name of its own.
QString nameOf(const QFile &file)
{
    return file.fileName().isEmpty() ? QStringLiteral("descriptor %1").arg(file.handle()) : file.fileName();
}

// The failures of the durable writes, each logged at its own pace.
enum class WriteFailure { Flush, Sync, Append, CutBack, Cut, Replace, FolderSync, Remove, Count };

const char *lineOf(WriteFailure failure)
{
    switch (failure) {
    case WriteFailure::Flush: return "Cannot flush";
    case WriteFailure::Sync: return "Cannot sync";
    case WriteFailure::Append: return "Cannot append to";
    case WriteFailure::CutBack: return "Cannot cut back";
    case WriteFailure::Cut: return "Cannot cut";
    case WriteFailure::Replace: return "Cannot replace";
    case WriteFailure::FolderSync: return "Cannot sync the folder of";
    case WriteFailure::Remove: return "Cannot remove";
    case WriteFailure::Count: break;
    }
    return "Cannot write";
}

// A full or failing disk fails every record, stamp and bookkeeping written
// while it lasts: the log paces each failure.
void reportWriteFailure(WriteFailure failure, const QString &name, const QString &reason)
{
    QStringList parts{QLatin1String(lineOf(failure)), name};
    if (!reason.isEmpty())
        parts << reason;
    report(logarea::files, QtWarningMsg, parts.join(QLatin1Char(' ')));
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

bool syncFile(QFile &file)
{
    if (!file.flush()) {
        reportWriteFailure(WriteFailure::Flush, nameOf(file), file.errorString());
        return false;
    }
    const int fd = file.handle();
    if (fd < 0)
        return false;
    if (!syncDescriptor(fd)) {
        reportWriteFailure(WriteFailure::Sync, nameOf(file), errnoText(errno));
        return false;
    }
    return true;
}

bool appendSynced(QFile &file, const QByteArray &bytes, qint64 *sizeAfter, bool sync)
{
    // Written through the descriptor, past Qt's buffer: a write the disk
    // refuses part-way leaves no bytes in a buffer that the cut back (which
    // flushes first) or the close would still try to write.
    const int fd = file.handle();
    if (fd < 0 || !file.flush())
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    const qint64 before = st.st_size;
    const bool written = ::lseek(fd, off_t(before), SEEK_SET) == off_t(before) && writeAll(fd, bytes);
    const int writeError = errno;
    if (!written || (sync && !syncFile(file))) {
        if (!written)
            reportWriteFailure(WriteFailure::Append, nameOf(file), errnoText(writeError));
        // Take back whatever part reached the file, so the next append starts
        // on a whole record again.
        if (::ftruncate(fd, off_t(before)) != 0)
            reportWriteFailure(WriteFailure::CutBack, nameOf(file), errnoText(errno));
        file.seek(before);
        return false;
    }
    file.seek(before + bytes.size()); // Qt's idea of the position, as the descriptor's
    if (sizeAfter)
        *sizeAfter = before + bytes.size();
    return true;
}

bool syncPath(const QString &path)
{
    // Only the regular file written there: what took its place since (a
    // pipe, whose open would wait) is refused, not synced.
    QFile file;
    if (openRegularFile(file, path, QIODevice::ReadOnly) != OpenedFile::Opened) {
        reportWriteFailure(WriteFailure::Sync, path, QString());
        return false;
    }
    return syncFile(file);
}

bool truncateSynced(QFile &file, qint64 size)
{
    if (!file.resize(size)) {
        reportWriteFailure(WriteFailure::Cut, nameOf(file), file.errorString());
        return false;
    }
    return syncFile(file);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void pushToStorage(int fd, qint64 offset, qint64 length)
{
    const unsigned flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    while (::sync_file_range(fd, offset, length, flags) != 0 && errno == EINTR) {
    }
}

bool syncDescriptor(int fd)
{
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

namespace {

QByteArray nativeName(const QString &path) { return QFile::encodeName(path); }

// The name of a temporary file beside `path`: the name, a dot, eight hex
// digits and ".tmp".
QString temporaryName(const QString &path, quint32 tag)
{
    return path + QStringLiteral(".%1.tmp").arg(tag, 8, 16, QLatin1Char('0'));
}

// Creates a new temporary file beside `path`, exclusively and never through
// a link; -1 when none could be made.
int createBeside(const QString &path, QString *temporary)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        *temporary = temporaryName(path, QRandomGenerator::system()->generate());
        // 0666 less the umask, as a new file of the program gets.
        const int fd = ::open(nativeName(*temporary).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Syncs the folder holding `path`, so that a rename in it survives a power cut.
bool syncFolderOf(const QString &path) { return syncFolder(QFileInfo(path).path()); }

} // namespace

bool syncFolder(const QString &folder)
{
    const int fd = ::open(nativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = syncDescriptor(fd);
    ::close(fd);
    return synced;
}

namespace {

enum class Replaced { Yes, FolderNotSynced, NoTemporaryFile, No };

// replaceFile without a log line; `error` gets the errno of the step that
// failed.
Replaced replaceSilently(const QString &path, const QByteArray &bytes, int mode, int *error)
{
    QString temporary;
    const int fd = createBeside(path, &temporary);
    if (fd < 0) {
        *error = errno;
        return Replaced::NoTemporaryFile;
    }
    // The mode asked for; else a regular file's that is replaced (a link's
    // target is nobody's business here).
    struct stat old {};
    if (mode < 0 && ::lstat(nativeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode))
        mode = int(old.st_mode & 07777);
    bool done = writeAll(fd, bytes) && (mode < 0 || ::fchmod(fd, mode_t(mode)) == 0) && syncDescriptor(fd);
    int failure = done ? 0 : errno;
    if (::close(fd) != 0 && done) {
        done = false;
        failure = errno;
    }
    // rename() replaces whatever stands at `path` itself: a link there is
    // replaced, never written through.
    if (done && ::rename(nativeName(temporary).constData(), nativeName(path).constData()) != 0) {
        done = false;
        failure = errno;
    }
    if (!done) {
        ::unlink(nativeName(temporary).constData());
        *error = failure;
        return Replaced::No;
    }
    if (!syncFolderOf(path)) {
        *error = errno;
        return Replaced::FolderNotSynced;
    }
    *error = 0;
    return Replaced::Yes;
}

} // namespace

bool replaceFile(const QString &path, const QByteArray &bytes, bool *openFailed, int mode)
{
    int error = 0;
    const Replaced replaced = replaceSilently(path, bytes, mode, &error);
    if (openFailed)
        *openFailed = replaced == Replaced::NoTemporaryFile;
    switch (replaced) {
    case Replaced::Yes:
        return true;
    case Replaced::FolderNotSynced:
        reportWriteFailure(WriteFailure::FolderSync, path, errnoText(error));
        return true;
    case Replaced::NoTemporaryFile:
        // Not logged here: the callers tell an unwritable folder by
        // `openFailed` and log it at their own pace.
        return false;
    case Replaced::No:
        reportWriteFailure(WriteFailure::Replace, path, errnoText(error));
        return false;
    }
    return false;
}

bool replaceFileQuietly(const QString &path, const QByteArray &bytes, int *error, int mode)
{
    int dummy = 0;
    int &failure = error ? *error : dummy;
    switch (replaceSilently(path, bytes, mode, &failure)) {
    case Replaced::Yes:
    case Replaced::FolderNotSynced:
        return true;
    case Replaced::NoTemporaryFile:
    case Replaced::No:
        break;
    }
    return false;
}

bool dropCachedPages(int fd)
{
    const int advice = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (advice != 0)
        qCDebug(logarea::files).noquote() << "Cached pages kept:" << std::strerror(advice);
    return advice == 0;
}

namespace {

// What a cut reads and writes at a time.
constexpr qint64 kCutPartBytes = 64 * 1024;

// The file a cut reads: pread, tried again when interrupted; where a read
// failed, and why, are kept, and each failing read is counted with the
// time it took.
class CutSource {
public:
    CutSource(int fd, FailingReads *failingReads) : fd_(fd), failingReads_(failingReads) {}
    ssize_t read(char *into, qint64 bytes, qint64 offset)
    {
        const qint64 began = steadyMs();
        ssize_t n;
        do {
            n = ::pread(fd_, into, size_t(bytes), off_t(offset));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            failedAt_ = offset;
            error_ = errno;
            if (failingReads_)
                failingReads_->count(steadyMs() - began);
        }
        return n;
    }
    // Where the last failed read began (-1: none failed), and its errno.
    qint64 failedAt() const { return failedAt_; }
    int error() const { return error_; }
    // Whether the check's failing reads are spent: no read that may fail
    // is to be started.
    bool spent() const { return failingReads_ && failingReads_->spent(); }

private:
    int fd_;
    FailingReads *failingReads_;
    qint64 failedAt_ = -1;
    int error_ = 0;
};

qint64 blockStart(qint64 at) { return at / kUnreadableBlockBytes * kUnreadableBlockBytes; }

// Adds [begin, end) to the ascending stretches, joined with those it
// touches; past kMostUnreadableStretches the two nearest become one.
void learnUnreadable(std::vector<UnreadableStretch> &stretches, qint64 begin, qint64 end)
{
    auto at = std::lower_bound(stretches.begin(), stretches.end(), begin,
                               [](const UnreadableStretch &s, qint64 value) { return s.end < value; });
    if (at != stretches.end() && at->begin <= end) {
        at->begin = std::min(at->begin, begin);
        at->end = std::max(at->end, end);
    } else {
        at = stretches.insert(at, {begin, end});
    }
    const auto next = at + 1;
    if (next != stretches.end() && next->begin <= at->end) {
        at->end = std::max(at->end, next->end);
        stretches.erase(next);
    }
    if (int(stretches.size()) <= kMostUnreadableStretches)
        return;
    size_t nearest = 0;
    for (size_t i = 1; i + 1 < stretches.size(); ++i)
        if (stretches[i + 1].begin - stretches[i].end < stretches[nearest + 1].begin - stretches[nearest].end)
            nearest = i;
    stretches[nearest].end = stretches[nearest + 1].end;
    stretches.erase(stretches.begin() + qsizetype(nearest) + 1);
}

// The cut file as it is written, made at its first byte: where a stretch
// cannot be read, the part of a line written before it is taken back, so
// the file holds whole lines only.
class CutFile {
public:
    explicit CutFile(const QString &temporaryBase) : base_(temporaryBase) {}
    ~CutFile() { drop(); }
    CutFile(const CutFile &) = delete;
    CutFile &operator=(const CutFile &) = delete;

    // False with errno on a failure.
    bool append(const char *bytes, qint64 n)
    {
        if (fd_ < 0 && (fd_ = createBeside(base_, &path_)) < 0)
            return false;
        if (!writeAll(fd_, QByteArray::fromRawData(bytes, int(n))))
            return false;
        if (const void *feed = ::memrchr(bytes, '\n', size_t(n)))
            wholeLines_ = written_ + (static_cast<const char *>(feed) - bytes) + 1;
        written_ += n;
        // A long copy pushes its data out as it goes, so the final sync
        // is short.
        if (written_ - pushed_ >= kPushBytes) {
            pushToStorage(fd_, pushed_, written_ - pushed_);
            pushed_ = written_;
        }
        return true;
    }
    // Takes back what follows the last whole line; returns its bytes, -1
    // (errno) on a failure.
    qint64 dropPartLine()
    {
        const qint64 part = written_ - wholeLines_;
        if (part == 0)
            return 0;
        if (::ftruncate(fd_, off_t(wholeLines_)) != 0 || ::lseek(fd_, off_t(wholeLines_), SEEK_SET) < 0)
            return -1;
        written_ = wholeLines_;
        pushed_ = std::min(pushed_, written_);
        return part;
    }
    qint64 written() const { return written_; }
    int fd() const { return fd_; }
    const QString &path() const { return path_; }
    // Closes it (true when that went well); the file stays.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    // Closes and removes it, where made.
    void drop()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!path_.isEmpty())
            ::unlink(nativeName(path_).constData());
        path_.clear();
    }
    void keep() { path_.clear(); }

private:
    QString base_;
    QString path_;
    int fd_ = -1;
    qint64 written_ = 0;
    qint64 wholeLines_ = 0;
    qint64 pushed_ = 0;
};

// What a copy of the file's lines from a cut point ends with.
enum class Copied { All, ReadFailed, Unfinished, WriteFailed, Stopped };

// Copies the lines of the file of `size` bytes from the first that starts
// at or after `from` to its end into `out`. Without `around`, a read that
// fails ends it (ReadFailed). With it, its stretches are skipped unread,
// and a read that fails is read again block by block: the block that fails
// and those after it up to the first that reads are a stretch, learnt, and
// the lines on both sides of it are copied, those that touch it left out;
// once the check's failing reads are spent, it ends (Unfinished), where the
// stretches are known up to saved in `around`. Without `out` (only with
// `around`) the file is only surveyed: read from `from` on, nothing
// written.
Copied copyLines(CutSource &source, qint64 from, qint64 size, QByteArray &buffer, CutFile *out,
                 UnreadablePart *around, const std::function<bool()> &stopRequested)
{
    const qint64 partBytes = buffer.size();
    // Where the next read begins; whether that is a line start (else the
    // bytes up to the next line feed are passed over).
    qint64 at = from <= 0 ? 0 : from - 1;
    bool atLineStart = from <= 0;
    // Reads go block by block up to here: after a part that failed, and
    // after a stretch, which may go on.
    qint64 blockwiseUntil = -1;
    // Bytes passed over since a stretch; counted as left out, from here.
    bool afterStretch = false;
    qint64 leftOutFrom = 0;
    const auto leftOutTo = [&](qint64 end) {
        if (out && end > leftOutFrom)
            around->leftOut.push_back({leftOutFrom, end});
    };
    const auto passStretch = [&](qint64 end) {
        const qint64 dropped = out ? out->dropPartLine() : 0;
        if (dropped < 0)
            return false;
        if (!afterStretch)
            leftOutFrom = at - dropped;
        around->leftOutBytes += dropped + (end - at);
        at = end;
        atLineStart = false;
        afterStretch = true;
        blockwiseUntil = at + partBytes;
        return true;
    };
    const auto unfinished = [&] {
        around->unfinished = true;
        around->surveyedTo = at;
        return Copied::Unfinished;
    };
    const auto copiedAll = [&] {
        if (afterStretch)
            leftOutTo(at);
        return Copied::All;
    };
    // Asked after each read but those of a known stretch's skip.
    const auto stop = [&] { return stopRequested && stopRequested(); };
    for (;;) {
        qint64 readable = std::numeric_limits<qint64>::max();
        if (around) {
            std::vector<UnreadableStretch> &known = around->stretches;
            const auto next = std::find_if(known.begin(), known.end(),
                                           [&](const UnreadableStretch &s) { return s.end > at; });
            if (next != known.end() && next->begin <= at) {
                if (!passStretch(next->end))
                    return Copied::WriteFailed;
                continue;
            }
            if (next != known.end())
                readable = next->begin - at;
        }
        // A part where a read failed before goes block by block at once:
        // its failing read is not made again, nor one over a part of it
        // (the cut point moves on as the files grow).
        if (around && around->at >= 0 && around->at < at + partBytes && around->at + partBytes > at)
            blockwiseUntil = std::max(blockwiseUntil, around->at + partBytes);
        qint64 want = at < blockwiseUntil ? blockStart(at) + kUnreadableBlockBytes - at : partBytes;
        want = std::min(want, readable);
        const ssize_t n = source.read(buffer.data(), want, at);
        if (n < 0) {
            if (!around)
                return Copied::ReadFailed;
            around->readError = source.error();
            if (at >= size)
                return copiedAll(); // nothing there to copy
            const qint64 blockEnd = blockStart(at) + kUnreadableBlockBytes;
            if (want <= blockEnd - at) {
                learnUnreadable(around->stretches, blockStart(at), blockEnd);
                if (!passStretch(blockEnd))
                    return Copied::WriteFailed;
            } else {
                blockwiseUntil = at + want; // find the block that fails
            }
            if (source.spent())
                return unfinished();
            if (stop())
                return Copied::Stopped;
            continue;
        }
        if (n == 0)
            return copiedAll();
        if (!out) { // a survey: only the reads that fail matter
            at += n;
            if (stop())
                return Copied::Stopped;
            continue;
        }
        const char *bytes = buffer.constData();
        qint64 length = n;
        if (!atLineStart) {
            const void *feed = std::memchr(bytes, '\n', size_t(length));
            const qint64 passed = feed ? static_cast<const char *>(feed) - bytes + 1 : length;
            if (afterStretch)
                around->leftOutBytes += passed;
            bytes += passed;
            length -= passed;
            atLineStart = feed != nullptr;
            if (atLineStart && afterStretch)
                leftOutTo(at + passed);
        }
        if (atLineStart)
            afterStretch = false;
        if (length > 0 && !out->append(bytes, length))
            return Copied::WriteFailed;
        at += n;
        if (stop())
            return Copied::Stopped;
    }
}

// Puts the cut file at `temporary` in the place of the file at `path`,
// only while that file is there: the two are exchanged in
// one step, so a file removed meanwhile (the event records deleted) is not
// brought back, and the old file, then at `temporary`, goes. Where the
// file system cannot exchange, a plain rename: the file was seen there a
// moment before. Cut, Gone or Failed (`error`); on any but Cut the cut
// file is still at `temporary`.
HeadCut swapInCut(const QString &temporary, const QString &path, int *error)
{
    const QByteArray from = nativeName(temporary);
    const QByteArray to = nativeName(path);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        // A power cut before this leaves the old file as a temporary,
        // which the next start removes.
        if (::unlink(from.constData()) != 0)
            reportWriteFailure(WriteFailure::Remove, temporary, errnoText(errno));
        return HeadCut::Cut;
    }
    if (errno == ENOENT) {
        struct stat there {};
        if (::lstat(to.constData(), &there) != 0 && errno == ENOENT)
            return HeadCut::Gone;
        *error = ENOENT;
        return HeadCut::Failed;
    }
    if ((errno != EINVAL && errno != ENOSYS) || ::rename(from.constData(), to.constData()) != 0) {
        *error = errno;
        return HeadCut::Failed;
    }
    return HeadCut::Cut;
}

} // namespace

HeadCut cutHeadAtLine(const QString &path, qint64 from, const QString &temporaryBase,
                      const std::function<bool()> &stopRequested, qint64 *keptBytes, int *error,
                      UnreadablePart *unreadable, FailingReads *failingReads)
{
    *keptBytes = 0;
    *error = 0;
    int fd = -1;
    struct stat status {};
    switch (openRegularDescriptor(path, O_RDONLY, &fd, &status)) {
    case OpenedFile::Opened: break;
    case OpenedFile::Missing:
    case OpenedFile::Refused: return HeadCut::Gone;
    case OpenedFile::Failed: *error = errno; return HeadCut::Failed;
    }
    CutSource source(fd, failingReads);
    const qint64 size = qint64(status.st_size);
    QByteArray buffer(int(kCutPartBytes), Qt::Uninitialized);
    CutFile kept(temporaryBase);
    // Every way out but a cut made closes both files and removes the
    // temporary; a failure tells where a read failed.
    const auto leave = [&](HeadCut outcome, int failure) {
        kept.drop();
        ::close(fd);
        *error = failure;
        if (unreadable && outcome == HeadCut::Failed && source.failedAt() >= 0)
            unreadable->at = source.failedAt();
        return outcome;
    };
    const bool around = unreadable && unreadable->cutPast;
    if (unreadable && !around && unreadable->at >= 0) {
        // A part known unreadable among those the cut reads is read first:
        // while it fails, nothing before it is copied again for nothing.
        const qint64 knownUnreadable = unreadable->at;
        if (knownUnreadable >= from - 1 && knownUnreadable < size
            && source.read(buffer.data(), buffer.size(), knownUnreadable) < 0)
            return leave(HeadCut::Failed, source.error());
        // It reads again, or lies outside what the cut reads: no cut is to
        // be made past it.
        unreadable->at = -1;
    }
    if (around) {
        unreadable->unfinished = false;
        // The survey first: a cut around that cannot end in this check
        // writes nothing to the card.
        const qint64 surveyFrom = std::max(from, unreadable->surveyedTo + 1);
        switch (copyLines(source, surveyFrom, size, buffer, nullptr, unreadable, stopRequested)) {
        case Copied::All: break;
        case Copied::Stopped: return leave(HeadCut::Stopped, 0);
        default: return leave(HeadCut::Failed, source.error());
        }
        unreadable->surveyedTo = std::max(unreadable->surveyedTo, size);
        unreadable->leftOutBytes = 0;
        unreadable->leftOut.clear();
    }
    switch (copyLines(source, from, size, buffer, &kept, around ? unreadable : nullptr, stopRequested)) {
    case Copied::All: break;
    case Copied::ReadFailed:
    case Copied::Unfinished: return leave(HeadCut::Failed, source.error());
    case Copied::WriteFailed: return leave(HeadCut::Failed, errno);
    case Copied::Stopped: return leave(HeadCut::Stopped, 0);
    }
    if (kept.written() == 0)
        return leave(HeadCut::NoLineLeft, 0);
    if (::fchmod(kept.fd(), status.st_mode & 07777) != 0 || !syncDescriptor(kept.fd()))
        return leave(HeadCut::Failed, errno);
    if (stopRequested && stopRequested())
        return leave(HeadCut::Stopped, 0);
    // Only the file read is replaced: one removed or put in its place
    // meanwhile (the event records deleted) stays as it is. A check that
    // fails tells nothing of the file: the cut fails.
    struct stat now {};
    if (::lstat(nativeName(path).constData(), &now) != 0) {
        const int failure = errno;
        return failure == ENOENT ? leave(HeadCut::Gone, 0) : leave(HeadCut::Failed, failure);
    }
    if (!S_ISREG(now.st_mode) || now.st_dev != status.st_dev || now.st_ino != status.st_ino)
        return leave(HeadCut::Gone, 0);
    const qint64 copied = kept.written();
    const QString temporary = kept.path();
    if (!kept.close())
        return leave(HeadCut::Failed, errno);
    int failure = 0;
    const HeadCut swapped = swapInCut(temporary, path, &failure);
    if (swapped != HeadCut::Cut)
        return leave(swapped, failure);
    kept.keep();
    *keptBytes = copied;
    const int folderError = syncFolderOf(path) ? 0 : errno;
    return leave(HeadCut::Cut, folderError);
}

QString temporaryFor(const QString &fileName)
{
    static const QRegularExpression temporary(QStringLiteral("^(.+)\\.[0-9a-f]{8}\\.tmp$"));
    return temporary.match(fileName).captured(1);
}

bool isTemporaryName(const QString &fileName) { return !temporaryFor(fileName).isEmpty(); }

int removeLeftTemporaries(const QString &path)
{
    const QFileInfo target(path);
    // Files, links (a dangling one too, which QDir counts as System);
    // never a folder.
    const QStringList names =
        target.dir().entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QString &name : names) {
        if (temporaryFor(name) != target.fileName())
            continue;
        const QString left = target.dir().filePath(name);
        if (::unlink(nativeName(left).constData()) == 0) {
            ++removed;
            qCInfo(logarea::files).noquote() << "Removed" << left << "left by a replacement cut short";
        } else {
            qCWarning(logarea::files).noquote() << "Cannot remove" << left << std::strerror(errno);
        }
    }
    return removed;
}

} // namespace platform
