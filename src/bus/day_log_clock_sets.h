#pragma once
// What the parameter logger remembers of its clock, across power cycles too,
// so that a clock set never costs the day logs of the days the unit really
// ran.
//
// The clock cannot tell a real day from a set one. What is known is each
// line's date and time of day and those of the line before. A move of the
// date is a day passing (a midnight) only when the new date is one day after
// the last line's and its time of day is earlier than the last line's, as
// over a night, or a night off; any other move (back, more than one day
// forward, one day forward at a later time of day) is a clock set. Between
// two sets the date moves only by midnights, so the days the unit logged in
// the four days up to a set are in the file of the last line's date and the
// three before it: that date is recorded with the set and keeps those four
// days until four midnights have passed after it, through further sets.
//
// Across a power cycle the same rule judges the first line of a run against
// the last line of the run before. A unit off for more than a night (or for
// a night and more of the next day) with its clock right counts that as a
// set, not as days passed, so its protection lasts longer, never shorter;
// only days the unit ran through, or one night off, age a set. A move of one
// day forward to an earlier time of day that was in fact a set is taken for
// a midnight: the clock gives nothing to tell the two apart.
//
// The record is one small text file beside the day logs, the unit's own:
// no import brings one and the export of the day logs ("LOCO_" files) does
// not take it. It holds at most kMaxSets sets (the oldest goes first), the
// newest first:
//   day-log clock sets 1
//   last 2026-12-14 20:00:00
//   set 2026-12-14 0
// where "last" is the last line's local date and time of day as last saved
// (the date exact, the time up to a save interval early: an earlier time
// judges fewer moves midnights, the safe side) and each "set" the date
// logged before a set and the midnights passed since. A file that is
// missing, larger than kMaxBytes or not exactly of this form is no record:
// the logger then starts without one, as on its first start.

#include <QByteArray>
#include <QDate>
#include <QTime>

#include <optional>
#include <vector>

class DayLogClockSets {
public:
    // Days a set keeps: the date logged before it and the three days before
    // that, until this many midnights have passed after it.
    static constexpr int kKeptDays = 4;
    static constexpr int kMaxSets = 16;
    // The longest record: its header, its last line and kMaxSets sets take
    // under 400 bytes.
    static constexpr int kMaxBytes = 1024;

    enum class Move { None, Midnight, Set };
    // How the date moved from a line at `lastDate` `lastTime` to one at
    // `date` `time`.
    static Move moveBetween(const QDate &lastDate, const QTime &lastTime, const QDate &date, const QTime &time);

    // Takes a line written at `date` `time`: a midnight ages every set by a
    // day (one four days old goes), a set records the last line's date.
    // Returns the move from the last line known (None for the first).
    Move takeLine(const QDate &date, const QTime &time);

    // Whether `day` is one of the days a recorded set keeps.
    bool keeps(const QDate &day) const;
    // The date logged before the newest set; null when none is recorded.
    QDate newestSetDate() const;
    QDate lastLineDate() const { return lastDate_; }

    QByteArray toBytes() const;
    // The record `bytes` hold; none when they are not exactly of its form.
    static std::optional<DayLogClockSets> fromBytes(const QByteArray &bytes);

private:
    struct Set {
        QDate loggedBefore;
        int midnightsSince = 0;
    };
    void recordSet(const QDate &loggedBefore);
    void passMidnight();

    QDate lastDate_;
    QTime lastTime_;
    std::vector<Set> sets_; // newest first
};
