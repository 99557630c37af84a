#pragma once
// Durable file writes for every file that must survive a power cut: appends
// that reach the disk whole or not at all, syncs, and whole-file replacement
// by rename. Any thread may call them; the caller holds its own file
// family's lock.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <vector>

namespace platform {

// Flushes Qt's buffer and asks the kernel to put the file on the disk.
bool syncFile(QFile &file);

// Appends `bytes` at the end of an open file and, with `sync`, syncs it. A
// short write is undone (the file is cut back to its old size), so a failed
// append never leaves a partial record behind. Returns false on any failure.
bool appendSynced(QFile &file, const QByteArray &bytes, qint64 *sizeAfter = nullptr, bool sync = true);

// Syncs the file at `path` (written earlier through another handle).
bool syncPath(const QString &path);

// Syncs the folder `folder` itself, so that the entries made, renamed or
// removed in it survive a power cut.
bool syncFolder(const QString &folder);

// Cuts an open file to `size` bytes and syncs it.
bool truncateSynced(QFile &file, qint64 size);

// Replaces the file at `path` with `bytes`: a new temporary file beside it
// (created exclusively, no link followed), written, synced, renamed over
// `path`, and the folder synced. Whatever stood at `path` is replaced
// itself: a link there is never written through. The new file gets `mode`,
// else the mode of the regular file it replaces, else 0666 less the umask.
// Returns false and leaves the old file as it was on any failure;
// `openFailed` tells whether the temporary file could not even be created.
bool replaceFile(const QString &path, const QByteArray &bytes, bool *openFailed = nullptr, int mode = -1);
// The same without any log line, for a caller that logs its failures at its
// own pace: `error` gets the errno of the step that failed, 0 when all went
// well; true with a non-zero `error` when the file was replaced but its
// folder could not be synced.
bool replaceFileQuietly(const QString &path, const QByteArray &bytes, int *error, int mode = -1);

// Every temporary file a durable write of the program makes beside the file
// it writes (replaceFile, cutHeadAtLine) is named "<name>.<8 hex
// digits>.tmp": `fileName`'s <name> when it has that form ("Wheel_Dia" for
// "Wheel_Dia.0123abcd.tmp"), else an empty text. Such a file is never a
// file of its own: a copy of a folder leaves it out.
QString temporaryFor(const QString &fileName);
bool isTemporaryName(const QString &fileName);

// Removes the temporary files that a replacement of `path` cut short (a
// power cut between creating and renaming) left beside it; only names of
// the form replaceFile gives its temporaries are touched, a link among
// them removed itself. Returns how many went; each one that could not is
// logged.
int removeLeftTemporaries(const QString &path);

// The outcome of cutHeadAtLine.
enum class HeadCut {
    Cut,        // the file now holds its lines from the cut on
    NoLineLeft, // no line starts at or after the cut: nothing was done
    Gone,       // no regular file at the path, or another took its place meanwhile
    Stopped,    // asked to stop: the file stays as it was
    Failed,     // the file stays as it was; the error tells why
};

// A stretch of a file that failed every read: [begin, end), on the file's
// grid of kUnreadableBlockBytes.
struct UnreadableStretch {
    qint64 begin = 0;
    qint64 end = 0;
};

// What a cut knows and learns of the parts of the file that cannot be read
// (a sector gone bad on the card).
struct UnreadablePart {
    // Where a read of the file failed (-1: none known). A cut whose lines
    // read run over it reads the part there first and, while that still
    // fails, fails at once with nothing written, so a sector that stays
    // bad is not paid for with a copy of all before it at every cut. Set
    // to the read's offset when a read fails the cut; -1 once the part
    // reads again or lies outside the lines the cut reads.
    qint64 at = -1;
    // Cut around what cannot be read: the cut copies the readable lines on
    // both sides of each unreadable stretch, leaving out only the lines
    // that touch it (the line feed before its first readable block is not
    // known, so the line that ends in that block goes too). A read that
    // fails is read again block by block to find the block that fails, and
    // the blocks after it are read one by one up to the first that reads.
    // The part read at `at` is read block by block at once (its failing
    // read not made again); where it reads again, the cut is as any other.
    bool cutPast = false;
    // The stretches known unreadable, ascending and apart: a cut around
    // skips them unread and adds those it finds (at most
    // kMostUnreadableStretches: past them the two nearest become one, the
    // lines between lost).
    std::vector<UnreadableStretch> stretches;
    // Set by a cut around that stopped on the check's bound of failing
    // reads (FailingReads): it failed, and the next one goes on after the
    // stretches it found, the last of which may go on further.
    bool unfinished = false;
    // A cut around first reads the file from its cut point on, writing
    // nothing, until every stretch is known, then copies it once: up to
    // here (-1: nowhere yet) the stretches are known, and the next cut
    // around reads on from here.
    qint64 surveyedTo = -1;
    // The errno of the last read that failed (0: none), and the bytes a
    // cut around left out: the stretches and the parts of lines at them,
    // and where those were in the file before the cut (ascending, apart).
    int readError = 0;
    qint64 leftOutBytes = 0;
    std::vector<UnreadableStretch> leftOut;
};
constexpr qint64 kUnreadableBlockBytes = 4096;
constexpr int kMostUnreadableStretches = 256;

// What one check of the day files may spend on reads that fail: a card's
// driver may retry each for a second or more, and the logger writes no line
// while it waits. A read that may fail is started only while the check's
// failing reads are fewer than kMostFailingReads and took less than
// kMostFailingReadMs (by platform::steadyMs), so a check spends at most
// that and the one read that passes it.
constexpr int kMostFailingReads = 256;
constexpr qint64 kMostFailingReadMs = 100;
class FailingReads {
public:
    bool spent() const { return reads_ >= kMostFailingReads || ms_ >= kMostFailingReadMs; }
    void count(qint64 ms)
    {
        ++reads_;
        ms_ += ms > 0 ? ms : 0;
    }
    int reads() const { return reads_; }
    qint64 ms() const { return ms_; }

private:
    int reads_ = 0;
    qint64 ms_ = 0;
};

// Cuts the head off the regular file at `path` in whole lines: what stays
// is the file from the first line start at or after `from` (a line starts
// at 0 or after a line feed) to its end. Only that and the line the cut
// falls in are read, in parts of a fixed size (no more is ever held in
// memory), into a new temporary file named as replaceFile names them but
// beside `temporaryBase`, which must lie in the folder of `path` (created
// exclusively, no link followed), then synced, given the old file's mode,
// put in the place of `path` once `path` is seen to be still the file read
// (exchanged with it in one step, so a file removed meanwhile stays
// removed: Gone; the old file then goes), and the folder synced. So at any
// moment `path` names either the whole old file or the whole cut one; a
// power cut at worst leaves a temporary (the cut or the old file), which
// removeLeftTemporaries(temporaryBase) removes. A check of `path` that
// fails is a failure, not Gone. `stopRequested` is asked after each part
// and before the exchange; when it says yes the temporary goes (Stopped).
// `keptBytes` gets the cut file's size; `error` the errno of a failure, or
// of a folder that could not be synced after the exchange (Cut then
// stands). `unreadable`, where given, tells and learns what of the file
// cannot be read (above); `failingReads`, where given, counts the reads
// that failed and bounds those of a cut around.
HeadCut cutHeadAtLine(const QString &path, qint64 from, const QString &temporaryBase,
                      const std::function<bool()> &stopRequested, qint64 *keptBytes, int *error,
                      UnreadablePart *unreadable = nullptr, FailingReads *failingReads = nullptr);

// Writes all of `bytes` to `fd`, going on after an interrupted or short
// write; false on any other failure.
bool writeAll(int fd, const QByteArray &bytes);
// How much a long copy writes between two pushes of its data to the
// storage (pushToStorage).
constexpr qint64 kPushBytes = 512 * 1024;
// Writes `length` bytes of the open file `fd` from `offset` to the storage
// and waits for them (the data only: the final sync makes the file
// durable). A copy that pushes as it goes never leaves much for its final
// sync, which no stop can cut short: on a slow stick a sync of everything
// at the end could take seconds. Only pacing: where the kernel does not do
// it, nothing happens.
void pushToStorage(int fd, qint64 offset, qint64 length);
// fsync(fd), tried again when interrupted; false when it failed.
bool syncDescriptor(int fd);

// Asks the kernel to drop the cached pages of the open file `fd` (written
// and synced before), so that a read that follows comes from the storage
// and shows what really reached it. False (logged) where the kernel does
// not do it.
bool dropCachedPages(int fd);

} // namespace platform
