#pragma once
// The order in which the parameter logger wrote its day files, kept across
// power cycles: the clean-ups go by it, not by the dates in the names.
//
// A day file is named by the clock's date, and the clock follows the
// vehicle's (a DDU2 takes its time from the other cab): a clock set by hand
// or from the bus can name a file of today's lines any date, and nothing in
// the clock tells a day passing from a set across a power cycle. Recency is
// therefore taken from the unit's own running clock (RunningClock): steady
// time, which only moves forward, counted over the runs. For each day file
// it holds the running time at which the unit last wrote to it and the
// file's size then.
//
// The record is saved at a pace, not at every line, so a run cut short (a
// power cut) leaves the writes since the last save out of it. A day file
// only grows by the logger's appends (no import brings one), so the next
// run finds each of those writes by the file's size: a held file larger
// than recorded, or that a record listing every held file does not list,
// was written after the save and counts as written at the running time
// saved, as recently as anything the record knows. The running clock
// resumes from that time too, so the time between the last save and the
// cut is not counted: files only look written more recently than they
// were, the side on which nothing is removed too early. Only the unit's
// own cut makes a day file smaller, in whole lines at its head: a held
// file smaller than recorded was cut after the save, and keeps its last
// line's time and its parts' stamps, less the part cut, as the save would
// have recorded them.
//
// A file the record does not know otherwise (a first start, a lost or
// damaged record, a record at its cap) counts as written before every file
// it knows. Its entry keeps the running time of the start that first listed
// it: the date change spares it for as long as a file written then, so the
// days before a record (an update, a record lost) keep their protection
// whatever the clock names after.
//
// Whether the record lists every held file is a line of its own, not
// inferred from the count of entries: a record that pushed entries out at
// its cap and then lost one (a file removed) holds fewer than its cap yet
// misses files, which must not then count as written after the save. It is
// cleared by any entry pushed out or left out at the cap, and set again
// only when a listing of the folder finds every held file listed.
//
// Down to the line: a day file holds, run after run, lines the unit wrote
// at very different times (a clock stuck at one date appends every run to
// one file, one that passes midnight in each run to two). So each entry
// keeps its file's parts: where the lines of each stretch the unit wrote
// to it without writing another file begin, and the stamp of the newest
// line of each. A stamp is the run's number and the running time: runs
// are counted in the record (each run saves its number at its start), so
// every run, however short and however it ended, is later than every run
// before it, even where the running clock did not move (a run shorter
// than the first save of its running time). Lines found written after the
// save are one part, stamped as the save: later than all it lists, earlier
// than every line of a later run. A file holds at most kMaxPartsPerFile
// parts and the record kMaxExtraParts beyond one a file: past them two
// neighbouring parts become one, its lines then ranked as the newer (kept
// longer, never taken for older), so the older's lines rank after the
// lines other files hold between the two. The merge chosen (of the file,
// or of any file past the record's bound) is the one whose lines span the
// least: the running time from the newest line before the two to the
// newer's newest, each run begun in it counted as kRunSpanMs more, so runs
// that never moved the running clock (cut before its first save) weigh as
// the lines they wrote beside runs that did; on a tie the older pair. A
// merge with the head, whose first line is not known, comes after every
// other, and one that takes in a head of unknown time (what a file held
// before the record knew it) last of all. So a file's parts keep spans
// of a like length and a merge misranks the lines of about one part a
// file, not the file's oldest lines as ranked with its newest. Past
// kMaxExtraParts / (kMaxPartsPerFile - 1) files of parts the record's
// bound merges first, and a file keeps about 1 + kMaxExtraParts / files
// parts: 11 with 100 files, 6 with 200, each part that much larger a
// share of its file.
//
// One small text file beside the day logs, the unit's own: no import brings
// it and the export of the day logs ("LOCO_" names) does not take it. It is
// kept in two slots written over in place (write_order_file.h); the record
// below is what a slot holds. At
// most kMaxFiles entries, one for each day file held, the most recently
// written first, those of unknown time last:
//   day-log write order 2
//   running 5400000
//   run 12
//   complete 1
//   2026-12-14 5399100 284400 12 79000/11/3600000
//   2026-12-01 -5000 4000
// "running" is the running time in milliseconds at the save, "run" the
// number of the run that saved it; "complete" is 1 when the record lists
// every day file held at the save, else 0, written only where the count
// does not tell it (without the line a record is complete when under its
// cap, as records were before the line); each entry is a day file's date,
// the running time of its last line (or, after "-", not known: the running
// time of the start that first listed it; a lone "-", as saved before first
// listings were kept, reads as listed at the record's running time) and
// its size in bytes then; an entry of known time then has its last line's
// run and, for each part before the last, the byte where it ends, "/", the
// run and running time of its newest line ("/-": not known, only the
// first). Every count has at most kMaxDigits digits: the running clock
// stops at the largest. A record of the first form ("day-log write order
// 1", no run, no parts) is read as of run 0, each file one part; the
// record is always written in the new form. A file that is missing, larger
// than kMaxBytes or not exactly of either form is no record: the run
// starts without one.

#include <QByteArray>
#include <QDate>
#include <QList>

#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

// When the unit wrote a line: the run's number, then the running time.
struct WriteStamp {
    qint64 run = 0;
    qint64 ms = 0;
    bool operator<(const WriteStamp &other) const { return std::tie(run, ms) < std::tie(other.run, other.ms); }
    bool operator==(const WriteStamp &other) const { return run == other.run && ms == other.ms; }
    bool operator!=(const WriteStamp &other) const { return !(*this == other); }
};

// A part of a day file, from its head on: its bytes and the stamp of its
// newest line (none: not known, older than every known line).
struct FilePart {
    qint64 bytes = 0;
    std::optional<WriteStamp> newest;
};

// The unit's running time: steady milliseconds counted from where the last
// run's record left off. It never moves back, and stops at the largest a
// record carries (over 30,000 years).
class RunningClock {
public:
    // Counts on from `savedMs`, the running time of the record read (0 at a
    // first start), from this moment of the steady clock.
    void resumeFrom(qint64 savedMs);
    qint64 nowMs();

private:
    qint64 runningMs_ = 0;
    qint64 lastSteadyMs_ = 0;
};

// The synced writes of the record a run may make beside its first and its
// last save: an allowance of saves and of bytes that builds up with the
// running time, kSaves and kBytes over kDayMs (16 hours), from kStartSaves
// and kStartBytes at the run's start, and holds at most kMostSaves and
// kMostBytes (one record at its largest and 16 KiB). A run starts with
// one record at its largest: the save after the run's first check (a file
// cut there) is never put off, and a record of up to a quarter of that
// has the first minute's saves. So a day of running costs at most
// kSaves + kMostSaves + 2 saves of the record and kBytes + kMostBytes + 2
// records of bytes, whatever the clock and the logging do; each further
// run adds its first and last save and kStartSaves and kStartBytes.
class SaveAllowance {
public:
    static constexpr qint64 kDayMs = qint64(16) * 3600 * 1000;
    static constexpr int kSaves = 240;
    static constexpr qint64 kBytes = 1'500'000;
    static constexpr int kStartSaves = 5;
    static constexpr qint64 kStartBytes = 108 * 1024;
    static constexpr int kMostSaves = 8;
    static constexpr qint64 kMostBytes = 124 * 1024;

    void start(qint64 runningMs);
    // Whether a save of `bytes` is within the allowance at `runningMs`.
    bool affords(qint64 runningMs, qint64 bytes);
    void spend(qint64 bytes);
    // A save that cannot wait (before a line goes on a file cut or begun
    // again since the last save): spent at `runningMs` even past the
    // allowance, into a debt of at most one save and one record at its
    // largest, which the saves that can wait then pay back.
    void spendAnyway(qint64 runningMs, qint64 bytes);

private:
    double saves_ = 0;
    double bytes_ = 0;
    qint64 lastMs_ = 0;
};

class DayLogWriteOrder {
public:
    // Day files a record lists at most: more than a year of days.
    static constexpr int kMaxFiles = 1000;
    // Parts a file holds at most, and those the record holds beyond one a
    // file: a part is a run's lines in a file, or a stretch of them.
    static constexpr int kMaxPartsPerFile = 16;
    static constexpr int kMaxExtraParts = 1000;
    // Each entry at most 60 bytes, each part beyond the last 48.
    static constexpr int kMaxBytes = 108 * 1024;
    // What each run begun in the span of a merge adds to its running time:
    // the running clock counts a run only up to its last save (the next
    // resumes from there), and a run cut before its first save, this far
    // into it, leaves its lines at the running time it began with, though
    // it wrote a line a second.
    static constexpr qint64 kRunSpanMs = 15 * 1000;
    // The largest count a record carries, running time or size: 15 digits,
    // enough for any the unit meets (over 30,000 years of milliseconds) and
    // no overflow of a 64-bit count.
    static constexpr int kMaxDigits = 15;
    static constexpr qint64 kMaxCount = 999'999'999'999'999;

    // A day file as the folder holds it.
    struct HeldFile {
        QDate day;
        qint64 bytes = 0;
    };

    // The running time of the last save (of the record read, until saved).
    qint64 savedRunningMs() const { return savedRunningMs_; }
    // The number of this run (of the run that saved the record read, until
    // beginRun()).
    qint64 run() const { return run_; }
    // A new run, later than every run the record knows: called once a run
    // after takeHeldFiles(), and saved at once.
    void beginRun();

    // Takes the day files held at a run's start (see above): entries of
    // files no longer held go; a file written after the record's save
    // counts as written at its running time; a listed file found smaller
    // was cut at its head, its lines left keep their stamps; any other
    // file not listed is of unknown time, first listed at that running
    // time (this start's). The lines a listed file gained after the save
    // are a part of their own, stamped as the save.
    void takeHeldFiles(const std::vector<HeldFile> &held);
    // The unit has written to the day file of `day`, now `bytes` long and
    // `bytesBefore` before (-1: as listed), at running time `runningMs` in
    // this run. A file written after another, or first in the run, begins
    // a part there. A new entry past kMaxFiles pushes out the least
    // recently written (one of unknown time first).
    void wrote(const QDate &day, qint64 bytes, qint64 runningMs, qint64 bytesBefore = -1);
    // The day file of `day` is gone.
    void forget(const QDate &day);
    // The day file of `day` was cut at its head to `bytes`: its last line,
    // and so when the unit last wrote to it, stay as they were. Its size
    // is the one the next run compares, so that the cut is not taken for
    // a write after the save. The parts cut off go, the rest keep their
    // stamps. `gaps`: the bytes [first, second) of the file before the
    // cut, past its head, that the cut left out too (ascending, apart).
    void cutTo(const QDate &day, qint64 bytes, const std::vector<std::pair<qint64, qint64>> &gaps = {});
    // A listing of the folder found only the day files `held`: entries of
    // any other go, and the record lists every held file again when each
    // of them is listed.
    void keepOnly(const std::vector<HeldFile> &held);
    // The unit is about to append to the day file of `day`, `heldBytes`
    // long, at running time `runningMs`. A file smaller than its entry was
    // begun again (the event records' deletion removed the old one): its
    // lines are all new. True when the record must be saved before the
    // append: the file was cut, removed or begun again since the last save,
    // so the next run, after a power cut, could not tell the lines
    // appended from those the saved entry describes by the file's size.
    bool mustSaveBeforeAppending(const QDate &day, qint64 heldBytes, qint64 runningMs);
    // The record as it stands was saved.
    void saved() { rewrittenSinceSave_.clear(); }
    // The dates the record lists, of known time or not.
    std::vector<QDate> days() const;
    // Whether every day file held is listed, as far as the record knows.
    bool listsEveryHeldFile() const { return listsEveryHeldFile_; }

    bool knows(const QDate &day) const;
    // Whether the record has an entry for the day file of `day`, of known
    // time or not.
    bool lists(const QDate &day) const { return files_.count(day) != 0; }
    // The running time of the newest entry pushed out (or left out at the
    // cap) since this record was read, an entry of unknown time by its
    // first listing, or, for a record read that did not list every held
    // file, of its least recent entry of known time (what it pushed out
    // before was written no later): a held file the record does not list
    // was written, or first listed, then at the latest. None when no such
    // entry went.
    std::optional<qint64> pushedOutMs() const { return pushedOutMs_; }
    // The running time of the last line in the day file of `day`; none when
    // not known.
    std::optional<qint64> lastWrittenMs(const QDate &day) const;
    // The parts of the day file of `day`, `heldBytes` long, head first:
    // one of unknown time for a file not known; bytes the record does not
    // list at its end count as its last part.
    std::vector<FilePart> partsOf(const QDate &day, qint64 heldBytes) const;
    // For a day file listed of unknown time, the running time of the start
    // that first listed it; none for any other.
    std::optional<qint64> firstListedMs(const QDate &day) const;
    // Whether the day file of `a` was last written before that of `b`: one
    // of unknown time before every known one, and among those the one first
    // listed earlier; the older name first on a tie.
    bool writtenBefore(const QDate &a, const QDate &b) const;
    int size() const { return int(files_.size()); }

    // The record to save, with `runningMs` as its running time.
    QByteArray toBytes(qint64 runningMs) const;
    // The record `bytes` hold; none when they are not exactly of its form.
    static std::optional<DayLogWriteOrder> fromBytes(const QByteArray &bytes);

private:
    // A part before the last: the byte where it ends, and its newest line.
    struct Part {
        qint64 end = 0;
        std::optional<WriteStamp> newest;
    };
    struct Entry {
        std::optional<qint64> writtenMs;
        qint64 bytes = 0;
        // Of an entry of unknown time: when a start first listed it.
        qint64 firstListedMs = 0;
        // Of an entry of known time: the run of its last line, and the
        // parts before the last, head first (their ends ascending, under
        // `bytes`).
        qint64 run = 0;
        std::vector<Part> earlier;
        std::optional<WriteStamp> last() const
        {
            return writtenMs ? std::optional<WriteStamp>(WriteStamp{run, *writtenMs}) : std::nullopt;
        }
    };
    // The order of writtenBefore, of entries.
    static bool entryBefore(const QDate &dayA, const Entry &a, const QDate &dayB, const Entry &b);
    void pushOutLeastRecent();
    // What making one part of neighbours `index` and `index` + 1 costs the
    // order: the least is merged first (see above).
    struct MergeCost {
        enum Kind { Spanned, OpenStart, UnknownHead };
        Kind kind = Spanned;
        // The running time the two's lines span, kRunSpanMs more for each
        // run begun in it.
        qint64 spanMs = 0;
        // The newer's stamp: of equal spans, the merge nearer the lines
        // that go first.
        WriteStamp newer;
        size_t index = 0;
        bool operator<(const MergeCost &other) const
        {
            return std::tie(kind, spanMs, newer, index) < std::tie(other.kind, other.spanMs, other.newer, other.index);
        }
    };
    // The cheapest merge of two neighbouring parts of `entry`; none for a
    // file of one part.
    static std::optional<MergeCost> cheapestMerge(const Entry &entry);
    static void mergeParts(Entry &entry, size_t index);
    // Keeps the parts within kMaxPartsPerFile for `entry`, and within
    // kMaxExtraParts over the record.
    static void boundFileParts(Entry &entry);
    void boundRecordParts();
    static QByteArray entryText(const QDate &day, const Entry &entry);
    static std::optional<Entry> entryOf(const QList<QByteArray> &fields, bool partsAllowed, qint64 recordRun,
                                        qint64 recordMs);
    void notePushedOut(const Entry &entry);
    // `entry`'s file lost its head down to `bytes`: the parts there go,
    // the rest keep their stamps.
    static void cutHead(Entry &entry, qint64 bytes, const std::vector<std::pair<qint64, qint64>> &gaps = {});

    qint64 savedRunningMs_ = 0;
    // The run of the record read, then this run's.
    qint64 savedRun_ = 0;
    qint64 run_ = 0;
    // The file this run wrote last: a write to another begins a part.
    QDate lastWrittenDay_;
    // Whether every day file held at the save is listed: not for a record
    // at its cap, nor without a record.
    bool listsEveryHeldFile_ = false;
    std::optional<qint64> pushedOutMs_;
    std::map<QDate, Entry> files_;
    // The day files cut, removed or begun again since the last save.
    std::set<QDate> rewrittenSinceSave_;
};

static_assert(SaveAllowance::kStartBytes == DayLogWriteOrder::kMaxBytes
                  && SaveAllowance::kStartBytes <= SaveAllowance::kMostBytes,
              "a run starts with the bytes of one record at its largest");
