// Slots that the form binds by name (connectSlotsByName) to the widgets of
// the RIOM menu and pages, and the maintenance menu's VCU entry, which
// opens RIOM 1A's I/O page. Each is a one-line forwarder to the family's
// object.

#include "shell/mainwindow.h"

#include "screens/riom/riom_screen.h"
#include "screens/screen_list.h"

void MainWindow::on_vcu_clicked() { screens().riom().pages().open(RiomScreens::kVcuEntryPage); }
void MainWindow::on_riom1aio_clicked() { screens().riom().pages().open(1); }
void MainWindow::on_riom2aio_clicked() { screens().riom().pages().open(2); }
void MainWindow::on_riom1bio_clicked() { screens().riom().pages().open(3); }
void MainWindow::on_riom2bio_clicked() { screens().riom().pages().open(4); }
void MainWindow::on_riom1ainfo_clicked() { screens().riom().pages().open(5); }
void MainWindow::on_riom1binfo_clicked() { screens().riom().pages().open(6); }
void MainWindow::on_riom2ainfo_clicked() { screens().riom().pages().open(7); }
void MainWindow::on_riom2binfo_clicked() { screens().riom().pages().open(8); }
