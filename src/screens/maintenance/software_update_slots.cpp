// The settings page's software update button, bound by name by the form.

#include "shell/mainwindow.h"

#include "screens/maintenance/software_update.h"

void MainWindow::on_swupdate_button_clicked() { softwareupdate::run(this, *ui); }
