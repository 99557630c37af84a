#pragma once
// The loader thread: fills the GUI's two large tables in the background, the
// diagnosis list from the DDS files (step 2) and the process-variable table
// from ProcessVariables.xml (step 1). Each start performs the one load that
// Load_File_Step names and ends; a start while it runs does nothing. It
// never touches a widget: what it reads goes to the GUI thread as queued
// signals, in emission order, both tables' rows in blocks of rows.

#include "recorder/dds_record.h"
#include "recorder/row_block.h"

#include <QMetaType>
#include <QString>
#include <QThread>
#include <QVector>

#include <array>
#include <atomic>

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
};
}

// The twelve diagnosis list cells of a stored record, columns 0 to 11.
using DiagnosisRowCells = std::array<QString, 12>;

// The six fields of a ProVar, process-variable table columns 1 to 6
// (Telegram, Name, Type, Port, ByteOff, BitOff); a field the entry lacks is
// empty.
using VariableRowCells = std::array<QString, 6>;

using DiagnosisRowBlock = RowBlock<DiagnosisRowCells>;
using VariableRowBlock = RowBlock<VariableRowCells>;
Q_DECLARE_METATYPE(DiagnosisRowBlock)
Q_DECLARE_METATYPE(VariableRowBlock)

// What the next start loads (loadstep); read once at the start of run.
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

    // Rows of one block (DDS_Rows_Ready, DDU_MVB_Variable_Rows_Ready): a few milliseconds of GUI work each, so the
    // GUI fills the table in a few dozen steps and keeps serving its tick.
    static constexpr int kRowsPerBlock = 100;

    // The diagnosis row ring's head taken with the last DDS load's read of
    // the files: ring rows queued before it are already in the load, so the
    // list starts reading the ring there. Valid once DDS_Setup_Finished
    // has been received.
    int loadedRingHead() const { return loadedRingHead_.load(); }

signals:
    // The diagnosis rows, in blocks of up to kRowsPerBlock, in list order.
    void DDS_Rows_Ready(const DiagnosisRowBlock &block);
    void DDS_Setup_Finished(int rows);
    // The process variables in blocks of up to kRowsPerBlock, in list
    // order, between the Counted and the Finished report.
    void DDU_MVB_Variable_Rows_Ready(const VariableRowBlock &block);
    void DDU_MVB_Variable_Setup_Ready(int count, int stage);

protected:
    void run() override;

private:
    void Loading_DDS();
    void Loading_Variables();

    std::atomic<int> loadedRingHead_{0};
};

// The diagnosis list cells of a stored record as the loader sends them.
DiagnosisRowCells diagnosisRowCells(const DDS_All_Variable &record);
