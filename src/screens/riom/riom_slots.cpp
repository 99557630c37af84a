// Slots that the form binds by name (connectSlotsByName) to the widgets of
// the RIOM menu and pages.
// Each is a one-line forwarder to the family's object; an empty body
// belongs to a page that is not built yet (docs/design.md, "Not built
// yet, and where it plugs in").

#include "shell/mainwindow.h"

void MainWindow::on_riom1aio_clicked() {}
void MainWindow::on_riom1ainfo_clicked() {}
void MainWindow::on_riom2aio_clicked() {}
void MainWindow::on_riom1bio_clicked() {}
void MainWindow::on_riom2bio_clicked() {}
void MainWindow::on_riom2ainfo_clicked() {}
void MainWindow::on_riom1binfo_clicked() {}
void MainWindow::on_riom2binfo_clicked() {}
