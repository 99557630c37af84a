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
