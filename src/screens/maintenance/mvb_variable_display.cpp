#include "screens/maintenance/mvb_variable_display.h"

#include "screens/table_cell_writer.h"
#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/guarded.h"
#include "ui/form.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

namespace {

const QString kTableStyle = QStringLiteral("border: 2px solid rgb(50,50,50);gridline-color: rgb(75, 75, 75);");
// Shown in the value column until the image carries the values of the set on show.
const QString kNoValue = QStringLiteral("????");

} // namespace

MvbVariableDisplay::MvbVariableDisplay(const ScreenContext &context)
    : Screen(context)
{
    // The key screen counts only while the page is visible.
    registry.addKeyScreen({keyrow::MvbSelectedSignals, QStringLiteral("MVB selected signals"),
                           [this] { return ui.Gmaint_mvbvarsel->isVisible(); }, [this] { serveKeys(); }});
    registry.addPageRefresh(PageRule::MaintenancePages, {ui.Gmaint_mvbvarsel, [this] { refresh(); }});
}

void MvbVariableDisplay::serveKeys()
{
    show::style(ui.maintenance, key_menu_select_Style);
    show::style(ui.mvbvariables, Key_submenu_select_Style);
    show::style(ui.system, Key_submenu_select_Style);
    show::style(ui.back, Key_submenu_border_Style);
    if (navigation.Key_Enter_Pressed() || navigation.Key_Retrun_Pressed())
        back();
}

void MvbVariableDisplay::showSignals(const QVector<Micview_Entry> &entries, const QVector<QString> &labels)
{
    platform::guarded([&] {
        // Entries past the twentieth are dropped, and labels past the count are never read.
        const int n = std::min<int>(int(entries.size()), kRows);
        count_ = n;
        // An empty set leaves count_ at 0 and returns before the tables or Micview_Start are
        // touched, so refresh then writes nothing.
        if (n < 1)
            return;
        // The entries first, under the table's lock, then the count and the
        // switch: the bus thread never reads a row of the set half written.
        set_ = Micview_Details.setRows(entries.mid(0, n)) > 0 ? Micview_Details.set() : 0;
        Micview_Data_Count.store(n);
        MVBVardisplay_Create_Table(n);
        mvbvar_display_design();
        for (int i = 0; i < n; ++i) {
            // A missing label gives an empty cell, so labels may be fewer than entries.
            XML_Insert_Data(ui, i, 0, 0, celltable::SelectedSignals, i < labels.size() ? labels[i] : QString());
            XML_Insert_Data(ui, i, 1, 1, celltable::SelectedSignals, kNoValue);
        }
        // Set last, once the set, its count and both tables are in place.
        Micview_Start.store(1);
    });
}

void MvbVariableDisplay::MVBVardisplay_Create_Table(int entries)
{
    // For example, 13 entries give the left table 10 rows and the right one 3. With 6 entries only
    // the left table is sized, and the right one's leftover rows are left to designTable.
    if (entries > kRowsPerTable) {
        ui.t_mvbvarsel1->setRowCount(kRowsPerTable);
        ui.t_mvbvarsel2->setRowCount(entries - kRowsPerTable);
    } else {
        ui.t_mvbvarsel1->setRowCount(entries);
    }
    ui.t_mvbvarsel1->setColumnCount(2);
    ui.t_mvbvarsel2->setColumnCount(2);
}

void MvbVariableDisplay::designTable(QTableWidget *t, int x)
{
    show::geometry(t, QRect(x, 60, 370, 550));
    // Rows of an earlier, longer set are dropped and come back empty.
    for (int r = t->rowCount() - 1; r >= 0; --r)
        if (r >= (t == ui.t_mvbvarsel1 ? count_ : count_ - kRowsPerTable))
            t->removeRow(r);
    // For example, a set of 6 after one of 17 finds 7 old rows in the right table. count_ minus 10
    // is -4, so all of them are removed and ten empty rows are added here.
    t->setRowCount(kRowsPerTable);
    t->setColumnCount(2);
    t->setColumnWidth(0, 250);
    t->setColumnWidth(1, 116);
    // Nine rows of 55 and a last row of 51 fill 546 of the table's 550 pixels.
    for (int r = 0; r < kRowsPerTable; ++r)
        t->setRowHeight(r, r < kRowsPerTable - 1 ? 55 : 51);
    t->setFocusPolicy(Qt::NoFocus);
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    t->setLayoutDirection(Qt::LeftToRight);
    t->setAutoFillBackground(false);
    t->setMidLineWidth(0);
    t->setWordWrap(true);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    show::style(t, kTableStyle);
}

void MvbVariableDisplay::mvbvar_display_design()
{
    ui.Gmaint_mvbvarsel->show();
    show::geometry(ui.Gmaint_mvbvarsel, QRect(2, 52, 1020, 714));
    ui.Gmaint_mvbvarsel->raise();
    ui.Gmaint_menu->raise();
    ui.Gmaint_footer->raise();
    show::geometry(ui.mvbvarsel_header, QRect(10, 7, 490, 40));
    show::geometry(ui.back, QRect(700, 10, 80, 40));
    designTable(ui.t_mvbvarsel1, 10);
    designTable(ui.t_mvbvarsel2, 410);
    // The right table's rows beyond the set hold empty cells in the common
    // look (the left table's are empty from the sizing).
    for (int r = 0; r < kRowsPerTable; ++r)
        for (int c = 0; c < 2; ++c)
            if (r + kRowsPerTable >= count_)
                ui.t_mvbvarsel2->setItem(r, c, new QTableWidgetItem(QString()));
}

void MvbVariableDisplay::refresh()
{
    const ProcessImage &image = guiImage();
    const bool ours = image.Micview_Set == set_ && set_ != 0;
    // Clamped to 0..20 and capped by count_, so it never passes the rows this page laid out.
    const int n = std::min(count_, std::clamp(Micview_Data_Count.load(), 0, kRows));
    for (int i = 0; i < n; ++i)
        XML_Insert_Data(ui, i, 1, 1, celltable::SelectedSignals,
                        ours ? image.Micview_Data[size_t(i)] : kNoValue);
}

void MvbVariableDisplay::back()
{
    platform::guarded([&] {
        ui.Gmaint_mvbvarsel->hide();
        // The keys that close the page are dropped before the key function runs, and screen_id
        // then returns to the browser.
        navigation.drop(KeypadKey::Enter);
        navigation.drop(KeypadKey::Return);
        shell.Key_Pressed_Function();
        screen_id = screen_no::MvbVariables;
    });
}
