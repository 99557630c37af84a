#include "shell/mainwindow.h"

#include "screens/screen_list.h"
#include "shell/screen_registry.h"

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
    screens_.reset();
    delete ui;
}

// Slots of the home page and the subsystem page that the form binds by name
// and that do nothing yet (docs/design.md, "Not built yet, and where it
// plugs in").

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
