#pragma once
// The selected-signal display (Gmaint_mvbvarsel), laid over the variable
// browser: up to twenty signals, a label and a live value each, rows 0 to
// 9 in t_mvbvarsel1 and 10 to 19 in t_mvbvarsel2.
//
// Showing a set hands its entries to the bus thread (Micview_Details, a new
// set number) and starts the view (Micview_Start). The bus thread puts the
// value texts into the image it publishes, with the number of the set they
// were read for; the 100 ms tick writes them into the value column. Until
// the image carries this set's texts a value shows "????", so no value of
// an earlier set is ever shown beside a new label.
//
// Constructed by the maintenance family, the page registers its key screen
// (keyrow::MvbSelectedSignals: Enter and Return close it) and its row of
// PageRule::MaintenancePages.

#include "bus/shared_tables.h"
#include "screens/screen.h"

#include <QString>
#include <QVector>

class QTableWidget;

class MvbVariableDisplay : public Screen {
public:
    static constexpr int kRowsPerTable = 10;
    static constexpr int kRows = 2 * kRowsPerTable;

    explicit MvbVariableDisplay(const ScreenContext &context);

    // Shows `entries` (at most kRows are taken) with their `labels`, and
    // starts the bus thread's view of them. screen_id is the caller's.
    void showSignals(const QVector<Micview_Entry> &entries, const QVector<QString> &labels);
    // The tick: each shown signal's value text from the GUI's image.
    void refresh();
    // The back button (on_back_clicked), and Enter or Return on the page.
    void back();

    int shownCount() const { return count_; }

private:
    void MVBVardisplay_Create_Table(int entries);
    void mvbvar_display_design();
    void designTable(QTableWidget *t, int x);
    void serveKeys();

    int count_ = 0; // signals of the set on show
    int set_ = 0;   // its number in Micview_Details
};
