// Slots that the form binds by name to the process-variable browser, its
// load/save pop-up and the selected-signal display: one-line forwarders to
// the maintenance family's pages. The filters' slots stay in
// maintenance_slots.cpp.

#include "shell/mainwindow.h"

#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"

// ---- The browser ----
// The two t_mvbvar slots are bound to the form's item table; the browser
// puts a view of its list in that table's place and takes the view's
// clicks itself (mapped to list rows), so they stay only as the form's.
void MainWindow::on_mvbvariables_clicked() { screens().maintenance().variableBrowser().openFromMenu(); }
void MainWindow::on_t_mvbvar_cellClicked(int row, int column) { screens().maintenance().variableBrowser().cellClicked(row, column); }
void MainWindow::on_t_mvbvar_itemClicked(QTableWidgetItem *) {}
void MainWindow::on_mvbvar_clearsel_clicked() { screens().maintenance().variableBrowser().clearSelection(); }
void MainWindow::on_mvbvar_top_clicked() { screens().maintenance().variableBrowser().moveTop(); }
void MainWindow::on_mvbvar_up_clicked() { screens().maintenance().variableBrowser().moveUp(); }
void MainWindow::on_mvbvar_down_clicked() { screens().maintenance().variableBrowser().moveDown(); }
void MainWindow::on_mvbvar_bottom_clicked() { screens().maintenance().variableBrowser().moveBottom(); }
// Holding an arrow moves once, on the click.
void MainWindow::on_mvbvar_up_pressed() {}
void MainWindow::on_mvbvar_up_released() {}
void MainWindow::on_mvbvar_down_pressed() {}
void MainWindow::on_mvbvar_down_released() {}

// ---- Signal sets ----
void MainWindow::on_mvbvar_savefile_clicked() { screens().maintenance().variableSets().openForSave(); }
void MainWindow::on_mvbvar_loadfile_clicked() { screens().maintenance().variableSets().openForLoad(); }
void MainWindow::on_mvbvar_loadsave1_clicked() { screens().maintenance().variableSets().slotChosen(1); }
void MainWindow::on_mvbvar_loadsave2_clicked() { screens().maintenance().variableSets().slotChosen(2); }
void MainWindow::on_mvbvar_loadsave3_clicked() { screens().maintenance().variableSets().slotChosen(3); }
void MainWindow::on_mvbvar_loadsave4_clicked() { screens().maintenance().variableSets().slotChosen(4); }
void MainWindow::on_mvbvar_loadsave5_clicked() { screens().maintenance().variableSets().slotChosen(5); }
void MainWindow::on_mvbvar_loadsave6_clicked() { screens().maintenance().variableSets().slotChosen(6); }
void MainWindow::on_mvbvar_cancel_clicked() { screens().maintenance().variableSets().cancel(); }

// ---- The selected-signal display ----
void MainWindow::on_mvbvar_display_clicked() { screens().maintenance().variableSets().displayTicked(); }
void MainWindow::on_back_clicked() { screens().maintenance().variableDisplay().back(); }
