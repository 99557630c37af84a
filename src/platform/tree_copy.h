#pragma once
// Copies of regular files and folders between the unit's file tree and a
// mounted stick, made by the program itself (no cp, no shell).
//
// Only what is data is carried: a regular file becomes a regular file with
// mode 0644 and a folder a folder with mode 0755. A symbolic link, a device
// node, a pipe or a socket on the source side, and a name that cannot be
// read (see entriesOf), is skipped and counted, never followed or
// recreated, so nothing that comes from a stick can make the
// program later write through it. A file is written to a temporary file
// beside its target and renamed over it: a link already standing at the
// target is replaced, not written through, and a failed copy leaves the old
// file as it was.

#include <QString>
#include <QStringList>

#include <functional>

namespace platform::treecopy {

constexpr int kFileMode = 0644;
constexpr int kFolderMode = 0755;

// The listing of a folder. A folder that cannot be opened, or whose reading
// fails part way (a read error, no descriptor left), is no empty folder:
// `error` says what failed and `names` must not be taken for its content.
struct Listing {
    QStringList names;      // sorted; "." and ".." left out
    QStringList unreadable; // see entriesOf
    QString error;          // empty when the folder was listed whole
    bool ok() const { return error.isEmpty(); }
};

// The names in the folder `path`. A name whose bytes are no text the
// program's file names can hold (not UTF-8: a stick written with another
// character set) could not be opened again through the listing: it is left
// out and added to `unreadable` as the folder's path and the name with
// every byte that is not printable ASCII written \xNN.
Listing entriesOf(const QString &path);

// What lies at a path, without following a link.
enum class Kind { Missing, RegularFile, Folder, Other };
Kind kindOf(const QString &path);

struct Result {
    bool ok = true;
    int files = 0;        // regular files copied
    QStringList skipped;  // source paths that were not regular files or folders,
                          // whose names cannot be read (see entriesOf), or that
                          // the unit removed after the listing (`removed`)
    QStringList unreadable; // those of `skipped` whose names cannot be read:
                            // no name the unit can use, written as entriesOf does
    QStringList removed;  // those of `skipped` that the unit removed after the
                          // listing (NameRules::removedByUnit)
    QString error;        // the first failure, for the log
    int failures = 0;     // all of them
    bool stopped = false; // the program's stop ended the copy (not ok; no
                          // failure, and no line of the log: the caller says so)
};

// Makes `path` and any missing parents as folders of mode 0755. True when
// `path` is a folder afterwards (a link to a folder does not count).
bool makeFolder(const QString &path, QString *error = nullptr);

// How a copy ends a file that grows while it is copied (a log appended to).
// Every copy takes the file as it stood when it was opened: the size seen
// then, read whole, however much is appended meanwhile. A file cut in place
// while it is read (the recorder empties the DDS file it turns to, a failed
// append is taken back) shows as a read that ends short of that size: the
// file is copied again, once, as it then stands; cut again, the copy fails
// (nothing is left at the target). A file another one is renamed over, or
// that is removed, after its open (a day file's cut by exchange, a record
// replaced whole, a log removed) is still the file that was opened: it is
// read whole as it stood, an earlier version, never a mix of two, and
// copied.
enum class Tail {
    AsOpened, // every byte of that size
    Lines,    // a text log: when it has grown since, up to its last line end
              // within that size (the writer may have been half way
              // through a line)
};

// How a file's copy ended.
enum class FileCopy {
    Copied,
    Missing, // nothing stood at `source` when it was opened (ENOENT)
    Stopped, // the program's stop ended it
    Failed,  // anything else: no regular file, too large, a read or a write
             // that failed, a read short of the size at open in both copies
};

// Copies the regular file `source` to `target` (replacing a file there),
// written first under a short temporary name of its own beside it, so a
// target name of any legal length can be copied. Not Copied when the
// source is no regular file or any step fails, or when `maxBytes` is above
// 0 and the source holds more than that; nothing is left behind then.
// `error` says why for the log.
FileCopy copyRegularFile(const QString &source, const QString &target, QString *error = nullptr,
                         qint64 maxBytes = 0, Tail tail = Tail::AsOpened);
// As copyRegularFile; true when Copied.
bool copyFile(const QString &source, const QString &target, QString *error = nullptr, qint64 maxBytes = 0,
              Tail tail = Tail::AsOpened);

// Which names a folder copy takes how (empty: none).
struct NameRules {
    // Left out unseen, not counted: no file of the folder's own (the
    // temporary of a write under way).
    std::function<bool(const QString &name)> transient;
    // Text logs, copied with Tail::Lines.
    std::function<bool(const QString &name)> textLog;
    // By the source's whole path: files the unit itself removes at any
    // moment (the logger's day files, the event records). One that is gone
    // when it is looked at or opened, after its folder was listed, is left
    // out, added to `removed` and `skipped`, and the copy goes on. Any
    // other entry that is gone then fails the copy ("vanished while
    // copied"), and so does every read error.
    std::function<bool(const QString &path)> removedByUnit;
};

// Copies the folder `source` to the folder `target`, made when missing:
// merges into an existing folder (files of the same name are replaced,
// other files stay). Not ok when `source` is no folder, a target folder is
// taken by something else, a folder cannot be listed whole, or a file
// cannot be copied; the copy goes on past a failed file and reports the
// first failure. `maxBytes` bounds each file as for copyFile; `rules`
// leaves temporaries out, names the text logs and the files the unit may
// remove meanwhile. The program's stop ends the copy at its next file or
// chunk (`stopped`). One line of the log says what failed (the first
// failure and how many there were), whatever the folders hold; what was
// left out, and a stop, are the caller's to say, once (countAndFirst).
Result copyFolder(const QString &source, const QString &target, qint64 maxBytes = 0, const NameRules &rules = {});

// Names for one log line however many there are: their count and the
// first kNamesShown ("3: a, b, c"; "12: a, b, c, d, e and 7 more").
constexpr int kNamesShown = 5;
QString countAndFirst(const QStringList &names);

// Tests: `hook` runs after each read of a copied file's bytes, with the
// file's path and how many bytes that read gave (a file that grows or is
// cut while it is copied). An empty function removes it.
void setReadHook(std::function<void(const QString &source, qint64 bytesRead)> hook);

} // namespace platform::treecopy
