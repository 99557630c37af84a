#pragma once
// The parameter log: a second-by-second trace of the locomotive's main
// values, one text line per second in one file per day.
//
// The bus cycle keeps the parameter record `Loco_parameter` of the process
// image up to date; this thread wakes every 900 ms, adds the time and appends
// the record to the day's file LOCO_DETAILS_dd_MM_yyyy.txt in the fault
// folder. A line is "$", the 19 fields as four upper-case hexadecimal digits
// each, "#" and a line feed. The day file is opened without waiting and
// without following a link, and only a regular file is written: a link, a
// folder or a pipe at its name loses that day's lines, never holds the
// thread nor leads them elsewhere; the failure is logged at most once a
// second.
//
// Clean-up of the day files, by the dates in their names. Every day file is
// the unit's own log (no import brings one), whatever the clock said when
// it was written: the clock follows the vehicle's (a DDU2 takes its time
// from the other cab), so files dated after today's date are the unit's own
// from before its clock was set back, or from a clock once ahead. A clock
// set never costs the day logs of the days the unit really ran: a move of
// the date is a day passing only when the clock came past midnight (one day
// forward to an earlier time of day than the line before, as over a night
// off); any other move, during a run or across a power cycle, is a clock
// set, and the days logged before it (the date of the last line before it
// and the three days before that) stay kept until four midnights have
// passed after it, through further sets and across restarts. The record of
// the last sixteen such sets (DayLogClockSets, day_log_clock_sets.h) lies
// beside the day files; without it (a first start, a lost or damaged file)
// the run starts knowing no set. Kept:
// - never removed: today's file (the one the logger appends to) and those
//   of the three days before it by the clock's date; the days kept by the
//   newest recorded set; those of the kKeptDays newest dates named;
// - the days kept by an older recorded set: never removed for age, and
//   removed for space only after every file outside the kept set.
// The clean-ups:
// - When the date changes during a run (a line on another date than the
//   run's line before it), the logs of the fourth to the tenth day before
//   the new date go, but those of the kept set. Older files and those dated
//   after today are not touched: a clock that jumps ahead or back removes
//   no more than a week of files of its new date's window, never the real
//   logs it left. Nothing is removed for age at the start, so the records
//   of any age a unit holds when it is powered up can still be exported.
// - Space: a unit that never runs past midnight would keep every day
//   (about 4.5 MB a 16-hour day), and files older than the window stay.
//   Once a run (at its first wake-up with a set clock) and every
//   kShareCheckLines lines after, when the day
//   files take more than kDayFilesSharePercent of their file system, those
//   outside the kept set go, the oldest by name first, then those kept by
//   an older set, until the rest fit (the days never removed, at most
//   twelve, may pass the share alone).
// Nothing is cleaned while the clock is not set: the unit knows no today.
// Start with start(); stop with stop() (or requestInterruption(), which takes
// effect within one wait slice) and wait().

#include "bus/day_log_clock_sets.h"
#include "platform/rate_limited_log.h"

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <array>

class locodata_update_thread : public QThread {
    Q_OBJECT

public:
    explicit locodata_update_thread(QObject *parent = nullptr);

    // Asks run() to end and wakes it from its wait at once.
    void stop();

    // Day files kept: those of the newest kKeptDays dates named, those of
    // the kKeptDays days up to today by the clock, and after a clock set
    // those of the kKeptDays days up to the date logged before it.
    static constexpr int kKeptDays = DayLogClockSets::kKeptDays;
    // A date change removes the day files of the kKeptDays-th to the
    // kLastAgedDay-th day before the new date.
    static constexpr int kLastAgedDay = 10;
    // The share of their file system, in percent, past which day files go.
    static constexpr int kDayFilesSharePercent = 5;
    // Lines written between two checks of the day files' share: ten minutes
    // of logging, under 50 kB; the share itself is many megabytes.
    static constexpr int kShareCheckLines = 600;
    static constexpr int kWakeMs = 900;

    // The day file's name for a date: LOCO_DETAILS_11_03_2024.txt.
    static QString dayFileName(const QDate &date);
    // Removes the day files in the fault folder dated kKeptDays to
    // kLastAgedDay days before `today`, but those of the kept set (see
    // above; `sets` the clock sets recorded). Returns the number removed.
    static int removeOldDayFiles(const QDate &today, const DayLogClockSets &sets = {});
    // Removes day files while they take more than kDayFilesSharePercent of
    // their file system, the oldest by name first, those kept by an older
    // clock set last; never the days of today, of the newest set and the
    // newest four named. Returns the number removed.
    static int keepDayFilesInShare(const QDate &today, const DayLogClockSets &sets = {});

public slots:
    // One attempt to log a line; then the clean-up of old day files when
    // that line is the run's first of a new date, and the check of the day
    // files' share when one is due.
    void write_loco_data();
    // The value with its two bytes exchanged.
    unsigned short Byte_Swap(unsigned short value);
    // The current time as unsigned decimal Unix seconds.
    QString LocoData_Unix_time();

protected:
    void run() override;

private:
    enum class Line { None, Written, OnANewDate };
    // Appends the line of the present second when the gates let it;
    // OnANewDate when its date is not that of the run's line before it.
    Line writeLine(const QDateTime &now);
    static QString clockSetsPath();
    // Reads the record of clock sets once a run, at its first wake-up with
    // a set clock; a missing or damaged one leaves the run without.
    void loadClockSets();
    // Gives the record the line written at `now` and saves the record when
    // it is due: at the run's first line, at every move of the date and
    // every kShareCheckLines lines.
    void takeLineIntoClockSets(const QDateTime &now);
    // Appends `bytes` to the day file at `path`, opened without waiting or
    // following a link, when it is a regular file (or is missing and so
    // made one). False when it cannot be opened; both that and a failed
    // write are logged at most once a second.
    bool appendToDayFile(const QString &path, const QByteArray &bytes);
    // Whether the day files' share is to be checked after this wake-up: the
    // run's first with a set clock, then every kShareCheckLines lines.
    bool shareCheckDue(const QDateTime &now, Line line);

    // Today's date as last taken, and its day-file suffix "_dd_MM_yyyy.txt".
    QDate currentdate;
    QString currentdate_string;
    // The date of the run's last line written.
    QDate lastLineDate_;
    // The clock sets recorded, read at the run's first wake-up with a set
    // clock; saved at the run's first line and then as takeLineIntoClockSets
    // says.
    DayLogClockSets clockSets_;
    bool clockSetsLoaded_ = false;
    bool clockSetsSaved_ = false;
    int linesSinceClockSetsSaved_ = 0;
    qint64 clockSetsFailures_ = 0;
    platform::RateLimitedCount clockSetsReports_;
    // Field 1 as of the last attempt to write a line: one line per second.
    quint16 old_time = 0;
    // Fields 1 and 2: the time, written only by this thread.
    std::array<quint16, 2> timeWords_{};
    // The share check: done once in this run, and lines written since.
    bool shareChecked_ = false;
    int linesSinceShareCheck_ = 0;
    // Failures to open the day file and to write it, and their log lines'
    // pace.
    qint64 openFailures_ = 0;
    qint64 writeFailures_ = 0;
    platform::RateLimitedCount openReports_;
    platform::RateLimitedCount writeReports_;

    QMutex waitMutex_;
    QWaitCondition wake_;
};
