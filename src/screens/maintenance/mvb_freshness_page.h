#pragma once
// The MVB freshness page (GMVBFreshness): every port of the port list with
// its age now and the largest age since the last reset, a cursor row and the
// Reset Max button. The ages come from Telegram_Details, which the bus
// thread keeps; this page only shows them and zeroes the maxima.
//
// The shell calls these members from the page's slots and its refresh tick.
// The refresh touches a cell only when its text changes, so a full list of
// 200 ports costs little while its ages stand still.

#include "screens/maintenance/mvb_table_look.h"

#include <QList>
#include <QString>

class Ui_MainWindow;
class QAbstractButton;

class MvbFreshnessPage {
public:
    static constexpr int kRowHeight = 34;

    explicit MvbFreshnessPage(Ui_MainWindow &ui);

    // Shows and lays out the page (with the maintenance menu and footer),
    // builds the list from the port list and refreshes it once. The caller
    // has hidden the other pages and styled the menu.
    void open();
    // The 100 ms refresh: columns 1 and 2 of every row, and the cursor.
    void refresh();
    // Reset Max: column 2 shows "0" at once and every maximum restarts.
    void resetMax();

    // Cursor moves; none changes anything while the list is empty.
    void moveUp();
    void moveDown();
    void moveTop();
    void moveBottom();
    // The scroll bar's value (the top visible row) and a cell click select a
    // row, unless the page itself is moving the list (updown_check).
    void scrolledTo(int value);
    void cellClicked(int row);

    int cursor() const { return cursor_; }
    int rowCount() const { return rows_; }

    // The bezel key ring of the page, in key order; the opener frames the
    // first.
    QList<QAbstractButton *> keyRing() const;

private:
    void layOut();
    void build(int rows);
    void highlight();
    void moveTo(int row, mvbtable::Scroll scroll);

    Ui_MainWindow &ui_;
    int cursor_ = 0; // kept while the page is closed
    int rows_ = 0;   // rows of the table as last built
};
