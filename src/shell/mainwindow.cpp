#include "shell/mainwindow.h"

#include "screens/screen_list.h"
#include "shell/hide_watch.h"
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
    // The form's widgets outlive this body and are hidden as they go: the
    // pad's watch must not reach this window then.
    HideWatch::remove(ui->Gpassword);
    screens_.reset();
    delete ui;
}
