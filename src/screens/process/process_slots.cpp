// Slots that the form binds by name (connectSlotsByName) to the widgets of
// the process information pages and their entry pop-ups.
// Each is a one-line forwarder to the family's object; an empty body is a
// signal that its page does not act on.

#include "shell/mainwindow.h"

#include "screens/process/process_screen.h"
#include "screens/screen_list.h"

// ---- The area and the six read-only pages ----
void MainWindow::on_process_clicked() { screens().process().openArea(); }
// Each menu entry's slot goes through the accessors of ProcessScreen, so node to inching reach
// info_ entries 0 to 5 in the same order as the constructor built them.
void MainWindow::on_node_clicked() { screens().process().node().open(); }
void MainWindow::on_energy_clicked() { screens().process().energy().open(); }
void MainWindow::on_simulation_clicked() { screens().process().simulation().open(); }
void MainWindow::on_motortemp_clicked() { screens().process().motorTemperatures().open(); }
void MainWindow::on_software_clicked() { screens().process().software().open(); }
void MainWindow::on_inching_clicked() { screens().process().inching().open(); }

// ---- The editing pages ----
void MainWindow::on_setdatetime_clicked() { screens().process().dateTime().open(); }
// Unlike the other menu entries, the condition entry calls clicked() rather than open(), so the
// condition page decides itself what a press of its entry does.
void MainWindow::on_condition_clicked() { screens().process().condition().clicked(); }
void MainWindow::on_motorconv_clicked() { screens().process().motorConverter().open(); }
// The motor converter page's three action buttons forward with no argument; the page object keeps
// whatever state they act on.
void MainWindow::on_discardchng_clicked() { screens().process().motorConverter().discard(); }
void MainWindow::on_applychng_clicked() { screens().process().motorConverter().apply(); }
void MainWindow::on_resetlocked_clicked() { screens().process().motorConverter().resetLocked(); }
// The enable buttons pass the number in their object name, 1 to 6, and the disable buttons below
// use the same numbering with pickDisable.
void MainWindow::on_enable1_clicked() { screens().process().motorConverter().pickEnable(1); }
void MainWindow::on_enable2_clicked() { screens().process().motorConverter().pickEnable(2); }
void MainWindow::on_enable3_clicked() { screens().process().motorConverter().pickEnable(3); }
void MainWindow::on_enable4_clicked() { screens().process().motorConverter().pickEnable(4); }
void MainWindow::on_enable5_clicked() { screens().process().motorConverter().pickEnable(5); }
void MainWindow::on_enable6_clicked() { screens().process().motorConverter().pickEnable(6); }
void MainWindow::on_disable1_clicked() { screens().process().motorConverter().pickDisable(1); }
void MainWindow::on_disable2_clicked() { screens().process().motorConverter().pickDisable(2); }
void MainWindow::on_disable3_clicked() { screens().process().motorConverter().pickDisable(3); }
void MainWindow::on_disable4_clicked() { screens().process().motorConverter().pickDisable(4); }
void MainWindow::on_disable5_clicked() { screens().process().motorConverter().pickDisable(5); }
void MainWindow::on_disable6_clicked() { screens().process().motorConverter().pickDisable(6); }
// The condition page's discard and save buttons act on the page object, not on the pop-up that
// edit() opens.
void MainWindow::on_condition_dischg_clicked() { screens().process().condition().discard(); }
void MainWindow::on_condition_savechg_clicked() { screens().process().condition().save(); }
// The loco edit button is entry 0; the six b?m? edit buttons follow as 1 to 6 in the order b1m1,
// b1m2, b1m3, b2m1, b2m2, b2m3.
void MainWindow::on_loco_edit_clicked() { screens().process().condition().edit(0); }
// The two counter resets pass the page's own row constants, so the rows they clear follow
// ConditionPage and not these slots.
void MainWindow::on_cons_reset_clicked() { screens().process().condition().resetCounter(ConditionPage::kConsumedRow); }
void MainWindow::on_rege_reset_clicked() { screens().process().condition().resetCounter(ConditionPage::kRegeneratedRow); }
void MainWindow::on_b1m1_edit_clicked() { screens().process().condition().edit(1); }
void MainWindow::on_b1m2_edit_clicked() { screens().process().condition().edit(2); }
void MainWindow::on_b1m3_edit_clicked() { screens().process().condition().edit(3); }
void MainWindow::on_b2m1_edit_clicked() { screens().process().condition().edit(4); }
void MainWindow::on_b2m2_edit_clicked() { screens().process().condition().edit(5); }
void MainWindow::on_b2m3_edit_clicked() { screens().process().condition().edit(6); }
// The date and time buttons each forward to one DateTimePage method with no argument; the page
// keeps the selected field between the arrow presses.
void MainWindow::on_set_datetime_clicked() { screens().process().dateTime().set(); }
void MainWindow::on_get_datetime_clicked() { screens().process().dateTime().load(); }
void MainWindow::on_datetime_down_clicked() { screens().process().dateTime().stepDown(); }
void MainWindow::on_datetime_left_clicked() { screens().process().dateTime().selectLeft(); }
void MainWindow::on_datetime_right_clicked() { screens().process().dateTime().selectRight(); }
void MainWindow::on_datetime_up_clicked() { screens().process().dateTime().stepUp(); }
// The t_edit table hands the clicked row and column on unchanged; padCell decides what each cell
// of the entry pad means.
void MainWindow::on_t_edit_cellClicked(int row, int column) { screens().process().condition().padCell(row, column); }
// The pop-up's close button goes to the condition page, which owns the entry pad.
void MainWindow::on_edit_close_clicked() { screens().process().condition().closeEntry(); }
