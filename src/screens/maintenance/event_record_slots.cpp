// Slots that the form binds by name to the event record page and its menu
// entry; each forwards to the maintenance family's event record page.

#include "shell/mainwindow.h"

#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"

void MainWindow::on_exporteventrecord_clicked() { screens().maintenance().eventRecord().open(); }
void MainWindow::on_b_exporteventrecord_clicked() { screens().maintenance().eventRecord().exportRecords(); }
void MainWindow::on_b_deleteeventrecord_clicked() { screens().maintenance().eventRecord().requestDeletion(); }
