#include "shell/mainwindow.h"

#include "ui/formimages.h"
#include "ui/form.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    setupMainForm(*ui, *this);
    applyFormImages(*ui);
    startUp();
}

MainWindow::~MainWindow()
{
    delete ui;
}

// The slots below are bound to the form by name. Their behaviour is the
// shell's and the screens' work and is still to be written; until then a
// click on these widgets does nothing.

void MainWindow::on_process_clicked() {}
void MainWindow::on_diagnosis_clicked() {}
void MainWindow::on_info_button_clicked() {}
void MainWindow::on_fault_button_clicked() {}
void MainWindow::on_fault_entr_clicked() {}
void MainWindow::on_homesub_table_cellClicked(int, int) {}
void MainWindow::on_t_subsystem_cellClicked(int, int) {}
void MainWindow::on_t_browseloco_cellClicked(int, int) {}
void MainWindow::on_subsys_up_clicked() {}
void MainWindow::on_subsys_up_pressed() {}
void MainWindow::on_subsys_up_released() {}
void MainWindow::on_subsys_down_clicked() {}
void MainWindow::on_subsys_down_pressed() {}
void MainWindow::on_subsys_down_released() {}
void MainWindow::on_subsys_top_clicked() {}
void MainWindow::on_subsys_bottom_clicked() {}
void MainWindow::on_subsys_back_clicked() {}
void MainWindow::on_vcu_clicked() {}
void MainWindow::on_mvbfreshness_clicked() {}
void MainWindow::on_mvbvariables_clicked() {}
void MainWindow::on_mvbtelegram_clicked() {}
void MainWindow::on_ddulogging_clicked() {}
void MainWindow::on_exporteventrecord_clicked() {}
