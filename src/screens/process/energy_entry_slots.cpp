// Slots that the form binds by name to the energy counter entry: the DDU
// configure page's Energy button and the two entry pop-ups' buttons. Each is
// a one-line forwarder to the entry (energy_entry.h).

#include "shell/mainwindow.h"

#include "screens/process/process_screen.h"
#include "screens/screen_list.h"

void MainWindow::on_Energy_clicked() { screens().process().energyEntry().open(); }
void MainWindow::on_energy_consumed_clicked() { screens().process().energyEntry().showConsumed(); }
void MainWindow::on_close_button_2_clicked() { screens().process().energyEntry().closeDetails(); }
void MainWindow::on_save_next_button_ec_clicked() { screens().process().energyEntry().next(); }
void MainWindow::on_retype_button_ec_clicked() { screens().process().energyEntry().retype(EnergyEntry::Consumed); }
void MainWindow::on_clear_button_ec_clicked() { screens().process().energyEntry().clearLine(EnergyEntry::Consumed); }
void MainWindow::on_close_button_ec_clicked() { screens().process().energyEntry().close(); }
void MainWindow::on_save_button_er_clicked() { screens().process().energyEntry().save(); }
void MainWindow::on_retype_button_er_clicked() { screens().process().energyEntry().retype(EnergyEntry::Regenerated); }
void MainWindow::on_clear_button_er_clicked() { screens().process().energyEntry().clearLine(EnergyEntry::Regenerated); }
void MainWindow::on_close_button_er_clicked() { screens().process().energyEntry().close(); }
