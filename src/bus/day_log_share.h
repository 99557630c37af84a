#pragma once
// The order in which the day files' lines go when the files pass their
// share: what the unit wrote longest ago first, down to the line, across
// every file, whatever the clock.
//
// A day file only grows at its end, so its lines stand in the order the
// unit wrote them, the oldest at its head. But a clock stuck at one date,
// or one that passes midnight in each run, appends run after run to the
// same files: a file written a moment ago may hold at its head lines of
// weeks before, older than every line of another file. So the record of
// the write order keeps each file's parts (DayLogWriteOrder: where the
// lines of each stretch the unit wrote to it begin, and the stamp of the
// newest of them). The parts of all files go the one whose newest line was
// written longest ago first, each from its file's head: the head the unit
// wrote longest ago, of whichever file, goes first, so what stays is the
// newest lines the share holds.

#include "bus/day_log_write_order.h"
#include "platform/durable_file.h"

#include <QByteArray>
#include <QDate>
#include <QList>

#include <map>
#include <optional>
#include <vector>

// A part of a day file: `bytes` from where the parts before it end (those
// go first), the newest line's stamp (none: not known, written before all
// that is known); `last` when it runs to the file's end.
struct DayFilePart {
    QDate day;
    std::optional<WriteStamp> newest;
    qint64 bytes = 0;
    bool last = true;
};

// A day file held: its date and size.
struct HeldDayFile {
    QDate day;
    qint64 bytes = 0;
};

// The parts of `files` by `order`, the one whose newest line was written
// longest ago first (not known first, then by stamp, then by name, a
// file's head before the rest of it).
std::vector<DayFilePart> partsOldestFirst(const std::vector<HeldDayFile> &files, const DayLogWriteOrder &order);

// What a check of the share does to one file: removes it whole, or cuts
// its head up to the first line start at or after `from`.
struct ShareStep {
    QDate day;
    bool whole = false;
    qint64 from = 0;
};

// How the bytes over the share go, part by part in `parts` (oldest first):
// `over` bytes must go, a cut takes `spare` more (so the same file is not
// cut again at the next check). A part that is all its file holds goes
// whole when its newest line is over `recentMs` of running before
// `runningMs`, or when all of it is to go; but `today`'s file is only cut,
// and keeps its last `lineBytes`. A file's steps come as one, in the order
// of its first part to go.
std::vector<ShareStep> shareSteps(const std::vector<DayFilePart> &parts, qint64 over, qint64 spare,
                                  qint64 runningMs, qint64 recentMs, const QDate &today, qint64 lineBytes);

// A day file as the counts of its failed cuts know it: its date, the name
// it has in the fault folder, and its size, which only a cut makes
// smaller. What a file system numbers its files by (device, inode) is no
// part of it: a file system that numbers them anew at each mount (vfat
// makes them up) would have every power-up count from one again.
struct DayFileIdentity {
    QDate day;
    qint64 bytes = 0;
};

// The cuts of each day file that failed with no cut of it made since: a
// failure that lasts (a sector that fails every read) is told from one
// that clears. A cut made, the file gone, or the file smaller than at its
// failure (another put in its place, begun anew) starts its count over;
// a count stops at the largest an int holds. The counts outlive a
// power-up (the logger saves them beside the day files after each check
// that changed them, FailedCutsFile): runs too short for a count to reach
// its bound in one would otherwise let the files grow past their share
// for as long as the failure lasts.
//
// Saved as lines of text, one a day file:
//   2026-12-12 474000 2
// its date, its size at its last failed cut, and its failures counted,
// each a plain number (plain_number.h); an older program saved them as a
// file of their own, "day-log failed cuts 1" then a line a file: date,
// device, inode, size, failures (fromFirstForm). Anything not exactly of
// its form is no record: every count starts over, as on a first start.
class FailedCuts {
public:
    // A count is kept only for a file that may be cut: one the write
    // order knows, or today's.
    static constexpr int kMaxFiles = DayLogWriteOrder::kMaxFiles + 1;
    // A line at its longest: a date, a size of 18 digits, a count of 10,
    // two spaces and its end.
    static constexpr int kMaxLineBytes = 10 + 1 + 18 + 1 + 10 + 1;
    // The older form's file at its largest.
    static constexpr int kMaxFirstFormBytes = 96 * 1024;

    // A cut of `file` failed; `unreadable` is what of it is now known not
    // to read (its `at` -1: nowhere, as a part that reads again): returns
    // its failures since a cut of it was made, this one counted.
    int failed(const DayFileIdentity &file, const platform::UnreadablePart &unreadable = {});
    // What of `file` a cut that failed found unreadable, its count left
    // as it is (none kept: nothing).
    void learnt(const DayFileIdentity &file, const platform::UnreadablePart &unreadable);
    // The failures of `file` counted since a cut of it was made.
    int failuresOf(const DayFileIdentity &file) const;
    // What of `file` the cuts that failed found unreadable (none known:
    // `at` -1, no stretches), kept in memory only: a power-up learns it
    // again at the next failure.
    platform::UnreadablePart unreadable(const DayFileIdentity &file) const;
    // Whether the last check stopped a cut around an unreadable stretch on
    // its bound of failing reads: the logger checks again at its next
    // wake-up, not kShareCheckLines later, so a long stretch is passed in
    // bounded steps, the lines written between them kept.
    bool cutAroundUnfinished() const { return cutAroundUnfinished_; }
    void setCutAroundUnfinished(bool unfinished) { cutAroundUnfinished_ = unfinished; }
    // A cut of the file of `day` was made, or the file went.
    void clear(const QDate &day) { inARow_.erase(day); }
    // Only the files of `held` (by their dates) keep their counts, and
    // only while they are the files that failed.
    void keepOnly(const std::map<QDate, DayFileIdentity> &held);
    bool empty() const { return inARow_.empty(); }

    // The counts to save; empty when none is kept.
    QByteArray toBytes() const;
    // The counts `bytes` hold; none when they are not exactly of the form.
    static std::optional<FailedCuts> fromBytes(const QByteArray &bytes);
    // The counts of a file of the older form; its devices and inodes are
    // read and left.
    static std::optional<FailedCuts> fromFirstForm(const QByteArray &bytes);

private:
    struct Count {
        DayFileIdentity file;
        int failures = 0;
        platform::UnreadablePart unreadable;
    };
    static bool sameFile(const DayFileIdentity &failed, const DayFileIdentity &now)
    {
        return failed.day == now.day && now.bytes >= failed.bytes;
    }
    // The counts of `lines`, each of `fields` fields: the date first, the
    // size and the failures last; `middle` (none: no others) takes the
    // others.
    static std::optional<FailedCuts> fromLines(const QList<QByteArray> &lines, int fields,
                                               bool (*middle)(const QByteArray &field));
    std::map<QDate, Count> inARow_;
    bool cutAroundUnfinished_ = false;
};
