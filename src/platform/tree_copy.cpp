// Copies of regular files and folders (see tree_copy.h).

#include "platform/tree_copy.h"

#include "platform/durable_file.h"
#include "platform/log_areas.h"
#include "platform/regular_file.h"
#include "platform/stop_request.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::treecopy {
namespace {

constexpr qint64 kChunk = 64 * 1024;

std::function<void(const QString &source, qint64 bytesRead)> &readHook()
{
    static std::function<void(const QString &source, qint64 bytesRead)> hook;
    return hook;
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError(const QString &what, const QString &path)
{
    return what + QLatin1Char(' ') + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Opens `path` for reading only when it is a regular file, through the one
// opening (regular_file.h): no link is followed and a pipe never blocks the
// open. -1 otherwise (`missing` set when nothing stood there).
int openRegular(const QString &path, QString *error, bool *missing)
{
    int fd = -1;
    switch (openRegularDescriptor(path, O_RDONLY, &fd)) {
    case OpenedFile::Opened: return fd;
    case OpenedFile::Refused: fail(error, QStringLiteral("not a regular file: ") + path); break;
    case OpenedFile::Missing:
        *missing = true;
        fail(error, systemError(QStringLiteral("cannot open"), path));
        break;
    case OpenedFile::Failed: fail(error, systemError(QStringLiteral("cannot open"), path)); break;
    }
    return -1;
}

FileCopy failAs(FileCopy end, QString *error, const QString &text)
{
    fail(error, text);
    return end;
}

// Writes the first `size` bytes `in` holds into `out` (whose descriptor is
// `outFd`); false when a read fails or finds the file ended before them
// (`cut` set then: cut in place while read), or when the program's stop is
// requested (`stopped` set then): a stop ends a copy at its next chunk.
// `lastLineEnd` gets the offset just past the last line feed written (0:
// none). The written data is pushed to the storage as
// it goes (kPushBytes), so the file's final sync has little left to write
// and a stop never waits long for it, however slow the stick.
bool pour(const QString &source, QFile &in, QFile &out, int outFd, qint64 size, qint64 *lastLineEnd, bool *stopped,
          bool *cut)
{
    QByteArray buffer;
    qint64 total = 0;
    qint64 pushed = 0;
    while (total < size) {
        if (stopRequested()) {
            *stopped = true;
            return false;
        }
        buffer = in.read(qMin(kChunk, size - total));
        if (readHook())
            readHook()(source, buffer.size());
        if (buffer.isEmpty()) {
            *cut = in.error() == QFileDevice::NoError;
            return false;
        }
        if (const qsizetype lineFeed = buffer.lastIndexOf('\n'); lineFeed >= 0)
            *lastLineEnd = total + lineFeed + 1;
        total += buffer.size();
        if (out.write(buffer) != buffer.size())
            return false;
        if (total - pushed >= kPushBytes) {
            if (!out.flush())
                return false;
            pushToStorage(outFd, pushed, total - pushed);
            pushed = total;
        }
    }
    return true;
}

// A name's bytes for a log line: printable ASCII as it stands, every other
// byte (and the backslash) as \xNN.
QString escapedName(const QByteArray &raw)
{
    QString out;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

Listing entriesOf(const QString &path)
{
    Listing listing;
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) {
        listing.error = systemError(QStringLiteral("cannot list"), path);
        return listing;
    }
    for (;;) {
        // readdir() tells its end from a failure only through errno.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                listing.error = systemError(QStringLiteral("cannot list"), path);
            break;
        }
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        // A name that does not come back to its own bytes cannot be opened
        // through the listing: reported, never taken for another file.
        if (QFile::encodeName(name) == raw)
            listing.names << name;
        else
            listing.unreadable << path + QLatin1Char('/') + escapedName(raw);
    }
    // A failing close changes nothing that was read: logged only.
    if (::closedir(dir) != 0 && listing.ok())
        qCDebug(logarea::transfer).noquote() << "Copy: closing the listing of" << path << "failed:" << std::strerror(errno);
    listing.names.sort();
    return listing;
}

Kind kindOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing;
    if (S_ISREG(st.st_mode))
        return Kind::RegularFile;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return Kind::Other;
}

bool makeFolder(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty())
        return fail(error, QStringLiteral("no folder named"));
    switch (kindOf(clean)) {
    case Kind::Folder:
        return true;
    case Kind::RegularFile:
    case Kind::Other:
        return fail(error, QStringLiteral("taken by something that is not a folder: ") + clean);
    case Kind::Missing:
        break;
    }
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makeFolder(parent, error))
        return false;
    if (::mkdir(QFile::encodeName(clean).constData(), kFolderMode) != 0 && errno != EEXIST)
        return fail(error, systemError(QStringLiteral("cannot make the folder"), clean));
    if (kindOf(clean) != Kind::Folder)
        return fail(error, QStringLiteral("taken by something that is not a folder: ") + clean);
    // The mode asked for, whatever the process's umask.
    if (::chmod(QFile::encodeName(clean).constData(), kFolderMode) != 0)
        return fail(error, systemError(QStringLiteral("cannot set the mode of"), clean));
    return true;
}

namespace {

// One copy of `source` as copyRegularFile makes it; `cut` set when a read
// ended short of the size at open.
FileCopy copyOnce(const QString &source, const QString &target, QString *error, qint64 maxBytes, Tail tail, bool *cut)
{
    if (kindOf(target) == Kind::Folder)
        return failAs(FileCopy::Failed, error, QStringLiteral("a folder stands at ") + target);
    bool missing = false;
    const int fd = openRegular(source, error, &missing);
    if (fd < 0)
        return missing ? FileCopy::Missing : FileCopy::Failed;
    // The file as it stands now is what is copied: a log appended to while
    // it is read is taken up to this size (the reads are bounded by it).
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const QString text = systemError(QStringLiteral("cannot look at"), source);
        ::close(fd);
        return failAs(FileCopy::Failed, error, text);
    }
    if (maxBytes > 0 && opened.st_size > maxBytes) {
        ::close(fd);
        // One pass over the pattern: a name holding "%1" stays as it is.
        return failAs(FileCopy::Failed, error,
                      QStringLiteral("cannot copy %1 to %2: larger than %3 bytes")
                          .arg(source, target, QString::number(maxBytes)));
    }
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failAs(FileCopy::Failed, error, QStringLiteral("cannot read ") + source);
    }

    // A name of its own, made exclusively (never an entry that stands
    // there, a link included), and short: the target's name may already be
    // as long as a name can be.
    QByteArray temporaryName = QFile::encodeName(QFileInfo(target).path()) + "/.copying-XXXXXX";
    const int outFd = ::mkostemp(temporaryName.data(), O_CLOEXEC);
    const QString temporary = QFile::decodeName(temporaryName);
    if (outFd < 0)
        return failAs(FileCopy::Failed, error, systemError(QStringLiteral("cannot write beside"), target));
    QFile out;
    bool written = out.open(outFd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (!written)
        ::close(outFd);
    bool stopped = false;
    qint64 lastLineEnd = 0;
    written = written && pour(source, in, out, outFd, opened.st_size, &lastLineEnd, &stopped, cut) && out.flush();
    // A text log that grew since it was opened may have had a line under
    // way at that size: the copy ends at the last whole line. A file cut
    // in place was caught by the reads; one renamed over or removed since
    // was read whole as it stood.
    if (written && tail == Tail::Lines && lastLineEnd < opened.st_size) {
        struct stat now {};
        written = ::fstat(fd, &now) == 0;
        if (written && now.st_size > opened.st_size)
            written = ::ftruncate(outFd, lastLineEnd) == 0;
    }
    written = written && ::fsync(outFd) == 0 && ::fchmod(outFd, kFileMode) == 0;
    out.close();
    in.close();
    if (!written) {
        // A copy cut short leaves nothing: the old file stays as it was.
        ::unlink(QFile::encodeName(temporary).constData());
        if (stopped)
            return failAs(FileCopy::Stopped, error, QStringLiteral("stopped with the program: ") + target);
        if (*cut)
            return failAs(FileCopy::Failed, error, QStringLiteral("cut while copied: ") + source);
        return failAs(FileCopy::Failed, error, QStringLiteral("cannot copy ") + source + QStringLiteral(" to ") + target);
    }
    // rename() replaces a file or a link at the target itself.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString text = systemError(QStringLiteral("cannot name the copy"), target);
        ::unlink(QFile::encodeName(temporary).constData());
        return failAs(FileCopy::Failed, error, text);
    }
    return FileCopy::Copied;
}

} // namespace

FileCopy copyRegularFile(const QString &source, const QString &target, QString *error, qint64 maxBytes, Tail tail)
{
    bool cut = false;
    const FileCopy end = copyOnce(source, target, error, maxBytes, tail, &cut);
    if (!cut)
        return end;
    // The unit cuts some of its files in place (the recorder empties the
    // DDS file it turns to, a failed append is taken back): what was read
    // is no version of the file, so it is copied again as it now stands.
    // Cut once more, the copy fails: two reads of it at most.
    cut = false;
    return copyOnce(source, target, error, maxBytes, tail, &cut);
}

bool copyFile(const QString &source, const QString &target, QString *error, qint64 maxBytes, Tail tail)
{
    return copyRegularFile(source, target, error, maxBytes, tail) == FileCopy::Copied;
}

namespace {

// Copies as copyFolder does, into `result`, without a line of the log: the
// copy of a folder says once what failed, however many entries fail.
void copyInto(const QString &source, const QString &target, qint64 maxBytes, const NameRules &rules, Result &result)
{
    const auto failed = [&result](const QString &text) {
        if (result.ok)
            result.error = text;
        result.ok = false;
        ++result.failures;
    };
    if (kindOf(source) != Kind::Folder) {
        failed(QStringLiteral("not a folder: ") + source);
        return;
    }
    QString error;
    if (!makeFolder(target, &error)) {
        failed(error);
        return;
    }
    const QDir dir(source);
    const Listing listing = entriesOf(source);
    if (!listing.ok()) {
        failed(listing.error);
        return;
    }
    result.skipped += listing.unreadable;
    result.unreadable += listing.unreadable;
    const auto stopped = [&result] {
        result.ok = false;
        result.stopped = true;
    };
    const auto removed = [&result](const QString &path) {
        result.skipped << path;
        result.removed << path;
    };
    for (const QString &name : listing.names) {
        if (result.stopped || stopRequested()) {
            stopped();
            break;
        }
        // By its name alone: a temporary may be renamed away at any moment.
        if (rules.transient && rules.transient(name))
            continue;
        const QString from = dir.filePath(name);
        const QString to = QDir(target).filePath(name);
        const Tail tail = rules.textLog && rules.textLog(name) ? Tail::Lines : Tail::AsOpened;
        switch (kindOf(from)) {
        case Kind::Folder:
            copyInto(from, to, maxBytes, rules, result);
            break;
        case Kind::RegularFile:
            switch (copyRegularFile(from, to, &error, maxBytes, tail)) {
            case FileCopy::Copied: ++result.files; break;
            case FileCopy::Stopped: stopped(); break;
            case FileCopy::Missing:
                if (rules.removedByUnit && rules.removedByUnit(from))
                    removed(from);
                else
                    failed(error);
                break;
            case FileCopy::Failed: failed(error); break;
            }
            break;
        case Kind::Other:
            result.skipped << from;
            break;
        case Kind::Missing:
            if (rules.removedByUnit && rules.removedByUnit(from))
                removed(from);
            else
                failed(QStringLiteral("vanished while copied: ") + from);
            break;
        }
    }
}

} // namespace

Result copyFolder(const QString &source, const QString &target, qint64 maxBytes, const NameRules &rules)
{
    Result result;
    copyInto(source, target, maxBytes, rules, result);
    // A stop is no failure of the copy: its caller says it ended the
    // transfer.
    if (result.failures > 1)
        qCWarning(logarea::transfer).noquote() << "Copy:" << result.error
                                               << QStringLiteral("(%1 failures in all)").arg(result.failures);
    else if (result.failures == 1)
        qCWarning(logarea::transfer).noquote() << "Copy:" << result.error;
    return result;
}

QString countAndFirst(const QStringList &names)
{
    // One pass over the pattern: a name holding "%1" stays as it is.
    if (names.size() <= kNamesShown)
        return QStringLiteral("%1: %2").arg(QString::number(names.size()), names.join(QStringLiteral(", ")));
    return QStringLiteral("%1: %2 and %3 more")
        .arg(QString::number(names.size()), names.mid(0, kNamesShown).join(QStringLiteral(", ")),
             QString::number(names.size() - kNamesShown));
}

void setReadHook(std::function<void(const QString &source, qint64 bytesRead)> hook)
{
    readHook() = std::move(hook);
}

} // namespace platform::treecopy
