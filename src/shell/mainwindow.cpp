#include "shell/mainwindow.h"

#include "screens/screen_list.h"
#include "shell/hide_watch.h"
#include "shell/screen_registry.h"
#include "shell/shell_services.h"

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
    // The screens go before the form's widgets; a widget torn down after
    // them (a scroll bar whose range falls to 0, say) must not signal into
    // a page that is gone.
    for (QObject *child : findChildren<QObject *>())
        child->blockSignals(true);
    screens_.reset();
    delete ui;
}
