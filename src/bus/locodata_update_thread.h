#pragma once
// The parameter log: a second-by-second trace of the locomotive's main
// values, one text line per second in one file per day.
//
// The bus cycle keeps the parameter record `Loco_parameter` of the process
// image up to date; this thread wakes every 900 ms, adds the time and appends
// the record to the day's file LOCO_DETAILS_dd_MM_yyyy.txt in the fault
// folder. A line is "$", the 19 fields as four upper-case hexadecimal digits
// each, "#" and a line feed. When the date changes during a run (a line on
// another date than the run's line before it), only the day files of the
// newest four dates, by the dates in their names, are kept: in ordinary days
// today's and the three before. Nothing is removed at the start, so the
// records of any age a unit holds when it is powered up can still be
// exported. The clean-up never compares the files with the clock,
// so a clock set years ahead (the second display takes its time from the
// bus) removes one old file a day as new ones come, never all at once.
//
// Start with start(); stop with stop() (or requestInterruption(), which takes
// effect within one wait slice) and wait().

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

    // Day files kept: the newest dates named.
    static constexpr int kKeptDays = 4;
    static constexpr int kWakeMs = 900;

    // The day file's name for a date: LOCO_DETAILS_11_03_2024.txt.
    static QString dayFileName(const QDate &date);
    // Removes every parameter-log day file in the fault folder but those of
    // the kKeptDays newest dates in their names and the one of `writing`
    // (the day being logged, kept even when a clock set back makes it the
    // oldest). Returns the number removed.
    static int removeOldDayFiles(const QDate &writing);

public slots:
    // One attempt to log a line; then the clean-up of old day files when
    // that line is the run's first of a new date.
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

    // Today's date as last taken, and its day-file suffix "_dd_MM_yyyy.txt".
    QDate currentdate;
    QString currentdate_string;
    // The suffix of the last line written.
    QString currentdate_old_string;
    // Field 1 as of the last attempt to write a line: one line per second.
    quint16 old_time = 0;
    // Fields 1 and 2: the time, written only by this thread.
    std::array<quint16, 2> timeWords_{};

    QMutex waitMutex_;
    QWaitCondition wake_;
};
