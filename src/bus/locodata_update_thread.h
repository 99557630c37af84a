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
// thread nor leads them elsewhere; the failure is a report to the log
// (platform::report), which paces it.
//
// Clean-up of the day files, by the order in which the unit wrote them.
// Every day file is the unit's own log (no import brings one), whatever
// the clock said when it was written: the clock follows the vehicle's (a
// DDU2 takes its time from the other cab) and may name a file of today's
// lines any date, so the names tell nothing of recency. The record of the
// write order (DayLogWriteOrder, day_log_write_order.h) holds, for each day
// file, when the unit last wrote to it on its running clock (steady time
// counted over the runs); a file the record does not know counts as
// written before all it knows, and among those the names decide as they
// did before the record (the newest four named stay). The clean-ups:
// - When the date changes during a run (a line on another date than the
//   run's line before it), the files of the fourth to the tenth day before
//   the new date go, but those the unit wrote to in the last
//   kRecentRunningHours hours of its running. A file the record does not
//   know counts for this as written when a start first listed it; past
//   those hours, those of the newest kKeptDays dates named stay, and those
//   outside the same window before the date the steady clock gives (the
//   clock's date at the run's first line, the running time since added),
//   so a clock set ahead takes none of them; of a file it does not list,
//   every one stays while an entry it pushed out at its cap in this run
//   was written in those hours. Through midnights in one run this is the
//   window itself: at the first line of 11 March the file last written on
//   7 March goes, that of 8 March stays. The date change looks up only the
//   window's names and those the record lists, never lists the folder.
//   Older files and those dated after today are not touched, and nothing
//   is removed for age at the start, so the records of any age a unit
//   holds when it is powered up can still be exported.
// - Space: a unit that never runs past midnight would keep every day
//   (about 4.5 MB a 16-hour day), and files older than the window stay.
//   Once a run (at its first wake-up with a set clock) and every
//   kShareCheckLines lines after, when the day files take more than
//   kDayFilesSharePercent of their file system, files go until the rest
//   fit, those written longest ago first: first those the record does not
//   know, by their names as without a record (those outside the newest
//   four named and today's four days by the clock, the oldest named first;
//   then, only to make room for files the record knows, those four and
//   four), whole; then, down to the line, those it knows and today's, by
//   when the unit last wrote to them (day_log_share.h): a file last
//   written over kRecentRunningHours of running ago goes whole, a more
//   recent one is cut at its head (whole lines, through a temporary file
//   renamed over it, so a power cut leaves the old or the cut file whole).
//   A cut that fails ends the check and is tried again at the next; at
//   the kLastingCutFailures-th check that fails with no cut of the file
//   made between, a file with a part that cannot be read is cut around
//   it (only the lines in it go), another goes whole (today's stays) and
//   the check goes on to the next oldest lines. A check's reads that fail
//   are bounded in number and time (platform::FailingReads); a cut around
//   stopped by that bound goes on at the next wake-up. A part found
//   unreadable is read first at the next cuts, which fail at once while
//   it still fails, so a bad sector is not paid for with a copy at every
//   check.
//   The counts of failed cuts are carried over power-ups (saved beside
//   the day files after a check that changed them). A file the check
//   plans to remove but cannot is passed over: the check plans again over
//   the files not yet tried, so the next oldest lines go in its place.
//   Today's file is cut, never removed, and keeps its newest line; without
//   other files the record knows, the days the names keep stay as without
//   a record and may pass the share, and today's file is cut only by what
//   it holds over the share itself.
// The record is saved at the run's first wake-up (with the run's number,
// so every run ranks after those before it however short), then when it
// has changed (its running time moves with the steady clock) at each
// kFirstMinuteSaveMs of the run's first minute, then at most once every
// kSaveIntervalMs of running time, after a check that removed or cut a
// file or a file's first line, and at the stop; never at every line, and all but the first and
// the last within an allowance of saves and bytes a day (SaveAllowance).
// Before a line goes on a file cut, removed or begun again since the last
// save, the record is saved first (into a debt of the allowance of at most
// one record): after a power cut the file's size could not tell the lines
// appended from those the saved entry describes.
// A power cut so loses at most 15 s of running time in a run's first
// minute, and kSaveIntervalMs after (more only where the allowance is
// spent); the lines written since rank after all the record knows.
// Nothing is cleaned while the clock is not set: the unit knows no today.
// A clock past what a line's 32-bit time carries (February 2106) writes no
// line and cleans nothing, as one not set.
// Start with start(); stop with stop() (or requestInterruption(), which takes
// effect within one wait slice) and wait().

#include "bus/day_log_share.h"
#include "bus/day_log_write_order.h"
#include "bus/failed_cuts_file.h"
#include "bus/write_order_file.h"

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <array>
#include <functional>
#include <optional>

class locodata_update_thread : public QThread {
    Q_OBJECT

public:
    explicit locodata_update_thread(QObject *parent = nullptr);
    // Once the thread has ended (wait()), everything it did comes before
    // the destruction, also as the thread sanitizer sees it.
    ~locodata_update_thread() override;

    // Asks run() to end and wakes it from its wait at once.
    void stop();

    // A date change removes the day files of the kKeptDays-th to the
    // kLastAgedDay-th day before the new date; of the files the record does
    // not know, those of the newest kKeptDays dates named and of the
    // kKeptDays days up to today stay.
    static constexpr int kKeptDays = 4;
    static constexpr int kLastAgedDay = 10;
    // A date change never removes a file written in this much of the
    // unit's last running time: the days a unit running through its
    // midnights keeps by the window.
    static constexpr int kRecentRunningHours = 72;
    static constexpr qint64 kRecentRunningMs = qint64(kRecentRunningHours) * 3600 * 1000;
    // The least running time between two saves of the record past a run's
    // first minute (kFirstSavesMs), and between those within it; the
    // allowance (SaveAllowance) bounds them all.
    static constexpr qint64 kSaveIntervalMs = 6 * 60 * 1000;
    static constexpr qint64 kFirstSavesMs = 60 * 1000;
    static constexpr qint64 kFirstMinuteSaveMs = 15 * 1000;
    static_assert(kFirstMinuteSaveMs == DayLogWriteOrder::kRunSpanMs,
                  "a merge's span counts a run as the running time its first save may leave out");
    // The running time of the next paced save of a run that started at
    // `runStartRunningMs`, once the record was last saved at
    // `savedRunningMs`: at each kFirstMinuteSaveMs of the run's first
    // minute, then kSaveIntervalMs after the last save.
    static qint64 nextSaveRunningMs(qint64 runStartRunningMs, qint64 savedRunningMs);
    // The share of their file system, in percent, past which day files go.
    static constexpr int kDayFilesSharePercent = 5;
    // Lines written between two checks of the day files' share: ten minutes
    // of logging, under 50 kB; the share itself is many megabytes.
    static constexpr int kShareCheckLines = 600;
    // A cut of a day file at its head frees this much of the share beyond
    // what is over it, so that the same file is cut again only after as
    // much more logging, not at every check.
    static constexpr int kCutSparePercent = 10;
    // A cut of a day file that failed at this many checks with none of
    // its cuts made between (a check that needed no cut of it neither
    // counts nor clears) fails for good: the file is cut around its
    // unreadable part, else goes whole (today's stays), and the check goes
    // on to the next oldest lines.
    static constexpr int kLastingCutFailures = 3;
    static constexpr int kWakeMs = 900;

    // The day file's name for a date: LOCO_DETAILS_11_03_2024.txt.
    static QString dayFileName(const QDate &date);
    // Removes the day files in the fault folder dated kKeptDays to
    // kLastAgedDay days before `today` but those written within
    // kRecentRunningMs of `runningMs` by `order` (see above); a file
    // `order` does not know goes only when it is in that window before
    // `steadyToday` too (the date the steady clock gives; null: `today`).
    // Each file removed leaves `order`, and so does each it lists that is
    // no longer held. Returns the number removed.
    static int removeOldDayFiles(const QDate &today, DayLogWriteOrder &order, qint64 runningMs,
                                 const QDate &steadyToday = QDate());
    // Removes day files, or cuts them at their heads, while they take more
    // than kDayFilesSharePercent of their file system, what was written
    // longest ago first (see above): of those `order` does not know, the
    // days the names keep go only to make room for files it knows; of the
    // others, and of today's file, the parts `order` keeps, across all
    // files by when the unit wrote their newest lines; at `runningMs` a
    // part written in the last kRecentRunningMs is cut, not removed
    // whole, unless all of it is to go; today's file is never removed and
    // keeps its newest line. Each file removed leaves `order`, and so does
    // each it lists that is no longer held; a cut file keeps its entry
    // with its new size. A cut stops when `stopRequested` says so (none:
    // when this thread is asked to end). A failed cut ends the check and
    // is counted in `failedCuts` (none: this check's only), with where a
    // read of the file failed; at the kLastingCutFailures-th with no cut
    // of it made between its file is cut around the part that cannot be
    // read, where it can be, else goes whole (today's stays), and the
    // check goes on to the next oldest lines; a cut around stopped by the
    // check's bound of failing reads leaves `failedCuts` saying so
    // (cutAroundUnfinished) for a check at the next wake-up. Returns the
    // number of files removed or cut.
    static int keepDayFilesInShare(const QDate &today, DayLogWriteOrder &order, qint64 runningMs = 0,
                                   const std::function<bool()> &stopRequested = {},
                                   FailedCuts *failedCuts = nullptr);

public slots:
    // One attempt to log a line; then the clean-up of old day files when
    // that line is the run's first of a new date, the check of the day
    // files' share when one is due, and the save of the record when due.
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
    static QString writeOrderPath();
    // Reads the record of the write order once a run, at its first
    // wake-up, and takes the day files held; a missing or damaged record
    // leaves the run knowing none of them. The running clock resumes from
    // the record's. Its file is then written over in place
    // (write_order_file.h).
    void loadWriteOrder();
    // Now: the run's first save and its last, at once. Paced: when the
    // record has changed, at nextSaveRunningMs() or, after a check that
    // removed or cut a file, at once, within the allowance. BeforeAppend:
    // at once, before a line goes on a file cut, removed or begun again
    // since the last save, paid out of the allowance even into debt
    // (SaveAllowance::spendAnyway); after such a save failed, paced until
    // one is made.
    enum class Save { Now, Paced, BeforeAppend };
    void saveWriteOrder(Save save);
    static QString failedCutsPath();
    // The counts of failed cuts carried over from the runs before, read
    // at the run's first wake-up; and saved after a check that changed
    // them (at most once a check, nothing while none fails), the first
    // save making their file, which then stays (failed_cuts_file.h).
    void loadFailedCuts();
    void saveFailedCuts();
    // Entries of day files no longer held (the event records' deletion
    // removes day files) leave the record before it is saved.
    void dropEntriesOfFilesGone();
    // The running time of the next save due after the last.
    qint64 nextSaveRunningMs() const { return nextSaveRunningMs(runStartRunningMs_, orderSavedRunningMs_); }
    // Appends `bytes` to the day file at `path`, opened without waiting or
    // following a link, when it is a regular file (or is missing and so
    // made one). False when it cannot be opened; both that and a failed
    // write are reports to the log. `beforeWrite` is called with the
    // file's size once it is open, before the write; `size` gets the
    // file's size after the write.
    bool appendToDayFile(const QString &path, const QByteArray &bytes, qint64 *size,
                         const std::function<void(qint64)> &beforeWrite);
    // Whether the day files' share is to be checked after this wake-up: the
    // run's first with a set clock, then every kShareCheckLines lines.
    bool shareCheckDue(const QDateTime &now, Line line);

    // Today's date as last taken, and its day-file suffix "_dd_MM_yyyy.txt".
    QDate currentdate;
    QString currentdate_string;
    // The date of the run's last line written.
    QDate lastLineDate_;
    // The clock at the run's first line and the running time then: with
    // the running time since, the date the steady clock gives.
    QDateTime firstLineClock_;
    qint64 firstLineRunningMs_ = 0;
    // The write order of the day files, read at the run's first wake-up,
    // and the running clock it goes by; whether it changed since its last
    // save, whether a check removed or cut a file since, and the running
    // time and size of that save.
    DayLogWriteOrder order_;
    std::optional<WriteOrderFile> orderFile_;
    RunningClock running_;
    SaveAllowance allowance_;
    bool orderLoaded_ = false;
    bool orderChanged_ = false;
    bool orderUrgent_ = false;
    qint64 orderSavedRunningMs_ = 0;
    qint64 orderSavedBytes_ = 0;
    // The last save failed: the saves before an append wait for the pace.
    bool orderSaveFailing_ = false;
    // The running time at which this run resumed the running clock.
    qint64 runStartRunningMs_ = 0;
    // Field 1 as of the last attempt to write a line: one line per second.
    quint16 old_time = 0;
    // Fields 1 and 2: the time, written only by this thread.
    std::array<quint16, 2> timeWords_{};
    // The share check: done once in this run, and lines written since.
    bool shareChecked_ = false;
    int linesSinceShareCheck_ = 0;
    // The cuts that failed at the checks of this run and the runs before,
    // and where they are saved (opened at the run's first wake-up).
    FailedCuts failedCuts_;
    std::optional<FailedCutsFile> failedCutsFile_;

    // The thread waits under waitMutex_ and takes it once more as its last
    // act: the hand-over of its end that the destructor takes after it.
    QMutex waitMutex_;
    QWaitCondition wake_;
};
