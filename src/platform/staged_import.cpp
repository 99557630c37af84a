// Imports staged in full before the unit's files change (see staged_import.h).

#include "platform/staged_import.h"

#include "platform/free_space.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/stop_request.h"
#include "platform/tree_copy.h"
#include "platform/unit_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <cerrno>
#include <functional>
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
    qCWarning(logarea::transfer).noquote() << "Import:" << error;
    Result result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// The end of an import the program's stop cut short before the first
// rename: `what` says where. No word on the stick's files.
Result stopped(const QString &what)
{
    const QString error = what + QStringLiteral("; the unit keeps its files");
    qCInfo(logarea::transfer).noquote() << "Import stopped:" << error;
    Result result;
    result.outcome = Outcome::Stopped;
    result.error = error;
    return result;
}

// A step that failed with `error`: stopped when the program's stop has
// been requested (a copy ends at its next chunk then, a walk of the staged
// tree at its next entry), else `outcome`.
Result failedOrStopped(Outcome outcome, const QString &error)
{
    return stopRequested() ? stopped(error) : failed(outcome, error);
}

// The bytes `path` will take once copied, and the first file over the
// limit, if any. A link, a device node or a pipe is not carried. False
// when a folder cannot be listed whole (`error` says which).
bool measure(const QString &path, qint64 *bytes, QString *tooLarge, QString *error)
{
    struct stat st;
    if (::lstat(nativeName(path).constData(), &st) != 0)
        return true;
    if (S_ISREG(st.st_mode)) {
        if (st.st_size > kFileSizeLimit && tooLarge->isEmpty())
            *tooLarge = path;
        *bytes += blocksOf(st.st_size);
        return true;
    }
    if (!S_ISDIR(st.st_mode))
        return true;
    *bytes += kBlock;
    const treecopy::Listing listing = treecopy::entriesOf(path);
    if (!listing.ok()) {
        *error = listing.error;
        return false;
    }
    const QDir dir(path);
    for (const QString &name : listing.names)
        if (!measure(dir.filePath(name), bytes, tooLarge, error))
            return false;
    return true;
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

// The file system `path` lies on, without following a link; false when
// nothing is there.
bool deviceOf(const QString &path, dev_t *device)
{
    struct stat st;
    if (::lstat(nativeName(path).constData(), &st) != 0)
        return false;
    *device = st.st_dev;
    return true;
}

// True when `staged` can be renamed to `target`: both in the one file
// system (a rename cannot cross into another one mounted on the way).
bool renamable(const QString &staged, const QString &target, QString *error)
{
    dev_t from = 0;
    dev_t to = 0;
    if (deviceOf(staged, &from) && deviceOf(QFileInfo(target).path(), &to) && from == to)
        return true;
    *error = QStringLiteral("another file system is mounted on the way to ") + target;
    return false;
}

// True when the staged tree `staged` can be renamed into `target` entry by
// entry: every folder lands on a folder or on nothing, no file on a folder,
// and every rename stays in one file system.
bool fits(const QString &staged, const QString &target, QString *error)
{
    const Kind there = treecopy::kindOf(target);
    if (treecopy::kindOf(staged) != Kind::Folder) {
        if (there == Kind::Folder) {
            *error = QStringLiteral("a folder stands at ") + target;
            return false;
        }
        return renamable(staged, target, error);
    }
    if (there == Kind::Missing)
        return renamable(staged, target, error);
    if (there != Kind::Folder) {
        *error = QStringLiteral("taken by something that is not a folder: ") + target;
        return false;
    }
    const treecopy::Listing listing = treecopy::entriesOf(staged);
    if (!listing.ok()) {
        *error = listing.error;
        return false;
    }
    const QDir dir(staged);
    for (const QString &name : listing.names)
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

// Moves the staged tree into `target` by renames (see fits()); `moved`
// counts the renames made. A staged folder that cannot be listed fails the
// move: its files are not in place, and the staging folder is not taken
// for empty.
bool swapIn(const QString &staged, const QString &target, int *moved, QString *error)
{
    if (treecopy::kindOf(staged) != Kind::Folder || treecopy::kindOf(target) == Kind::Missing) {
        if (!renameOver(staged, target, error))
            return false;
        ++*moved;
        return true;
    }
    const treecopy::Listing listing = treecopy::entriesOf(staged);
    if (!listing.ok()) {
        *error = listing.error;
        return false;
    }
    const QDir dir(staged);
    for (const QString &name : listing.names)
        if (!swapIn(dir.filePath(name), QDir(target).filePath(name), moved, error))
            return false;
    return true;
}

// The first target in the staged tree `staged` (which goes to `target`) at
// which `matches` holds for the entry, its kind and its target, or an empty
// text. Every entry is looked at, a folder before what it holds, also
// inside a folder the unit lacks, which is renamed in whole.
using EntryMatch = std::function<bool(Kind kind, const QString &staged, const QString &target)>;
// A stop requested meanwhile ends the walk at the next entry with an error:
// a check (a picture decoded) takes about 0.1 s, and a tree may hold any
// number of them.
QString firstInStagedTree(const QString &staged, const QString &target, const EntryMatch &matches, QString *error)
{
    if (stopRequested()) {
        *error = QStringLiteral("the check ended at ") + staged;
        return {};
    }
    const Kind kind = treecopy::kindOf(staged);
    if (matches(kind, staged, target))
        return target;
    if (kind != Kind::Folder)
        return {};
    const treecopy::Listing listing = treecopy::entriesOf(staged);
    if (!listing.ok()) {
        *error = listing.error;
        return {};
    }
    const QDir dir(staged);
    for (const QString &name : listing.names) {
        const QString found = firstInStagedTree(dir.filePath(name), QDir(target).filePath(name), matches, error);
        if (!found.isEmpty() || !error->isEmpty())
            return found;
    }
    return {};
}

// The first of the unit's own file names (unit_files.h) at which the staged
// tree holds something that is no regular file, or an empty text.
QString folderAtOwnName(const QString &staged, const QString &target, QString *error)
{
    return firstInStagedTree(
        staged, target,
        [](Kind kind, const QString &, const QString &to) {
            return kind != Kind::Missing && kind != Kind::RegularFile && platform::unitfiles::isOwnName(to);
        },
        error);
}

// A move and where it is staged, decided once before anything is written.
struct Plan {
    Move move;
    QString staging; // the staging folder
    QString copy;    // the staged copy: the staging folder, or the file in it
};

Plan planOf(const Move &move)
{
    Plan plan;
    plan.move = move;
    plan.staging = stagingFolderOf(move.to);
    plan.copy = treecopy::kindOf(move.from) == Kind::Folder
                    ? plan.staging
                    : plan.staging + QLatin1Char('/') + QFileInfo(move.to).fileName();
    return plan;
}

// Checks that the unit has room for every move, per file system (the one
// each move is staged on).
Result checkRoom(const QList<Plan> &plans)
{
    struct Need {
        QString folder;
        qint64 bytes = 0;
    };
    QMap<dev_t, Need> needs;
    for (const Plan &plan : plans) {
        qint64 bytes = 0;
        QString tooLarge;
        QString error;
        if (!measure(plan.move.from, &bytes, &tooLarge, &error))
            return failed(Outcome::CopyFailed, error);
        if (!tooLarge.isEmpty())
            return failed(Outcome::TooLarge, QStringLiteral("larger than %1 bytes: ").arg(kFileSizeLimit) + tooLarge);
        const QString folder = QFileInfo(plan.staging).path();
        struct stat st;
        if (::stat(nativeName(folder).constData(), &st) != 0)
            return failed(Outcome::CopyFailed, QStringLiteral("no folder ") + folder);
        needs[st.st_dev].folder = folder;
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

// The name of the entry directly in `folder` that `path` is or lies in
// ("a" for folder/a/b), or an empty text when it lies elsewhere.
QString entryUnder(const QString &path, const QString &folder)
{
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(folder + QLatin1Char('/')))
        return {};
    return clean.mid(folder.size() + 1).section(QLatin1Char('/'), 0, 0);
}

// Takes out of the staged folder `staged`, which goes to the unit folder
// `unitFolder`, every entry at a name no import brings there, whatever its
// kind, and adds their names to `names`; false, with `error` set, on a
// failure.
bool removeNeverImported(const QString &staged, const QString &unitFolder, QStringList *names, Result *result,
                         QString *error)
{
    const treecopy::Listing listing = treecopy::entriesOf(staged);
    if (!listing.ok()) {
        *error = listing.error;
        return false;
    }
    for (const QString &name : listing.names) {
        if (!platform::unitfiles::isNeverImported(QDir(unitFolder).filePath(name)))
            continue;
        const QString entry = QDir(staged).filePath(name);
        if (treecopy::kindOf(entry) == Kind::RegularFile)
            --result->files;
        if (!removeStaging(entry)) {
            *error = QStringLiteral("cannot leave out ") + entry;
            return false;
        }
        *names << name;
    }
    return true;
}

// Takes out of a staged folder every entry at a name no import brings
// (unit_files.h, neverImported()), whatever its kind, each counted as one
// entry left out.
bool leaveOutNeverImported(const Plan &plan, Result *result, QString *error)
{
    namespace unitfiles = platform::unitfiles;
    const QString to = QDir::cleanPath(plan.move.to);
    QStringList unitFolders;
    for (const unitfiles::OwnName &never : unitfiles::neverImported()) {
        const QString unitFolder = QDir::cleanPath(never.folder());
        if (platform::isInside(unitFolder, to) && !unitFolders.contains(unitFolder))
            unitFolders << unitFolder;
    }
    for (const QString &unitFolder : std::as_const(unitFolders)) {
        const QString relative = QDir(to).relativeFilePath(unitFolder);
        const QString staged = QDir::cleanPath(QDir(plan.copy).filePath(relative));
        if (treecopy::kindOf(staged) != Kind::Folder)
            continue;
        QStringList names;
        if (!removeNeverImported(staged, unitFolder, &names, result, error))
            return false;
        if (names.isEmpty())
            continue;
        // One entry each, however much the copy left out inside one.
        const QString stickFolder = QDir::cleanPath(QDir(plan.move.from).filePath(relative));
        const QSet<QString> leftOut(names.cbegin(), names.cend());
        result->skipped.removeIf(
            [&](const QString &path) { return leftOut.contains(entryUnder(path, stickFolder)); });
        // Said with the rest of what was left out, in the caller's one line.
        for (QString &name : names)
            name.prepend(stickFolder + QLatin1Char('/'));
        result->skipped += names;
    }
    return true;
}

std::function<void(const QString &from)> &stagingHook()
{
    static std::function<void(const QString &from)> hook;
    return hook;
}

// A stick entry the copy left out (a link, a pipe) at one of the unit's own
// file names, as the unit file it would have taken; an empty text when
// there is none. A name that cannot be read names no file of the unit's,
// and a name no import brings is left out anyway: neither refuses. A stick
// may hold any number of such entries: the program's stop ends the look
// (an empty text then; the caller tells the stop).
QString leftOutAtOwnName(const Plan &plan, const treecopy::Result &copied)
{
    const QSet<QString> unreadable(copied.unreadable.cbegin(), copied.unreadable.cend());
    for (const QString &entry : copied.skipped) {
        if (stopRequested())
            return {};
        if (unreadable.contains(entry) || !platform::isInside(entry, plan.move.from))
            continue;
        const QString relative = QDir(plan.move.from).relativeFilePath(entry);
        const QString target = QDir::cleanPath(QDir(plan.move.to).filePath(relative));
        if (platform::unitfiles::isOwnName(target) && !platform::unitfiles::isNeverImported(target))
            return target;
    }
    return {};
}

// The first of the unit's own file names at which the staged tree `staged`
// (which goes to `target`) holds a regular file that `check` refuses, or
// whose check the program's stop cut short; an empty text when none.
// `verdict` receives the check's.
QString refusedAtOwnName(const QString &staged, const QString &target, const FileCheck &check, FileVerdict *verdict,
                         QString *error)
{
    return firstInStagedTree(
        staged, target,
        [&](Kind kind, const QString &from, const QString &to) {
            if (kind != Kind::RegularFile || !platform::unitfiles::isOwnName(to))
                return false;
            *verdict = check(from, to);
            return verdict->cut || !verdict->refusal.isEmpty();
        },
        error);
}

// The refusal of an import whose staged tree holds no regular file at the
// unit file `unitFile`.
Result notAFile(const QString &unitFile)
{
    Result refused =
        failed(Outcome::NotAFile, QStringLiteral("the stick holds no regular file for the unit file ") + unitFile);
    refused.unitFile = unitFile;
    return refused;
}

// The refusal of an import whose staged tree holds a file at the unit file
// `unitFile` that the unit's reader would refuse.
Result unreadable(const QString &unitFile, const QString &refusal)
{
    Result refused = failed(Outcome::Unreadable, QStringLiteral("the stick holds a file the unit cannot read for the "
                                                                "unit file %1: %2")
                                                     .arg(unitFile, refusal));
    refused.unitFile = unitFile;
    refused.refusal = refusal;
    return refused;
}

Result stageAll(const QList<Plan> &plans, const FileCheck &check)
{
    Result result;
    result.outcome = Outcome::Imported;
    for (const Plan &plan : plans) {
        QString error;
        if (!removeStaging(plan.staging))
            return failed(Outcome::CopyFailed, QStringLiteral("cannot clear ") + plan.staging);
        if (stagingHook())
            stagingHook()(plan.move.from);
        if (treecopy::kindOf(plan.move.from) == Kind::Folder) {
            const treecopy::Result copied = treecopy::copyFolder(plan.move.from, plan.staging, kFileSizeLimit);
            result.skipped += copied.skipped;
            result.files += copied.files;
            if (copied.stopped)
                return stopped(QStringLiteral("stopped with the program: ") + plan.move.from);
            if (!copied.ok)
                return failedOrStopped(Outcome::CopyFailed, copied.error);
            const QString leftOut = leftOutAtOwnName(plan, copied);
            if (stopRequested())
                return stopped(QStringLiteral("stopped with the program: ") + plan.move.from);
            if (!leftOut.isEmpty())
                return notAFile(leftOut);
            if (!leaveOutNeverImported(plan, &result, &error))
                return failed(Outcome::CopyFailed, error);
        } else {
            if (!treecopy::makeFolder(plan.staging, &error)
                || !treecopy::copyFile(plan.move.from, plan.copy, &error, kFileSizeLimit))
                return failedOrStopped(Outcome::CopyFailed, error);
            ++result.files;
        }
    }
    // What was staged, not what the stick held when it was measured (it may
    // have changed since): no folder at one of the unit's own file names.
    for (const Plan &plan : plans) {
        QString error;
        const QString taken = folderAtOwnName(plan.copy, plan.move.to, &error);
        if (!error.isEmpty())
            return failedOrStopped(Outcome::CopyFailed, error);
        if (!taken.isEmpty())
            return notAFile(taken);
    }
    // The unit's files that their readers check, by the readers' rule.
    for (const Plan &plan : plans) {
        if (!check)
            break;
        QString error;
        FileVerdict verdict;
        const QString refused = refusedAtOwnName(plan.copy, plan.move.to, check, &verdict, &error);
        if (!error.isEmpty())
            return failedOrStopped(Outcome::CopyFailed, error);
        // A check cut short is no verdict on the file.
        if (verdict.cut)
            return stopped(QStringLiteral("the check of the staged copy for ") + refused + QStringLiteral(" cut short"));
        if (!refused.isEmpty())
            return unreadable(refused, verdict.refusal);
    }
    // Every rename checked before the first one is made. A stick entry of
    // the staging folder's own name would land on the staging folder.
    for (const Plan &plan : plans) {
        QString error;
        const QString ownName = plan.copy + QLatin1Char('/') + QFileInfo(plan.staging).fileName();
        if (plan.copy == plan.staging && treecopy::kindOf(ownName) != Kind::Missing)
            return failed(Outcome::CopyFailed, QStringLiteral("the stick holds an entry named ") + ownName);
        if (!fits(plan.copy, plan.move.to, &error))
            return failed(Outcome::CopyFailed, error);
    }
    return result;
}

void removeLeftover(const QString &staging)
{
    if (treecopy::kindOf(staging) == Kind::Missing)
        return;
    if (removeStaging(staging))
        qCInfo(logarea::transfer).noquote() << "Removed what a cut-short import left:" << staging;
    else
        qCWarning(logarea::transfer).noquote() << "Import: cannot remove what a cut-short import left:" << staging;
}

} // namespace

QString stagingFolderOf(const QString &target)
{
    const QFileInfo info(QDir::cleanPath(target));
    const QString name = QStringLiteral(".") + info.fileName() + QStringLiteral(".importing");
    // Inside a folder that is there, which may be a file system of its own
    // (a mount point); beside a file or a folder that is not.
    return treecopy::kindOf(info.filePath()) == Kind::Folder ? info.filePath() + QLatin1Char('/') + name
                                                             : info.path() + QLatin1Char('/') + name;
}

Result importAll(const QList<Move> &moves, const FileCheck &check)
{
    QList<Plan> plans;
    QStringList neverImported;
    for (const Move &move : moves) {
        const Kind kind = treecopy::kindOf(move.from);
        if (kind != Kind::Folder && kind != Kind::RegularFile)
            return failed(Outcome::CopyFailed, QStringLiteral("nothing to import at ") + move.from);
        if (kind == Kind::RegularFile && platform::unitfiles::isNeverImported(move.to)) {
            neverImported << move.from;
            continue;
        }
        plans.append(planOf(move));
    }
    Result result = checkRoom(plans);
    if (result.ok())
        result = stageAll(plans, check);
    result.skipped += neverImported;
    // Nothing starts after the program's stop: the unit keeps its files.
    if (result.ok() && stopRequested()) {
        const Result staged = result;
        result = stopped(QStringLiteral("before the first rename"));
        result.files = staged.files;
        result.skipped = staged.skipped;
    }
    QString error;
    if (result.ok()) {
        // Every file is staged and every rename checked: only renames from
        // here on.
        int moved = 0;
        for (const Plan &plan : std::as_const(plans)) {
            if (!swapIn(plan.copy, plan.move.to, &moved, &error)) {
                const int files = result.files;
                result = failed(Outcome::CopyFailed, error);
                result.files = files;
                result.partly = moved > 0;
                break;
            }
        }
    }
    for (const Plan &plan : std::as_const(plans))
        if (!removeStaging(plan.staging))
            qCWarning(logarea::transfer).noquote() << "Import: cannot remove" << plan.staging;
    return result;
}

void setStagingHook(std::function<void(const QString &from)> hook) { stagingHook() = std::move(hook); }

void removeLeftovers(const QStringList &targets)
{
    for (const QString &target : targets) {
        const QFileInfo info(QDir::cleanPath(target));
        const QString name = QStringLiteral(".") + info.fileName() + QStringLiteral(".importing");
        removeLeftover(info.path() + QLatin1Char('/') + name);
        if (treecopy::kindOf(info.filePath()) == Kind::Folder)
            removeLeftover(info.filePath() + QLatin1Char('/') + name);
    }
}

} // namespace platform::stagedimport
