// The shell's part of the maintenance area: the plain look of its menu
// entries and the lock marks of the maintenance access. The area itself is
// the maintenance family's (src/screens/maintenance).

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/pictures.h"
#include "shell/shell_state.h"

#include "ui/form.h"

namespace {

const QString kMenuPlainStyle =
    QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(122, 122, 122);");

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
    const QString icon = locked ? QStringLiteral("lock.png") : QStringLiteral("unlock.png");
    show::icon(ui->maintenance, icon, locked ? QSize(13, 17) : QSize(17, 17));
    // The condition data and motor converter pages' lock marks.
    for (const char *name : {"condition", "resetlocked"}) {
        if (auto *button = ui->centralWidget->findChild<QAbstractButton *>(QLatin1String(name)))
            show::icon(button, icon, locked ? QSize(16, 20) : QSize(20, 20));
    }
}
