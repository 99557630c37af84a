#pragma once
// The parameter log: a second-by-second trace of the locomotive's main
// values, one text line per second in one file per day.
//
// The bus cycle keeps the parameter record `Loco_parameter` of the process
// image up to date; this thread wakes every 900 ms, adds the time and appends
// the record to the day's file LOCO_DETAILS_dd_MM_yyyy.txt in the fault
// folder. A line is "$", the 19 fields as four upper-case hexadecimal digits
// each, "#" and a line feed. Only the day files of today and the three days
// before are kept.
//
// Start with start(); stop with stop() (or requestInterruption(), which takes
// effect within one wait slice) and wait().

#include <QDate>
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

    // Day files older than this many days before today are removed.
    static constexpr int kKeptDaysBack = 3;
    static constexpr int kWakeMs = 900;

    // The day file's name for a date: LOCO_DETAILS_11_03_2024.txt.
    static QString dayFileName(const QDate &date);
    // Removes every parameter-log day file in the fault folder dated before
    // `today` minus three days. Returns the number of files removed.
    static int removeOldDayFiles(const QDate &today);
    // At start the clean-up runs only when the newest day file is at most
    // this many days old: a clock set years ahead (the second display takes
    // its time from the bus) must not remove every log.
    static constexpr int kStartGapDays = 7;
    // Whether moving from `previous` (null at start) to `today` is an
    // ordinary change of date, after which old day files may go.
    static bool isOrdinaryDayChange(const QDate &previous, const QDate &today);
    // The date of the newest day file in the folder; null when there is none.
    static QDate newestDayFile();

public slots:
    // One attempt to log a line; also starts the clean-up of old day files on
    // the first wake-up with a set clock and whenever the date has changed.
    void write_loco_data();
    // The value with its two bytes exchanged.
    unsigned short Byte_Swap(unsigned short value);
    // The current time as unsigned decimal Unix seconds.
    QString LocoData_Unix_time();

protected:
    void run() override;

private:
    // Today's date as last taken, and its day-file suffix "_dd_MM_yyyy.txt".
    QDate currentdate;
    QString currentdate_string;
    // The suffix of the last line written.
    QString currentdate_old_string;
    // Field 1 as of the last attempt to write a line: one line per second.
    quint16 old_time = 0;
    // Fields 1 and 2: the time, written only by this thread.
    std::array<quint16, 2> timeWords_{};
    // The date of the last clean-up; null before the first.
    QDate cleanedDate_;

    QMutex waitMutex_;
    QWaitCondition wake_;
};
