#pragma once
// The process-variable browser (Gmaint_mvbvariables): every variable of
// ProcessVariables.xml a row of the list, a cursor row moved by the four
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
// The rows, their tick boxes and the highlighted row live in the list
// model (mvb_variable_list.h); the page's table t_mvbvar is a view of it
// through the filter proxy, which leaves out the rows the last filter did
// not pass. Rows are counted in the list: the cursor, the ticks and the
// signal sets name list rows, shown or not. The arrows step over rows the
// filter leaves out, and with no shown row in their way they keep the
// cursor where it was. A filter that changes the shown rows calls
// showCursorAfterFilter().
//
// The form builds t_mvbvar as an item table, which cannot show a model of
// its own: the page puts a table view in its place at construction (same
// name, place, stacking and settings) and removes the form's one.
//
// Constructed by the maintenance family, the page registers its key ring
// (keyrow::MvbVariablesPage), its focus reset and follows its table's
// scroll bar.

#include "screens/maintenance/mvb_page_keys.h"
#include "screens/maintenance/mvb_table_look.h"
#include "screens/maintenance/mvb_variable_list.h"
#include "screens/maintenance/mvb_variable_set_file.h"
#include "screens/maintenance/mvb_variable_ticks.h"
#include "screens/maintenance/tick_column_touch.h"
#include "screens/row_block_queue.h"
#include "screens/screen.h"

#include "recorder/load_thread.h"

#include <QList>
#include <QVector>

#include <memory>

class QAbstractButton;
class QLabel;
class QModelIndex;
class QTableView;

class MvbVariableBrowser : public Screen {
public:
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

    // A click on the cell of list row `row`: the tick rule on column 0 (or
    // the touch it pairs with), the cursor on any. The table's clicks
    // arrive here mapped to list rows.
    void cellClicked(int row, int column);
    void moveUp();
    void moveDown();
    void moveTop();
    void moveBottom();
    void scrolledTo(int value);
    // Clear Selection: every tick box unticked, hidden rows included.
    void clearSelection();

    // For the filters: the list, the proxy, the view, the cursor, the
    // hidden-row search, the colours.
    MvbVariableList &list() { return list_; }
    MvbVariableFilter &filter() { return filter_; }
    QTableView *view() const { return view_; }
    int cursor() const { return cursor_; }
    // The load the page waits for: whether one is under way, and its number.
    bool loading() const { return loading_; }
    int awaitedLoad() const { return awaitedLoad_; }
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
    // The ticked rows in list order, hidden rows included.
    QVector<signalset::Signal> tickedSignals() const;
    bool isTicked(int row) const;

    QList<QAbstractButton *> keyRing() const;
    void resetLooks();

private:
    bool hidden(int row) const;
    void viewClicked(const QModelIndex &index);
    void layOut();
    void startLoad();
    void createTable(int rows);
    void designTable();
    void loadFinished(int count);
    void loadEnded(int load);
    void showNotRead(const QString &text);
    void revealTable();
    // The load is over: the buttons answer again, and the page's dimming
    // goes while the page is on show.
    void undim();
    // The page's buttons: out of reach of keys, touch and pointer while
    // the list loads.
    void setControlsEnabled(bool enabled);
    void highlight();
    void moveTo(int row, mvbtable::Scroll scroll);
    void showCount();
    void checked_reset();
    // The tick book follows the row's box; a twenty-first tick is undone.
    void followBox(int row);
    void setTicked(int row, bool on);

    MvbVariableList list_;
    MvbVariableFilter filter_{list_};
    QTableView *view_ = nullptr; // t_mvbvar
    TickColumnTouch *tickTouch_ = nullptr; // owned by the view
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
