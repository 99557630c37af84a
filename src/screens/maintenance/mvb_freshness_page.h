#pragma once
// The MVB freshness page (GMVBFreshness): every port of the port list with
// its age now and the largest age since the last reset, a cursor row and the
// Reset Max button. The ages come from Telegram_Details, which the bus
// thread keeps; this page only shows them and zeroes the maxima.
//
// Constructed by the maintenance family, the page registers its key ring
// (keyrow::MvbFreshnessPage), its refresh row (PageRule::MaintenancePages)
// and its focus reset, and follows its table's scroll bar; the window's
// slots forward to its members. Built on the form alone (tests, benchmark)
// it registers nothing and has no opener of its own.
// The refresh touches a cell only when its text changes, so a full list of
// 200 ports costs little while its ages stand still.

#include "screens/maintenance/mvb_page_keys.h"
#include "screens/maintenance/mvb_table_look.h"
#include "screens/screen.h"

#include <QList>
#include <QString>

#include <optional>

class Ui_MainWindow;
class QAbstractButton;

class MvbFreshnessPage {
public:
    static constexpr int kRowHeight = 34;

    // The page of a started window, with its registrations.
    explicit MvbFreshnessPage(const ScreenContext &context);
    // The page on a bare form.
    explicit MvbFreshnessPage(Ui_MainWindow &ui);

    // The menu entry's opener (on_mvbfreshness_clicked): page number, menu
    // looks, every other page hidden, open(), and the key highlight on the
    // first button. Needs the window's context.
    void openFromMenu();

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
    // The ring's buttons back to the look the form gave them.
    void resetLooks();

private:
    void registerWithShell();
    void layOut();
    void build(int rows);
    void highlight();
    void moveTo(int row, mvbtable::Scroll scroll);

    Ui_MainWindow &ui_;
    std::optional<ScreenContext> context_; // set on a started window
    MvbPageKeys keys_;
    int cursor_ = 0; // kept while the page is closed
    int rows_ = 0;   // rows of the table as last built
};
