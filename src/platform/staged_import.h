#pragma once
// Imports from the stick that land whole or not at all.
//
// Each import names folders (or single files) on the mounted stick and the
// unit's folders (or files) they go to. Before anything is written, every
// regular file is measured: one larger than fileSizeLimit() refuses the
// import, and so does a unit file system without room for all of them
// (freeBytes(), with a reserve the recorder keeps). The files are then
// copied with the program's copier (platform/tree_copy.h: only regular
// files and folders, 0644 and 0755, no link followed) into a staging
// folder beside each target (".<name>.importing"). Only when every file of
// every target was staged are they moved into place, by renames alone: a
// folder that the unit lacks is renamed in whole, a file replaces the
// unit's file of that name, and the unit's other files stay (a merge). A
// failed import removes its staging folders and leaves the unit's files as
// they were.

#include <QList>
#include <QString>
#include <QStringList>

namespace platform::stagedimport {

// The largest file an import takes, like the software update's program.
constexpr qint64 kFileSizeLimit = 64 * 1024 * 1024;
// Room left free on the unit after an import, for the recorder's files.
constexpr qint64 kFreeSpaceReserve = 1024 * 1024;

// A folder on the stick merged into a unit folder, or a regular file on
// the stick that replaces a unit file.
struct Move {
    QString from;
    QString to;
};

enum class Outcome {
    Imported,
    TooLarge,   // a file over kFileSizeLimit
    NoSpace,    // the unit's file system has no room for the import
    CopyFailed  // a file could not be staged (a name too long, a read error, a
                // unit folder taken by something else) or moved into place
};

struct Result {
    Outcome outcome = Outcome::CopyFailed;
    int files = 0;        // regular files imported
    QStringList skipped;  // stick paths that were no regular file or folder
    QString error;        // the first failure, for the log
    bool ok() const { return outcome == Outcome::Imported; }
};

// The staging folder of `target`: ".<name>.importing" beside it.
QString stagingFolderOf(const QString &target);

// Imports `moves` (every source must be a folder or a regular file).
Result importAll(const QList<Move> &moves);

} // namespace platform::stagedimport
