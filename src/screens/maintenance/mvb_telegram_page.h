#pragma once
// The MVB telegram page (GMVBTelegram): the port list on the left, and for
// the selected port its number, direction, status, age and its words in the
// binary, byte or word view. The bus thread copies the selected port's
// words into the image's port_buffer while port_buffer_view is 1; this page
// sets that flag on every refresh, and only while a row exists.
//
// The selected row is Table_updown_Telegram (shared with the bus thread); it
// and the scroll position are kept while the page is closed. Every opening
// shows the binary view; the direction texts follow the cab role of the
// opening.

#include "screens/maintenance/mvb_table_look.h"
#include "screens/maintenance/telegram_views.h"

#include <QList>
#include <QString>

class Ui_MainWindow;
class QAbstractButton;

class MvbTelegramPage {
public:
    static constexpr int kListRowHeight = 40;
    static constexpr int kDetailRows = 17; // header row and 16 data rows

    explicit MvbTelegramPage(Ui_MainWindow &ui);

    // Shows and lays out the page (with the maintenance menu and footer),
    // builds the list with the direction texts for the cab role `select`,
    // sets up the binary view and refreshes once. The caller has hidden the
    // other pages (clearing port_buffer_view) and styled the menu.
    void open(int select);
    // The 100 ms refresh: status, age and the data rows of the current view.
    void refresh();
    // A view button: sets up that view for the selected port and refreshes.
    void setView(telegramtext::View view);

    // Selection moves; each re-runs the current view for the new port.
    void moveUp();
    void moveDown();
    void moveTop();
    void moveBottom();
    void scrolledTo(int value);
    void cellClicked(int row);

    telegramtext::View view() const { return view_; }
    // The selected row, or -1 while the list is empty.
    int selectedRow() const;
    int rowCount() const { return rows_; }
    int dataRows() const { return dataRows_; }

    QList<QAbstractButton *> keyRing() const;

private:
    void layOut();
    void buildList(int select);
    void buildDetails();
    void select(int row);
    void moveTo(int row, mvbtable::Scroll scroll);
    void highlight();
    int selectedFunCode() const;

    Ui_MainWindow &ui_;
    telegramtext::View view_ = telegramtext::View::Binary;
    int rows_ = 0;     // rows of the list as last built
    int dataRows_ = 0; // data rows of the current view
};
