// The details of one diagnosis record (see diagnosis_details_page.h).

#include "screens/diagnosis/diagnosis_details_page.h"

#include "screens/diagnosis/diagnosis_key_ring.h"
#include "screens/diagnosis/diagnosis_list_page.h"

#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/shell_services.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "platform/guarded.h"
#include "ui/form.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

// The chosen tab's style in showTab; the other two tabs get kTabNormal. paintTabs uses the shared
// Key_menutab styles instead.
const QString kTabSelected =
    QStringLiteral("font: 75 22pt DejaVu Sans;background-color: rgba(241, 241, 195, 150);color: rgb(0,0,0);");
const QString kTabNormal =
    QStringLiteral("font: 75 22pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(102,102,102);");
const QString kTableStyle = QStringLiteral("border: 2px solid rgb(50,50,50);gridline-color: rgb(50, 50, 50);");

// The tab's column of the list: 1 the symptom, 2 the cause, 3 the advice.
int columnOfTab(int tab) { return diagcolumn::Symptom + tab - 1; }

// The cursor row's text in `column`; empty while the list has no row (a
// load still under way).
QString cursorText(const DiagnosisListPage &list, int column)
{
    // cursorRow() is null while the list has no row, so every cell and the message then show an
    // empty text rather than a stale one.
    const DiagnosisRow *row = list.cursorRow();
    return row ? diagnosisCell(*row, column) : QString();
}

// Makes a fresh, centred Tahoma item for each call. The table takes ownership of it through
// setItem, so open() builds new items each time it runs.
QTableWidgetItem *cell(const QString &text, int pointSize, const QColor &fg, const QColor &bg)
{
    auto *item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("Tahoma"), pointSize));
    item->setForeground(QBrush(fg));
    item->setBackground(QBrush(bg, Qt::SolidPattern));
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

DiagnosisDetailsPage::DiagnosisDetailsPage(const ScreenContext &context, DiagnosisListPage &list)
    : Screen(context)
    , list_(list)
{
    registerKeyRing();
}

void DiagnosisDetailsPage::registerKeyRing()
{
    // The ring is live only while Gdiag_details is visible. It sits two rows past the list page's
    // row, and paintTabs is passed so the ring can repaint the tabs through it.
    registry.addKeyScreen(diagnosisRingScreen(
        navigation, keyrow::DiagnosisPages + 2, QStringLiteral("diagnosis details page"),
        [this] { return ui.Gdiag_details->isVisible(); },
        {{ui.diag_detailsymp, &Key_menutab_select_border_Style},
         {ui.diag_detailcause, &Key_menutab_select_border_Style},
         {ui.diag_detailadvice, &Key_menutab_select_border_Style},
         {ui.diag_detailsback, &Key_menutab_border_Style}},
        ui.diag_detailsback, [this] { paintTabs(); }));
}

// Resets all four keys to the plain style first, so only one tab at a time carries the select
// style. With selectedTab_ 0, as back() leaves it, no tab is marked.
void DiagnosisDetailsPage::paintTabs()
{
    for (QWidget *w : {static_cast<QWidget *>(ui.diag_detailsymp), static_cast<QWidget *>(ui.diag_detailcause),
                       static_cast<QWidget *>(ui.diag_detailadvice), static_cast<QWidget *>(ui.diag_detailsback)})
        w->setStyleSheet(Key_menutab_Style);
    QWidget *tabs[] = {ui.diag_detailsymp, ui.diag_detailcause, ui.diag_detailadvice};
    const int selected = selectedTab_;
    if (selected >= 1 && selected <= 3)
        tabs[selected - 1]->setStyleSheet(Key_menutab_select_Style);
}

// Lays out the page, fills the table and the message from the list's cursor row as it stands now,
// and starts on the symptom tab.
void DiagnosisDetailsPage::open()
{
    platform::guarded([&] {
        screen_id = screen_no::DiagnosisDetails;
        shell.grpbox_setvisible();
        ui.Gdiag_details->show();
        ui.Gdiag_details->setGeometry(2, 52, 1020, 527);
        ui.diagdetails_header->setGeometry(370, 5, 300, 40);
        ui.diag_signame->setGeometry(70, 177, 202, 40);
        ui.diag_sigval->setGeometry(271, 177, 669, 40);
        ui.diag_detailsymp->setGeometry(70, 237, 200, 60);
        ui.diag_detailcause->setGeometry(70, 305, 200, 60);
        ui.diag_detailadvice->setGeometry(70, 373, 200, 60);
        ui.Gdiag_detailsca->setGeometry(272, 237, 668, 275);
        ui.diag_detailmess->setGeometry(5, 5, 650, 265);
        ui.diag_detailsback->setGeometry(950, 467, 60, 45);

        QTableWidget *t = ui.t_diagdetails;
        t->setGeometry(70, 55, 870, 102);
        t->setRowCount(2);
        t->setColumnCount(5);
        // Sub as wide as the list's, to hold a subsystem's name whole
        // ("Auxiliaries"); the times keep room for theirs on one line.
        const int widths[] = {196, 196, 85, 93, 296};
        // The widths sum to 196+196+85+93+296 = 866 of the table's 870, which leaves 4 pixels for
        // the 2-pixel border on each side.
        for (int c = 0; c < 5; ++c)
            t->setColumnWidth(c, widths[c]);
        t->setRowHeight(0, 42);
        t->setRowHeight(1, 56);
        t->setFocusPolicy(Qt::NoFocus);
        t->setWordWrap(true);
        t->setSelectionMode(QAbstractItemView::NoSelection);
        t->horizontalHeader()->hide();
        t->verticalHeader()->hide();
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setStyleSheet(kTableStyle);
        const char *titles[] = {"Time ON", "Time OFF", "Proc", "Sub", "Fault Message"};
        // The list's columns Time ON to Fault Message, in their order.
        for (int c = 0; c < 5; ++c) {
            // Row 0 holds the titles and row 1 the cursor row's values. For example, c = 2 reads
            // column TimeOn + 2 under "Proc".
            t->setItem(0, c, cell(QLatin1String(titles[c]), 21, QColor(QStringLiteral("#000000")),
                                  QColor(QStringLiteral("#1d414a"))));
            t->setItem(1, c, cell(cursorText(list_, diagcolumn::TimeOn + c), 18, QColor(QStringLiteral("#666666")),
                                  QColor(29, 65, 74, 135)));
        }
        ui.diag_sigval->setText(cursorText(list_, diagcolumn::SignalName));
        // columnOfTab(1) is diagcolumn::Symptom, which matches selectedTab_ = 1 below.
        ui.diag_detailmess->setText(cursorText(list_, columnOfTab(1)));

        selectedTab_ = 1;
        // The key count starts at 0 here. back() sets it to 1 for the list page before the same
        // Key_Pressed_Function call.
        navigation.drop(KeypadKey::Enter);
        navigation.key_press_count = 0;
        shell.Key_Pressed_Function();
    });
}

// A tab outside 1..3 changes nothing. Tab 2 reads Symptom + 1 (the cause) and tab 3 reads Symptom
// + 2 (the advice), again from the current cursor row.
void DiagnosisDetailsPage::showTab(int tab)
{
    platform::guarded([&] {
        if (tab < 1 || tab > 3)
            return;
        QWidget *tabs[] = {ui.diag_detailsymp, ui.diag_detailcause, ui.diag_detailadvice};
        for (int i = 0; i < 3; ++i)
            tabs[i]->setStyleSheet(i == tab - 1 ? kTabSelected : kTabNormal);
        // Clears the text before setting it, so an empty cursorText leaves a blank message and not
        // the previous tab's text.
        ui.diag_detailmess->clear();
        ui.diag_detailmess->setText(cursorText(list_, columnOfTab(tab)));
        selectedTab_ = tab;
    });
}

// Returns to the list page. Both Enter and Return are dropped, and selectedTab_ goes back to 0 so
// the next open starts without a marked tab until it picks tab 1.
void DiagnosisDetailsPage::back()
{
    platform::guarded([&] {
        ui.Gdiag_details->hide();
        ui.Gdiagnostics->show();
        screen_id = screen_no::DiagnosisList;
        selectedTab_ = 0;
        navigation.drop(KeypadKey::Enter);
        navigation.drop(KeypadKey::Return);
        navigation.key_press_count = 1;
        shell.Key_Pressed_Function();
    });
}
