#pragma once
// The loader thread: fills the GUI's two large tables in the background, the
// diagnosis list from the DDS files (step 2) and the process-variable table
// from ProcessVariables.xml (step 1). Each start performs the one load that
// Load_File_Step names and ends; a start while it runs does nothing. It
// never touches a widget, nor any state of Qt's that the GUI thread uses:
// every report of a load (both tables' rows in blocks of rows, the setup
// reports, Load_Ended) crosses to the GUI thread through the loader's
// hand-over (platform/hand_over.h), which emits the signals below there, in
// the order the loader made them. A listener therefore always runs on the
// GUI thread, a direct connection included.
//
// The two pages ask for their loads through request(): a load asked for
// while another runs waits and starts when the loader is free. Every load
// has a number, carried by each of its reports and by Load_Ended, which
// closes every load whether or not it completed; a page takes only the
// reports of the load it asked for, so a late report of an earlier load
// (the other page's, or its own from before) never counts as its own.

#include "bus/shared_tables.h"
#include "platform/hand_over.h"
#include "recorder/row_block.h"

#include <QMetaType>
#include <QString>
#include <QThread>
#include <QVector>

#include <array>
#include <atomic>
#include <utility>

namespace loadstep {
enum : int {
    None = 0,
    ProcessVariables = 1, // ProcessVariables.xml -> DDU_MVB_Variable_Setup_Ready, DDU_MVB_Variable_Rows_Ready
    DiagnosisRecords = 2, // DDS files -> DDS_Rows_Ready, DDS_Setup_Finished
};
}

// Kinds of DDU_MVB_Variable_Setup_Ready.
namespace variablesetup {
enum : int {
    Counted = 1,       // count variables follow (sent before the first block)
    Finished = 2,      // every block has been sent
    AlreadyLoaded = 3, // the table was loaded before (count 0)
    Missing = 4,       // there is no list file (count 0)
    Unreadable = 5,    // the list is over its bounds, damaged or cannot be read (count 0)
};
}

// Bounds of the process-variable list: a list or a field far beyond any
// vehicle's is damaged, and reading it whole would cost the display its
// memory and minutes of the loader and GUI threads.
namespace variablelist {
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
constexpr int kMaxVariables = 20000;
constexpr int kMaxFieldChars = 256;
} // namespace variablelist

// The six fields of a ProVar, process-variable table columns 1 to 6
// (Telegram, Name, Type, Port, ByteOff, BitOff); a field the entry lacks is
// empty.
using VariableRowCells = std::array<QString, 6>;

using DiagnosisRowBlock = RowBlock<DiagnosisRow>; // stored records as the list shows them
using VariableRowBlock = RowBlock<VariableRowCells>;
Q_DECLARE_METATYPE(DiagnosisRowBlock)
Q_DECLARE_METATYPE(VariableRowBlock)

// What the next start loads (loadstep); read once at the start of run. Set
// by request() just before it starts the loader.
extern std::atomic<int> Load_File_Step;
// Rows in the process-variable table (GUI); not 0: the list is loaded.
extern std::atomic<int> Total_Table_Row_Variables;

class Load_Thread : public QThread {
    Q_OBJECT

public:
    explicit Load_Thread(QObject *parent = nullptr);

    // "DDS_fault1" or "DDS_fault2" under the fault folder; empty for any
    // other number.
    static QString Get_DDS_File_Dir(int number);
    // The other DDS file: 2 for 1, 1 for 2, any other number unchanged.
    static int Change_File_No(int number);

    // GUI thread. Asks for a load of `step` and gives its number (1, 2, ...).
    // The load starts now when the loader is free, else once the loads
    // asked for before it have ended. A step that is already waiting is
    // not asked for twice: its waiting load's number is given.
    int request(int step);
    // Forgets the loads that wait (the program stops).
    void dropWaiting();
    // GUI thread, as the loader is stopped: forgets the reports not yet
    // delivered, so that none reaches a listener connected after the stop.
    void dropReports() { reports_->drop(); }

    // Rows of one block (DDS_Rows_Ready, DDU_MVB_Variable_Rows_Ready): a few milliseconds of GUI work each, so the
    // GUI fills the table in a few dozen steps and keeps serving its tick.
    static constexpr int kRowsPerBlock = 100;

    // The diagnosis row ring's head taken with the last DDS load's read of
    // the files: ring rows queued before it are already in the load, so the
    // list starts reading the ring there. Valid once DDS_Setup_Finished
    // has been received.
    int loadedRingHead() const { return loadedRingHead_.load(); }

    // GUI thread. Emits now the reports the loader has handed over so far
    // (they are otherwise emitted on the GUI thread's next pass).
    void deliverReports() { reports_->run(); }

signals:
    // The diagnosis rows, in blocks of up to kRowsPerBlock, in list order.
    void DDS_Rows_Ready(const DiagnosisRowBlock &block);
    // The load completed (not sent for a load that was interrupted).
    void DDS_Setup_Finished(int rows, int load);
    // The process variables in blocks of up to kRowsPerBlock, in list
    // order, between the Counted and the Finished report.
    void DDU_MVB_Variable_Rows_Ready(const VariableRowBlock &block);
    void DDU_MVB_Variable_Setup_Ready(int count, int stage, int load);
    // After the last report of every load, completed or not.
    void Load_Ended(int load, int step);

protected:
    void run() override;

private:
    struct Waiting {
        int number;
        int step;
    };
    void startLoad(int number, int step);
    void startWaiting();
    void Loading_DDS(int load);
    void Loading_Variables(int load);
    // Loader thread: `report` is emitted on the GUI thread, after every
    // report handed before it.
    void handOver(platform::HandOver::Call report) { reports_->hand(std::move(report)); }
    void setupReport(int count, int stage, int load);

    std::atomic<int> loadedRingHead_{0};
    std::atomic<int> startedLoad_{0}; // the number of the load the next run performs
    int lastNumber_ = 0;              // GUI thread
    QVector<Waiting> waiting_;        // GUI thread, in order of asking
    platform::HandOver *reports_;     // a child: lives in the GUI thread
};
