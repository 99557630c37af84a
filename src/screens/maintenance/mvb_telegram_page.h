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
//
// Constructed by the maintenance family, the page registers its key ring
// (keyrow::MvbTelegramPage), its refresh row (PageRule::MaintenancePages)
// and its focus reset, and follows its list's scroll bar. Built on the form
// alone (tests) it registers nothing and has no opener of its own.

#include "screens/maintenance/mvb_page_keys.h"
#include "screens/maintenance/mvb_table_look.h"
#include "screens/maintenance/telegram_views.h"
#include "screens/screen.h"

#include <QList>
#include <QString>

#include <optional>

class Ui_MainWindow;
class QAbstractButton;

class MvbTelegramPage {
public:
    static constexpr int kListRowHeight = 40;
    static constexpr int kDetailRows = 17; // header row and 16 data rows

    // The page of a started window, with its registrations.
    explicit MvbTelegramPage(const ScreenContext &context);
    // The page on a bare form.
    explicit MvbTelegramPage(Ui_MainWindow &ui);

    // The menu entry's opener (on_mvbtelegram_clicked): page number, menu
    // looks, every other page hidden (which stops the bus thread's copy),
    // open() for the cab role of now, and the key highlight on the first
    // button. Needs the window's context.
    void openFromMenu();
    // A view button pressed by touch or by a key: the view, then the key
    // highlight painted again over the buttons' new looks.
    void chooseView(telegramtext::View view);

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
    // The ring's buttons back to their resting look: the form's for the
    // paging buttons, the current view's mark for the view buttons.
    void resetLooks();

private:
    void registerWithShell();
    void paintViewButtons();
    void layOut();
    void buildList(int select);
    void buildDetails();
    void select(int row);
    void moveTo(int row, mvbtable::Scroll scroll);
    void highlight();
    int selectedFunCode() const;

    Ui_MainWindow &ui_;
    std::optional<ScreenContext> context_; // set on a started window
    MvbPageKeys keys_;
    telegramtext::View view_ = telegramtext::View::Binary;
    int rows_ = 0;     // rows of the list as last built
    int dataRows_ = 0; // data rows of the current view
};
