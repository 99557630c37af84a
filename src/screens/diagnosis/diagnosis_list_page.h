#pragma once
// The diagnosis list page (Gdiagnostics): the DDS records the recorder
// keeps, one row a record, oldest at the top. The first opening (and the
// first after a deletion) fills the table through the loader thread; from
// then on the page takes the recorder's diagnosis row ring, one row every
// 100 ms, whether it is on show or not: new records are appended as +1,
// +2, ... and a fault that went gets its off time. A cursor row selects the
// record that the details page shows.

#include "screens/screen.h"

#include "bus/shared_tables.h"
#include "recorder/load_thread.h"
#include "screens/row_block_queue.h"

#include <QString>
#include <QVector>

#include <memory>

class QLabel;
class QTableWidget;
class QTimer;

// The list's columns: 0 to 5 on show, the others hidden.
namespace diagcolumn {
enum : int {
    Position = 0, // the page's own: "+1", "+2" for live rows, then the distance from the newest
    TimeOn,
    TimeOff,
    Proc,
    Sub,
    FaultText,
    SignalName,
    Symptom,
    Cause,
    Advice,
    ProcessorName,
    Disturbance,
    Count
};
}

// The text of `row` in list column `column` (TimeOn to Disturbance): the
// one place where a row's texts meet the list's columns.
QString diagnosisCell(const DiagnosisRow &row, int column);

class DiagnosisListPage : public Screen {
public:
    // Connects the loader's signals, starts the ring feed and registers the
    // key ring (keyrow::DiagnosisPages).
    explicit DiagnosisListPage(const ScreenContext &context);

    // Opens the page (diagnosis button, VCU page 7, the database page's Back).
    void open();

    // The loader's blocks of rows and its completion (queued from the
    // loader thread). Blocks wait in arrival order and are written one per
    // pass of the event loop, each with the table's updates off, so the
    // tick and the keys are served between them; the completion runs after
    // the last block.
    void DDS_Rows_Display(const DiagnosisRowBlock &block);
    void DDS_Setup_Finished_Setup(int rows);
    // The number of the load the page waits for (0: none).
    int awaitedLoad() const { return awaitedLoad_; }

    // Consumes the diagnosis row ring: one row when `one`, else all queued.
    void Insert_DDS_Table(bool one);

    // Movers.
    void up();
    void down();
    void top();
    void bottom();
    void scrolled(int value);      // the table's vertical scroll bar
    void cellClicked(int row);     // a touch on a cell

    // The records were deleted: the table empties and the next opening
    // loads again.
    void storeDeleted();

    // State, for the other diagnosis pages and the tests.
    int cursor() const { return Table_updown_DDS; }
    int rowCount() const { return Total_Table_Row_DDS; }
    bool loaded() const { return isDDS_Loaded; }
    bool loading() const { return loading_; }
    // The row under the cursor; nullptr when the list has none.
    const DiagnosisRow *cursorRow() const;

private:
    void Diagnosis_Setup();
    void Put_DDS_SLNo();
    // The page after a load ended: the list on show, the dimming gone;
    // `loaded` tells whether the list is the whole store.
    void showLoadedList(bool loaded);
    // The page's buttons: out of reach of keys, touch and pointer while
    // the list loads.
    void setControlsEnabled(bool enabled);
    void DDS_Check_Table();
    void diag_Table_SlNo_Number(int row);
    void diag_Table_Reset_Colour(int row);
    void place(int row);
    void highlightRow(int row);
    void appendLiveRow(const DiagnosisRow &row);
    void patchTimeOff(const DiagnosisRow &gone);
    // Writes `row` into table row `r` (cells and model).
    void writeRow(int r, const DiagnosisRow &row, const QString &position);
    void clearRows();
    void registerKeyRing();
    void loadEnded(int load);
    QTableWidget *table() const;

    int Table_updown_DDS = 0;
    int Total_Table_Row_DDS = 0;
    int diagnosis_screen_faultcount = 0;
    bool isDDS_Loaded = false;
    bool loading_ = false;
    int awaitedLoad_ = 0;           // the loader's number of the page's load
    bool completionArrived_ = false; // its completion came (its blocks may still be written)
    int highlightedRow_ = -1;       // the row painted as the cursor
    bool blurrdia_screen_present = false;
    QVector<DiagnosisRow> rows_;    // the table's rows as values, row for row
    QLabel *loadingLabel_ = nullptr;
    QTimer *feed_ = nullptr;
    std::unique_ptr<RowBlockQueue<DiagnosisRowBlock>> blocks_; // the load's rows, written one block a pass
};
