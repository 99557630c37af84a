// Slots that the form binds by name to the transfer buttons of the
// configure and settings pages and of the file-transfer pop-up; each
// forwards to the maintenance family's pendrive transfers.

#include "shell/mainwindow.h"

#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"

void MainWindow::on_filetransfer_button_clicked() { screens().maintenance().transfers().ddsTransfer(); }
void MainWindow::on_Wheeldia_transfer_button_clicked() { screens().maintenance().transfers().wheelDiameterImport(); }
void MainWindow::on_filetransfer_frompendrive_button_clicked() { screens().maintenance().transfers().settingsImport(); }
void MainWindow::on_filetransfer_topendrive_button_clicked() { screens().maintenance().transfers().settingsBackup(); }
void MainWindow::on_topendrive_clicked() { screens().maintenance().transfers().popupBackup(); }
void MainWindow::on_frompendrive_clicked() { screens().maintenance().transfers().popupImport(); }
