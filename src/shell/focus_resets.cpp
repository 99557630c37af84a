// The normal looks of the controls the key cursor reaches: each operation
// gives a fixed list of buttons their resting style, before the navigation
// pass marks the selected entries and the control under the cursor.
// Operations of screens that join later are added here with their lists.

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/pictures.h"

#include "ui/form.h"

#include <QAbstractButton>
#include <QDebug>

#include <exception>
#include <initializer_list>

namespace {

// Sets `style` on each of `buttons` in order; missing controls are skipped.
void restyle(std::initializer_list<QWidget *> buttons, const QString &style)
{
    try {
        for (QWidget *button : buttons) {
            if (button)
                show::style(button, style);
        }
    } catch (const std::exception &e) {
        qDebug() << "Exception" << e.what();
    } catch (...) {
        qDebug() << "Different kind of Exception";
    }
}

} // namespace

void MainWindow::cab_selected_color_reset()
{
    restyle({ui->Cab1A, ui->Cab2A, ui->Cab1B, ui->Cab2B}, Key_menu_Style);
}

void MainWindow::Subsystem_Button_Color_Reset()
{
    restyle({ui->subsys_back, ui->subsys_top, ui->subsys_up, ui->subsys_down, ui->subsys_bottom}, Key_submenu_Style);
}

void MainWindow::Inching_Button_Color_Reset() { restyle({ui->uparr, ui->downarr}, Key_submenu_Style); }

void MainWindow::maintenance_color_reset()
{
    restyle({ui->ddulogging, ui->ddudisplay, ui->mvbtelegram, ui->mvbfreshness, ui->mvbvariables,
             ui->exporteventrecord, ui->system, ui->vcu, ui->close},
            Key_submenu_Style);
}

void MainWindow::maintenance_display_color_reset()
{
    // These four are drawn selected when at rest.
    restyle({dduDisplayChild("restart_button"), dduDisplayChild("exit_app"), dduDisplayChild("on_button"),
             dduDisplayChild("off_button")},
            Key_submenu_select_Style);
}
