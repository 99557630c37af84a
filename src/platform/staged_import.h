#pragma once
// Imports from the stick, staged in full before the unit's files change.
//
// Each import names folders (or single files) on the mounted stick and the
// unit's folders (or files) they go to. Before anything is written, every
// regular file is measured: one larger than kFileSizeLimit refuses the
// import, and so does a unit file system without room for all of them
// (freeBytes(), with a reserve the recorder keeps). The files are then
// copied with the program's copier (platform/tree_copy.h: only regular
// files and folders, 0644 and 0755, no link followed) into a staging folder
// on the target's own file system: ".<name>.importing" inside a target
// folder that is there (it may be a mount point of its own), beside a file
// or a folder the unit lacks. Every rename is then checked (a folder onto a
// folder or nothing, no file onto a folder, no file system boundary on the
// way) before the first one is made, and the staged files are moved into
// place by renames alone: a folder that the unit lacks is renamed in whole,
// a file replaces the unit's file of that name, and the unit's other files
// stay (a merge).
//
// A name no import brings (unit_files.h, neverImported(): the old access
// codes, the event records' "LOCO_" names, a day file's name in any case,
// the day logs' record and their cut's temporaries) is taken out of the
// staged tree whatever stands there, and counted as left out. What an
// import left out, for whatever reason, is in Result::skipped, for the
// caller's one line of the log.
//
// Once everything is staged, and before the first rename, the staged tree is
// checked against the unit's own file names (platform/unit_files.h: the DDS
// files, Cab_info, Wheel_Dia, the export's files, the catalogues, the signal
// sets, the pictures, ...): a folder staged at such a name, or a stick entry
// the copy left out there (a link, a pipe), refuses the whole import
// (Outcome::NotAFile), since the unit could never write or read that file
// again. A staged file at such a name that the unit reads by a rule of its
// own (a picture: within its bytes and sides, decodable) is checked by that
// rule, through the check the caller gives (importAll's `check`), and one
// its reader would refuse refuses the import (Outcome::Unreadable): it
// would be refused at every read. A check the program's stop cuts short
// gives no verdict: the import ends as stopped (Outcome::Stopped), as it
// does when the stop comes while it copies or checks, before the first
// rename. A name the listing cannot read (no UTF-8) is no name of the unit's:
// it is left out and counted, never refused. The check looks at what
// was copied, not at the stick before the copy: a stick that changes while
// it is read cannot slip a folder past it. Every folder is listed whole
// or the import fails: a folder that cannot be listed is never taken for
// an empty one.
//
// What this guarantees: an import that fails while staging or checking (a
// file too large, no room, a read error, a folder that cannot be listed, a
// rename that could not be made) leaves the unit's files as they were. The renames are
// not one step: a rename that fails although checked (an I/O error), or a
// power cut between two renames, leaves the files renamed so far in place
// and the others as they were (Result::partly tells the first case; the
// staging folder a power cut leaves behind is removed at the next start by
// removeLeftovers()). Each file itself is always whole, old or new.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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
    CopyFailed, // a file could not be staged (a read error, a folder that
                // cannot be listed, a unit folder taken by something else) or
                // moved into place
    NotAFile,   // the staged tree holds no regular file where the unit keeps
                // one of its own files (platform/unit_files.h): a folder, a
                // link, a pipe at that name
    Unreadable, // the staged tree holds a file at one of the unit's own names
                // that the unit's reader of it would refuse (the check)
    Stopped     // the program's stop ended the import before the first
                // rename (a copy, a check cut short): the unit keeps its
                // files, and nothing is said of the stick's
};

struct Result {
    Outcome outcome = Outcome::CopyFailed;
    int files = 0;        // regular files imported
    QStringList skipped;  // stick paths left out: no regular file or folder, a
                          // name that cannot be read (tree_copy.h, entriesOf),
                          // or a name no import brings
    QString error;        // the first failure, for the log
    bool partly = false;  // a rename failed after others had been made
    QString unitFile;     // NotAFile, Unreadable: the unit file the stick entry would take (a full path)
    QString refusal;      // Unreadable: why its reader would refuse it (the check's words)
    bool ok() const { return outcome == Outcome::Imported; }
};

// The staging folder of `target`: ".<name>.importing" inside it when it is
// a folder, else beside it.
QString stagingFolderOf(const QString &target);

// What a check found of a staged file: why the unit's reader would refuse
// it, in a few words (empty: it would read it), or that the program's stop
// cut the check short (`cut`: no verdict on the file, whatever `refusal`
// says).
struct FileVerdict {
    QString refusal;
    bool cut = false;
};

// The check of the staged copy `staged` of a regular file that goes to the
// unit file `unitFile` (an empty verdict for a file no reader checks).
using FileCheck = std::function<FileVerdict(const QString &staged, const QString &unitFile)>;

// Imports `moves` (every source must be a folder or a regular file); each
// staged regular file at one of the unit's own names passes `check` (none:
// every one passes).
Result importAll(const QList<Move> &moves, const FileCheck &check = {});

// Tests: `hook` runs before each move is copied into its staging folder,
// with the move's source (a stick that changes while the import reads it).
// An empty function removes it.
void setStagingHook(std::function<void(const QString &from)> hook);

// Start-up: removes the staging folders that an import cut short by a power
// cut left beside or inside `targets` (the unit folders and files imports
// go to), each with a log line.
void removeLeftovers(const QStringList &targets);

} // namespace platform::stagedimport
