#pragma once
// The process-variable browser (Gmaint_mvbvariables): every variable of
// ProcessVariables.xml a row of t_mvbvar, a cursor row moved by the four
// arrows, the scroll bar and clicks, and up to twenty ticked rows that the
// signal sets save and the selected-signal display shows.
//
// The list is read by the loader thread (step 1) on the first visit; its
// rows arrive as queued blocks of rows and are written here in the GUI
// thread, one block per event-loop pass.
// Once loaded it stays for the run, with its ticks and cursor. A list that
// cannot be read (missing, over its bounds, damaged) is said so on the
// page; each later visit tries once more.
//
// The filters hide rows of the table (setRowHidden). Everything here reads
// the hidden state from the table itself: the arrows step over hidden rows,
// and with no shown row in their way they keep the cursor where it was. A
// filter that changes the hidden rows calls showCursorAfterFilter().
//
// Constructed by the maintenance family, the page registers its key ring
// (keyrow::MvbVariablesPage), its focus reset and follows its table's
// scroll bar.

#include "screens/maintenance/mvb_page_keys.h"
#include "screens/maintenance/mvb_table_look.h"
#include "screens/maintenance/mvb_variable_set_file.h"
#include "screens/maintenance/mvb_variable_ticks.h"
#include "screens/row_block_queue.h"
#include "screens/screen.h"

#include "recorder/load_thread.h"

#include <QList>
#include <QVector>

#include <memory>

class QAbstractButton;
class QLabel;
class QTableWidget;
class Ui_MainWindow;

namespace mvbvariables {
// Writes a loader block into t_mvbvar: columns 1 to 6 through the table-cell
// writer and an unticked box in column 0, rows beyond the table's row count
// dropped, the table not repainted meanwhile.
void writeVariableRows(Ui_MainWindow &ui, const VariableRowBlock &block);
} // namespace mvbvariables

class MvbVariableBrowser : public Screen {
public:
    enum Column { Tick = 0, Telegram = 1, Name = 2, Type = 3, Port = 4, ByteOff = 5, BitOff = 6 };
    static constexpr int kColumns = 7;
    static constexpr int kRowHeight = 51;

    explicit MvbVariableBrowser(const ScreenContext &context);

    // The menu entry (on_mvbvariables_clicked): opens the page and, while
    // the list is not loaded, starts the loader.
    void openFromMenu();

    // The loader's reports (DDU_MVB_Variable_Setup, DDU_MVB_Variable_Display):
    // the Finished report takes effect once every block before it is written.
    // Reports of a load other than the page's own are ignored.
    void variableSetup(int count, int stage, int load);
    void variableRows(const VariableRowBlock &block);

    // The table's cell click: the tick rule on column 0, the cursor on any.
    void cellClicked(int row, int column);
    void moveUp();
    void moveDown();
    void moveTop();
    void moveBottom();
    void scrolledTo(int value);
    // Clear Selection: every tick box unticked, hidden rows included.
    void clearSelection();

    // For the filters: the cursor, the hidden-row search, the colours.
    int cursor() const { return cursor_; }
    void setCursor(int row);
    int check_row_visible_down(int row) const;
    int check_row_visible_up(int row) const;
    void MVBVar_Table_Reset_Colour();
    // After a filter: the cursor onto the first shown row at or after it
    // (else before it), highlighted and in view.
    void showCursorAfterFilter();

    // For the signal sets.
    bool loaded() const;
    int rowCount() const;
    int checkedCount() const { return ticks_.count(); }
    const mvbvariables::TickBook &ticks() const { return ticks_; }
    // The ticked rows in table order, hidden rows included.
    QVector<signalset::Signal> tickedSignals() const;
    bool isTicked(int row) const;

    QList<QAbstractButton *> keyRing() const;
    void resetLooks();

private:
    QTableWidget *table() const;
    bool hidden(int row) const;
    void layOut();
    void startLoad();
    void createTable(int rows);
    void designTable(int rows);
    void loadFinished(int count);
    void loadEnded(int load);
    void showNotRead(const QString &text);
    void revealTable();
    void highlight();
    void moveTo(int row, mvbtable::Scroll scroll);
    void showCount();
    void checked_reset();

    MvbPageKeys keys_;
    mvbvariables::TickBook ticks_;
    int cursor_ = 0;      // Table_updown_Variables
    bool loading_ = false; // a load was asked for and has not reported its end
    int awaitedLoad_ = 0;  // the loader's number of that load
    bool completionArrived_ = false;
    QLabel *loadingLabel_ = nullptr;
    QLabel *notReadLabel_ = nullptr; // says that no list could be read
    std::unique_ptr<RowBlockQueue<VariableRowBlock>> blocks_; // the load's rows, written one block a pass
};
