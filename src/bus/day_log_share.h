#pragma once
// The order in which the day files' lines go when the files pass their
// share: what the unit wrote longest ago first, down to the line.
//
// A day file only grows at its end, so its lines stand in the order the
// unit wrote them, the oldest at its head; the record of the write order
// tells when the unit last wrote to each file. A file the unit last wrote
// long ago goes whole. But a clock stuck at one date, or one that passes
// midnight in each run, appends run after run to the same files: such a
// file was written a moment ago and yet holds at its head lines of weeks
// before, older than every line of another file written a little earlier.
// So within a run each file is taken as two parts: the lines it held when
// the run first wrote to it (the newest of them written when the record
// then said) and the lines the run appended after them (the newest written
// when the record says now). The parts go the one whose newest line was
// written longest ago first, each from its file's head: the lines a file
// held before the run go before those the run wrote into any file, and
// before a file last written a little earlier goes whole.

#include "bus/day_log_write_order.h"

#include <QDate>

#include <map>
#include <optional>
#include <vector>

// What each day file held when the run first wrote to it, as cut since.
class LinesBeforeRun {
public:
    struct Lines {
        qint64 bytes = 0;
        std::optional<qint64> newestMs; // none: not known
    };
    // The run has written to the day file of `day`, which held
    // `bytesBefore` bytes before, the newest written at `newestMs`. Only
    // the first write of the run to a file is noted; a file found shorter
    // than noted (removed and begun again) holds no more than that.
    void wrote(const QDate &day, qint64 bytesBefore, std::optional<qint64> newestMs);
    // The head of the day file of `day` was cut by `bytes`.
    void cut(const QDate &day, qint64 bytes);
    void forget(const QDate &day);
    // Keeps only the days in `held` (a listing of the folder).
    void keepOnly(const std::vector<QDate> &held);
    std::optional<Lines> of(const QDate &day) const;
    int size() const { return int(files_.size()); }

private:
    std::map<QDate, Lines> files_;
};

// A part of a day file: `bytes` from its head on (what is before it goes
// first), the newest line written at `newestMs` (none: not known, written
// before all that is known); `last` when it runs to the file's end.
struct DayFilePart {
    QDate day;
    std::optional<qint64> newestMs;
    qint64 bytes = 0;
    bool last = true;
};

// A day file held: its date and size.
struct HeldDayFile {
    QDate day;
    qint64 bytes = 0;
};

// The parts of `files`, the one whose newest line was written longest ago
// first (not known first, then by time, then by name, a file's head before
// the rest of it), by `order` and, for the files written in this run,
// `before` (null: none written).
std::vector<DayFilePart> partsOldestFirst(const std::vector<HeldDayFile> &files, const DayLogWriteOrder &order,
                                          const LinesBeforeRun *before);
