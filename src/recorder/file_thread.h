#pragma once
// The diagnostic recorder.
//
// The running instance (started by main) loops: every 50 seconds it drains
// the diagnostic event ring File_Details into DDS records and appends the
// power-off stamps when the GUI's tick counters have armed them. Before the
// loop it reads the condition files and the previous run's power-off time.
//
// The class holds no data: the file operations below are static and work on
// the shared state, so the GUI thread and the bus thread call them directly
// (fileThread->DDS_INFO_Write(), fthread->WheelDia_Write()). Each file
// family has one lock, taken inside every operation:
//   - the DDS store (DDS_fault1/2, DDS_FileNo, DDSref_temp.xml, dds_info);
//   - the condition files (Loco_Number, Wheel_Dia);
//   - the power-off stamps (DateTimeOff, DateTimeOff_Duplicate).
// Records and stamps are appended and synced to the disk; the small files
// that are replaced whole are written to a temporary file and renamed, so a
// power cut leaves either the old or the new content, never an empty file.

#include "bus/shared_tables.h"
#include "recorder/dds_record.h"
#include "recorder/record_from_event.h"

#include <QString>
#include <QThread>

#include <condition_variable>
#include <mutex>

class file_thread : public QThread {
    Q_OBJECT

public:
    // The recorder's period and the GUI tick counts that arm the two stamp
    // writes (the GUI counts one tick every 100 ms).
    static constexpr int kPassPeriodMs = 50000;
    static constexpr int kStampTicks = 60;
    static constexpr int kDuplicateStampTicks = 120;

    explicit file_thread(QObject *parent = nullptr);
    ~file_thread() override;

    // Asks the running thread to end: its pause ends at once, file work
    // it is doing ends first. Returns at once.
    void requestStop();
    // requestStop(), then waits at most `timeoutMs` for the thread. Returns
    // true when the thread has ended; everything it did then comes before
    // what the caller does next (the destruction too), also as the thread
    // sanitizer sees it.
    bool stop(int timeoutMs = 5000);

    // ---- One pass of the thread, for the thread itself and for tests ----
    // Start-up: condition files, stamp file checks, previous power-off time,
    // each stamp file started afresh with its last stamp.
    static void startUp();
    // Heartbeat and, when armed, the DateTimeOff stamp.
    static void passBeforeSleep();
    // Drain of the event ring and, when armed, the DateTimeOff_Duplicate stamp.
    static void passAfterSleep();
    // Turns every queued event into records or patches. Returns the number of
    // records written. A failing entry is logged and the drain goes on. When
    // the program's stop cuts the catalogue's read short, the drain ends
    // there: that event and those behind it stay unrecorded (one log line
    // counts them), as events the stop finds before a drain do, and none is
    // written without its catalogue texts.
    static int drainEvents(DdsEventRing &ring = File_Details);
    // What handleEvent did with an event.
    struct Handled {
        int records = 0;        // records written (0, 1 or 2)
        bool cutByStop = false; // the catalogue's read was cut: nothing done
    };
    // Handles one event. `eventsWaiting`: the events still in the ring
    // behind it. Every catalogue lookup the event needs comes before any
    // record, patch or change of the recorder's state.
    static Handled handleEvent(const DDS_File_Entry &e, int eventsWaiting = 0);

    // ---- Recorder: events into records ----
    // The catalogue of the cab role (A for the roles 1 and 2, B for 3 and
    // 4); none (an empty lookup) while no cab is chosen.
    static ddsrecord::CatalogueLookup catalogueOfRole(int role);
    // Its file; empty while no cab is chosen.
    static QString catalogueFileOfRole(int role);
    // The time on of the power-off record: the previous run's power-off
    // time, or now when the clock was not set then.
    static QString powerOffTime();
    static QString Unix_Human_Time_Dec(const QString &seconds);

    // ---- DDS record store ----
    // Groups the store's writes of one drain on the calling thread: records
    // and patches reach the disk with one sync per file when the outermost
    // group ends. The bookkeeping is written before the group's first
    // record, counting also the records that may follow (DDS_Record_Write),
    // again only for a record it does not count yet, and as the counters
    // stand at the group's end once the records are synced: it never counts
    // fewer records than the files hold, and a drain of a full ring costs a
    // few syncs, not two a record (a stop waits for a drain in progress).
    // Events wait in memory for up to one pass anyway; syncing once per
    // drain adds only the drain's own milliseconds to that window. Other
    // threads are unaffected.
    class WriteGroup {
    public:
        WriteGroup();
        ~WriteGroup();
        WriteGroup(const WriteGroup &) = delete;
        WriteGroup &operator=(const WriteGroup &) = delete;
    };

    static void Read_DDS_File();
    static void DDS_File_Check();
    static void DDS_INFO_Read();
    static void DDS_INFO_Check();
    static void DDS_INFO_Write();
    // Appends `record` to the current file (rotating when it is full) and
    // queues its diagnosis row.
    static void DDS_Data_Write(const DDS_All_Variable &record);
    // A new record as one step under the store's lock: the counters one
    // more (the record takes the next reference number), the bookkeeping
    // written, then the record appended as DDS_Data_Write does. A reader of
    // the store (the export's snapshot) so never counts a record the files
    // do not hold yet, which it would mark exported without exporting it.
    // A record that cannot be appended is not counted. `recordsToFollow`:
    // how many more records the open write group may write after this one;
    // the bookkeeping written for this record counts them too.
    static void DDS_Record_Write(const DDS_All_Variable &record, int recordsToFollow = 0);
    // Patches the off time and ticks of the going fault's record and queues
    // the fault-gone row.
    static void DDS_Data_Update(const DdsGoingFault &going);
    static void Check_File_Dir(qint64 size);
    static void Switch_DDS_File();
    static int Check_File_Size(int which);
    static void Set_DDS_File(int number);
    static void Write_DDS_File(int number);
    static void DDS_File_Reset();
    // Empties DDS file 1 or 2 under the store's lock (the diagnosis page's
    // deletion); the file number is not changed.
    static void Delete_DDS_File(int number);
    // The deletion of the whole store as one step under the store's lock:
    // counters to 0, bookkeeping written, both DDS files emptied (an export
    // whose copy spans it marks nothing). False when a file could not be
    // written or emptied.
    static bool DDS_Delete_All();

    // ---- Power-off stamps and condition files ----
    static void condition_read();
    static void LocoNo_Read();
    static void WheelDia_Read();
    static void LocoNo_Write();
    static void WheelDia_Write();
    static void DateTime_File_Check(int kind);
    static void DateTime_Read();
    static void DateTime_Delete(int kind);
    static void DateTime_Write(int kind);
    static QString Unix_Human_Time(const QString &seconds);
    static QString Human_Unix_time();

protected:
    void run() override;

private:
    // QThread::wait() learns of an end that came before it through a lock
    // inside Qt that the thread sanitizer cannot see: run() takes the pause's
    // mutex as its very last act, and the owner takes it once the thread
    // has ended.
    void handOverEnd();

    // The pause between passes, ended by requestStop().
    std::mutex pauseMutex_;
    std::condition_variable pauseEnd_;
};
