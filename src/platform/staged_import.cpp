// Imports that land whole or not at all (see staged_import.h).

#include "platform/staged_import.h"

#include "platform/free_space.h"
#include "platform/tree_copy.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::stagedimport {
namespace {

namespace treecopy = platform::treecopy;
using treecopy::Kind;

// What a file or a folder takes on the unit at least: whole blocks.
constexpr qint64 kBlock = 4096;

qint64 blocksOf(qint64 bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; }

QByteArray nativeName(const QString &path) { return QFile::encodeName(path); }

Result failed(Outcome outcome, const QString &error)
{
    qWarning().noquote() << "Import:" << error;
    Result result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// The bytes `path` will take once copied, and the first file over the
// limit, if any. A link, a device node or a pipe is not carried.
void measure(const QString &path, qint64 *bytes, QString *tooLarge)
{
    struct stat st;
    if (::lstat(nativeName(path).constData(), &st) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        if (st.st_size > kFileSizeLimit && tooLarge->isEmpty())
            *tooLarge = path;
        *bytes += blocksOf(st.st_size);
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    *bytes += kBlock;
    const QDir dir(path);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        measure(dir.filePath(name), bytes, tooLarge);
}

// Removes what stands at a staging folder's name: it holds only what an
// import copied, and QDir removes a link inside it, not what it points at.
bool removeStaging(const QString &staging)
{
    switch (treecopy::kindOf(staging)) {
    case Kind::Missing:
        return true;
    case Kind::Folder:
        return QDir(staging).removeRecursively();
    case Kind::RegularFile:
    case Kind::Other:
        return ::unlink(nativeName(staging).constData()) == 0;
    }
    return false;
}

// True when the staged tree `staged` can be renamed into `target` entry by
// entry: every folder lands on a folder or on nothing, no file on a folder.
bool fits(const QString &staged, const QString &target, QString *error)
{
    const Kind there = treecopy::kindOf(target);
    if (treecopy::kindOf(staged) != Kind::Folder) {
        if (there == Kind::Folder) {
            *error = QStringLiteral("a folder stands at ") + target;
            return false;
        }
        return true;
    }
    if (there == Kind::Missing)
        return true;
    if (there != Kind::Folder) {
        *error = QStringLiteral("taken by something that is not a folder: ") + target;
        return false;
    }
    const QDir dir(staged);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!fits(dir.filePath(name), QDir(target).filePath(name), error))
            return false;
    return true;
}

bool renameOver(const QString &from, const QString &to, QString *error)
{
    if (::rename(nativeName(from).constData(), nativeName(to).constData()) == 0)
        return true;
    *error = QStringLiteral("cannot move ") + from + QStringLiteral(" to ") + to + QStringLiteral(": ")
             + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Moves the staged tree into `target` by renames (see fits()).
bool swapIn(const QString &staged, const QString &target, QString *error)
{
    if (treecopy::kindOf(staged) != Kind::Folder || treecopy::kindOf(target) == Kind::Missing)
        return renameOver(staged, target, error);
    const QDir dir(staged);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!swapIn(dir.filePath(name), QDir(target).filePath(name), error))
            return false;
    return true;
}

// The staged copy of a move: the folder itself, or the file inside its
// staging folder.
QString stagedCopy(const Move &move)
{
    const QString staging = stagingFolderOf(move.to);
    return treecopy::kindOf(move.from) == Kind::Folder ? staging
                                                       : staging + QLatin1Char('/') + QFileInfo(move.to).fileName();
}

// Checks that the unit has room for every move, per file system.
Result checkRoom(const QList<Move> &moves)
{
    struct Need {
        QString folder;
        qint64 bytes = 0;
    };
    QMap<dev_t, Need> needs;
    for (const Move &move : moves) {
        qint64 bytes = 0;
        QString tooLarge;
        measure(move.from, &bytes, &tooLarge);
        if (!tooLarge.isEmpty())
            return failed(Outcome::TooLarge, QStringLiteral("larger than %1 bytes: ").arg(kFileSizeLimit) + tooLarge);
        const QString parent = QFileInfo(move.to).path();
        struct stat st;
        if (::stat(nativeName(parent).constData(), &st) != 0)
            return failed(Outcome::CopyFailed, QStringLiteral("no folder ") + parent);
        needs[st.st_dev].folder = parent;
        needs[st.st_dev].bytes += bytes;
    }
    for (const Need &need : needs) {
        const qint64 free = freeBytes(need.folder);
        if (free < need.bytes + kFreeSpaceReserve)
            return failed(Outcome::NoSpace, QStringLiteral("%1 bytes to import, %2 free on ").arg(need.bytes).arg(free)
                                                + need.folder);
    }
    Result room;
    room.outcome = Outcome::Imported;
    return room;
}

Result stageAll(const QList<Move> &moves)
{
    Result result;
    result.outcome = Outcome::Imported;
    for (const Move &move : moves) {
        const QString staging = stagingFolderOf(move.to);
        QString error;
        if (!removeStaging(staging))
            return failed(Outcome::CopyFailed, QStringLiteral("cannot clear ") + staging);
        if (treecopy::kindOf(move.from) == Kind::Folder) {
            const treecopy::Result copied = treecopy::copyFolder(move.from, staging, kFileSizeLimit);
            result.skipped += copied.skipped;
            result.files += copied.files;
            if (!copied.ok)
                return failed(Outcome::CopyFailed, copied.error);
        } else {
            if (!treecopy::makeFolder(staging, &error)
                || !treecopy::copyFile(move.from, stagedCopy(move), &error, kFileSizeLimit))
                return failed(Outcome::CopyFailed, error);
            ++result.files;
        }
        if (!fits(stagedCopy(move), move.to, &error))
            return failed(Outcome::CopyFailed, error);
    }
    return result;
}

} // namespace

QString stagingFolderOf(const QString &target)
{
    const QFileInfo info(QDir::cleanPath(target));
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".importing");
}

Result importAll(const QList<Move> &moves)
{
    for (const Move &move : moves) {
        const Kind kind = treecopy::kindOf(move.from);
        if (kind != Kind::Folder && kind != Kind::RegularFile)
            return failed(Outcome::CopyFailed, QStringLiteral("nothing to import at ") + move.from);
    }
    Result result = checkRoom(moves);
    if (result.ok())
        result = stageAll(moves);
    QString error;
    if (result.ok()) {
        // Every file is staged: only renames from here on.
        for (const Move &move : moves) {
            if (!swapIn(stagedCopy(move), move.to, &error)) {
                result = failed(Outcome::CopyFailed, error);
                break;
            }
        }
    }
    for (const Move &move : moves)
        if (!removeStaging(stagingFolderOf(move.to)))
            qWarning().noquote() << "Import: cannot remove" << stagingFolderOf(move.to);
    return result;
}

} // namespace platform::stagedimport
