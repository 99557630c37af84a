// The maintenance area's frame (menu column, footer, DDU display page) and
// the system controls of the DDU display page: demonstration mode on and
// off, exit of the program and restart of the board.

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/pictures.h"
#include "shell/shell_state.h"

#include "bus/process_image.h"
#include "shell/maintenance_commands.h"
#include "ui/form.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QPushButton>

#include <exception>

namespace {

const QString kMenuPlainStyle =
    QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(122, 122, 122);");
const QString kMenuSelectedStyle =
    QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(40, 90, 102);color: rgb(122, 122, 122);");

// The maintenance menu entries and the VCU menu's RIOM entries, in the
// order they get their plain look.
const char *const kMaintenanceEntries[] = {
    "ddulogging", "ddudisplay", "mvbtelegram", "mvbfreshness", "mvbvariables", "exporteventrecord",
    "system",     "vcu",        "close",       "riom1aio",     "riom1ainfo",   "riom2aio",
    "riom2ainfo", "riom1bio",   "riom1binfo",  "riom2bio",     "riom2binfo",
};

} // namespace

void MainWindow::maint_change_buttoncolor()
{
    if (shell_->maintenanceEntries.isEmpty()) {
        for (const char *name : kMaintenanceEntries) {
            if (auto *w = ui->centralWidget->findChild<QWidget *>(QLatin1String(name)))
                shell_->maintenanceEntries.append(w);
        }
    }
    for (QWidget *w : std::as_const(shell_->maintenanceEntries))
        w->setStyleSheet(kMenuPlainStyle);
}

void MainWindow::Check_DDU_Lock_Status()
{
    const bool locked = DDU_Maintenance_Password_lock;
    const QIcon &icon = pictures().icon(locked ? QStringLiteral("lock.png") : QStringLiteral("unlock.png"));
    show::icon(ui->maintenance, icon, locked ? QSize(13, 17) : QSize(17, 17));
    // The condition data and motor converter pages' lock marks.
    for (const char *name : {"condition", "resetlocked"}) {
        if (auto *button = ui->centralWidget->findChild<QAbstractButton *>(QLatin1String(name)))
            show::icon(button, icon, locked ? QSize(16, 20) : QSize(20, 20));
    }
}

void MainWindow::maintenance()
{
    try {
        maint_change_buttoncolor();
        Check_DDU_Lock_Status();
        ui->ddudisplay->setStyleSheet(kMenuSelectedStyle);
        ui->system->setStyleSheet(kMenuSelectedStyle);
        grpbox_setvisible();

        for (QWidget *box : {static_cast<QWidget *>(ui->Gmaint_ddudisp), static_cast<QWidget *>(ui->Gmaint_menu),
                             static_cast<QWidget *>(ui->Gmaint_footer)}) {
            box->show();
            box->raise();
        }
        ui->Gmaint_ddudisp->setGeometry(2, 52, 1020, 714);
        ui->Gmaint_menu->setGeometry(795, 52, 227, 630);
        ui->Gmaint_footer->setGeometry(2, 681, 1020, 85);
        const struct {
            QWidget *widget;
            int y;
        } menu[] = {
            {ui->ddulogging, 5},         {ui->ddudisplay, 63},   {ui->mvbtelegram, 121},
            {ui->mvbfreshness, 179},     {ui->mvbvariables, 237}, {ui->exporteventrecord, 295},
            {ui->system, 456},           {ui->vcu, 514},          {ui->close, 572},
        };
        for (const auto &entry : menu)
            entry.widget->setGeometry(5, entry.y, 217, 53);
        ui->maint_loco_img1->setGeometry(15, 30, 145, 50);
        ui->maint_loco_img2->setGeometry(180, 30, 145, 50);
        ui->maint_locono1->setGeometry(45, 45, 75, 20);
        ui->maint_locono2->setGeometry(212, 45, 75, 20);
        ui->maint_cab1->setGeometry(25, 50, 41, 21);
        ui->maint_cab2->setGeometry(189, 50, 41, 21);
        ui->maint_iso1->setGeometry(104, 45, 40, 20);
        ui->maint_iso2->setGeometry(269, 45, 40, 20);
        ui->maint_date->setGeometry(410, 30, 190, 30);
        ui->maint_time->setGeometry(630, 30, 150, 30);
        ui->maint_ddu->setGeometry(860, 30, 130, 30);

        ddu_display();

        Key_Enter_Pressed = 0;
        key_press_count = 0;
        Key_Retrun_Pressed = 0;
        // The key navigation paints the first highlight.
        Key_Pressed_Function();
    } catch (const std::exception &e) {
        qDebug() << "Exception" << e.what();
    } catch (...) {
        qDebug() << "Different kind of Exception";
    }
}

void MainWindow::on_ddudisplay_clicked() { maintenance(); }
void MainWindow::on_system_clicked() { maintenance(); }

void MainWindow::on_on_button_clicked()
{
    try {
        qDebug() << "on button";
        MVB_DDU_Simulation.store(1);
        if (auto *circle = dduDisplayWidget<QLabel>("circle_img")) {
            show::picture(circle, pictures().picture(QStringLiteral("green.png")));
            circle->setGeometry(115, 262, 32, 25);
        }
        on_home_clicked();
    } catch (const std::exception &e) {
        qDebug() << "Exception" << e.what();
    } catch (...) {
        qDebug() << "Different kind of Exception";
    }
}

void MainWindow::on_off_button_clicked()
{
    try {
        MVB_DDU_Simulation.store(0);
        if (auto *circle = dduDisplayWidget<QLabel>("circle_img")) {
            circle->setGeometry(115, 262, 32, 25);
            show::picture(circle, pictures().picture(QStringLiteral("RIOM.png")));
        }
        // The consist size belongs to the bus thread: the edit reaches its
        // copy before its next hand-over and shows at once here.
        postImageEdit([](ProcessImage &image) { image.MVB_LOCO2_Show = 0; });
    } catch (const std::exception &e) {
        qDebug() << "Exception" << e.what();
    } catch (...) {
        qDebug() << "Different kind of Exception";
    }
}

void MainWindow::on_exit_app_clicked()
{
    // main stops the worker threads once the event loop has ended.
    QCoreApplication::quit();
}

void MainWindow::on_restart_button_clicked()
{
    // The reboot runs on a worker thread, so the GUI never waits for it; a
    // failure is shown, not only logged, since the user expects a restart.
    maintenance_commands::runInBackground(this, maintenance_commands::restartBoard,
                                          [this](const maintenance_commands::Outcome &outcome) {
                                              if (outcome.ok)
                                                  return;
                                              qDebug() << "Restart from the DDU display page failed";
                                              error_show(QStringLiteral("System restart failed"), 1);
                                          });
}
