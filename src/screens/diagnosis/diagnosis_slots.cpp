// Slots that the form binds by name (connectSlotsByName) to the widgets of
// the diagnosis pages, the VCU fault and information pop-ups and the event
// record export.
// Each is a one-line forwarder to the family's object; an empty body
// belongs to a page that is not built yet (docs/design.md, "Not built
// yet, and where it plugs in").

#include "shell/mainwindow.h"

#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/diagnosis/diagnosis_details_page.h"
#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/screen_list.h"

namespace {
DiagnosisScreen &diagnosis(MainWindow &w) { return w.screens().diagnosis(); }
} // namespace

void MainWindow::on_diagnosis_clicked() { diagnosis(*this).list().open(); }
void MainWindow::on_info_button_clicked() {}
void MainWindow::on_fault_button_clicked() {}
void MainWindow::on_fault_entr_clicked() {}

void MainWindow::on_t_diagnosis_cellClicked(int row, int) { diagnosis(*this).list().cellClicked(row); }
void MainWindow::on_diag_details_clicked() { diagnosis(*this).details().open(); }
void MainWindow::on_diag_db_clicked() { diagnosis(*this).database().open(); }
void MainWindow::on_diag_bottom_clicked() { diagnosis(*this).list().bottom(); }
void MainWindow::on_diag_top_clicked() { diagnosis(*this).list().top(); }
void MainWindow::on_diag_down_clicked() { diagnosis(*this).list().down(); }
// Pressing and releasing the arrows does nothing of its own; the click moves.
void MainWindow::on_diag_down_pressed() {}
void MainWindow::on_diag_down_released() {}
void MainWindow::on_diag_up_clicked() { diagnosis(*this).list().up(); }
void MainWindow::on_diag_up_pressed() {}
void MainWindow::on_diag_up_released() {}
void MainWindow::on_diag_detailsback_clicked() { diagnosis(*this).details().back(); }
void MainWindow::on_diag_detailsymp_clicked() { diagnosis(*this).details().showTab(1); }
void MainWindow::on_diag_detailcause_clicked() { diagnosis(*this).details().showTab(2); }
void MainWindow::on_diag_detailadvice_clicked() { diagnosis(*this).details().showTab(3); }
void MainWindow::on_diag_dbback_clicked() { diagnosis(*this).database().back(); }
void MainWindow::on_diag_dbsaveall_clicked() { diagnosis(*this).database().saveAll(); }
void MainWindow::on_diag_dbsavenew_clicked() { diagnosis(*this).database().saveNew(); }
void MainWindow::on_diag_dbdelete_clicked() { diagnosis(*this).database().deleteAll(); }
void MainWindow::on_driveradvice_clicked() {}
void MainWindow::on_DriveradviceBack_clicked() {}
void MainWindow::on_up_button_clicked() {}
void MainWindow::on_down_button_clicked() {}
void MainWindow::on_b_exporteventrecord_clicked() {}
void MainWindow::on_b_deleteeventrecord_clicked() {}
