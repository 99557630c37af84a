// Slots that the form binds by name (connectSlotsByName) to the widgets of
// the diagnosis pages, the VCU fault and information pop-ups and the event
// record export.
// Each is a one-line forwarder to the family's object; an empty body
// belongs to a page that is not built yet (docs/design.md, "Not built
// yet, and where it plugs in").

#include "shell/mainwindow.h"

void MainWindow::on_diagnosis_clicked() {}
void MainWindow::on_info_button_clicked() {}
void MainWindow::on_fault_button_clicked() {}
void MainWindow::on_fault_entr_clicked() {}

void MainWindow::on_t_diagnosis_cellClicked(int, int) {}
void MainWindow::on_diag_details_clicked() {}
void MainWindow::on_diag_db_clicked() {}
void MainWindow::on_diag_bottom_clicked() {}
void MainWindow::on_diag_top_clicked() {}
void MainWindow::on_diag_down_clicked() {}
void MainWindow::on_diag_down_pressed() {}
void MainWindow::on_diag_down_released() {}
void MainWindow::on_diag_up_clicked() {}
void MainWindow::on_diag_up_pressed() {}
void MainWindow::on_diag_up_released() {}
void MainWindow::on_diag_detailsback_clicked() {}
void MainWindow::on_diag_detailsymp_clicked() {}
void MainWindow::on_diag_detailcause_clicked() {}
void MainWindow::on_diag_detailadvice_clicked() {}
void MainWindow::on_diag_dbback_clicked() {}
void MainWindow::on_diag_dbsaveall_clicked() {}
void MainWindow::on_diag_dbsavenew_clicked() {}
void MainWindow::on_diag_dbdelete_clicked() {}
void MainWindow::on_driveradvice_clicked() {}
void MainWindow::on_DriveradviceBack_clicked() {}
void MainWindow::on_up_button_clicked() {}
void MainWindow::on_down_button_clicked() {}
void MainWindow::on_b_exporteventrecord_clicked() {}
void MainWindow::on_b_deleteeventrecord_clicked() {}
