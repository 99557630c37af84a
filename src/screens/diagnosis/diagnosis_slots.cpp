// Slots that the form binds by name (connectSlotsByName) to the widgets of
// the diagnosis pages, the VCU fault and information pop-ups and the
// subsystem page (the event record page's are in
// screens/maintenance/event_record_slots.cpp).
// Each is a one-line forwarder to the family's object; an empty body is a
// signal that its page does not act on.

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

// ---- VCU message pop-ups and the driver advice page ----
void MainWindow::on_fault_button_clicked() { screens().diagnosis().vcuMessages().showFaultPopup(); }
void MainWindow::on_info_button_clicked() { screens().diagnosis().vcuMessages().showInformationPopup(); }
// The form's "fault" button on the home page has no action.
void MainWindow::on_fault_entr_clicked() {}
void MainWindow::on_driveradvice_clicked() { screens().diagnosis().driverAdvice().open(screens().diagnosis().vcuMessages().faultClass()); }
void MainWindow::on_up_button_clicked() { screens().diagnosis().driverAdvice().previousPage(); }
void MainWindow::on_down_button_clicked() { screens().diagnosis().driverAdvice().nextPage(); }
void MainWindow::on_DriveradviceBack_clicked() { screens().diagnosis().driverAdvice().back(); }

// ---- The subsystem grid and its fault list ----
void MainWindow::on_homesub_table_cellClicked(int, int) { screens().diagnosis().openSubsystemGrid(); }
void MainWindow::on_t_subsystem_cellClicked(int row, int column) { screens().diagnosis().subsystems().openFaultList(row, column); }
void MainWindow::on_t_browseloco_cellClicked(int row, int) { screens().diagnosis().subsystems().rowClicked(row); }
void MainWindow::on_subsys_up_clicked() { screens().diagnosis().subsystems().up(); }
void MainWindow::on_subsys_down_clicked() { screens().diagnosis().subsystems().down(); }
void MainWindow::on_subsys_top_clicked() { screens().diagnosis().subsystems().top(); }
void MainWindow::on_subsys_bottom_clicked() { screens().diagnosis().subsystems().bottom(); }
void MainWindow::on_subsys_back_clicked() { screens().diagnosis().backToSubsystemGrid(); }
// Pressing and releasing the arrows has no effect of its own; the click moves.
void MainWindow::on_subsys_up_pressed() {}
void MainWindow::on_subsys_up_released() {}
void MainWindow::on_subsys_down_pressed() {}
void MainWindow::on_subsys_down_released() {}

// ---- Diagnosis list, database and details pages ----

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
