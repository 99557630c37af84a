// Slots that the form binds by name to the DDU logging page and the
// configure and settings pages over it; one-line forwarders to the
// maintenance family's pages.

#include "shell/mainwindow.h"

#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"

// Opens the logging page itself. No code is asked here, unlike the configure and settings buttons
// below, which open the password pad first.
void MainWindow::on_ddulogging_clicked() { screens().maintenance().dduLogging().open(); }
// Only asks for the code. The configure page opens through the action that the prompt runs after a
// right code.
void MainWindow::on_dduconfigure_button_clicked() { screens().maintenance().dduServices().askConfigure(); }
void MainWindow::on_ddusettings_button_clicked() { screens().maintenance().dduServices().askSettings(); }
// Asks for the file-transfer code. The pop-up opens only after a right code, while its close
// button below hides it with no code.
void MainWindow::on_file_button_clicked() { screens().maintenance().dduServices().askFileTransfer(); }
void MainWindow::on_clear_button_clicked() { screens().maintenance().dduServices().askClearDds(); }
void MainWindow::on_close_button_clicked() { screens().maintenance().dduServices().closeFileTransfer(); }
// Opens the configure page at once, with no prompt. askConfigure hands this same openConfigure to
// the pad.
void MainWindow::dduconfigure() { screens().maintenance().dduServices().openConfigure(); }
void MainWindow::ddusettings() { screens().maintenance().dduServices().openSettings(); }
// Both close slots return the screen id to the logging page and move the key cursor to its first
// code button.
void MainWindow::on_dduconfigure_close_button_clicked() { screens().maintenance().dduServices().closeConfigure(); }
void MainWindow::on_ddusettings_close_button_clicked() { screens().maintenance().dduServices().closeSettings(); }
void MainWindow::on_ddusettings_pendrivecheck_button_clicked() { screens().maintenance().dduServices().checkPendrive(); }
void MainWindow::on_ddusettings_sdcardcheck_button_clicked() { screens().maintenance().dduServices().checkSdCard(); }
