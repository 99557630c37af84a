// The normal looks of the shell's controls that the key cursor reaches: each
// reset gives a fixed list of buttons their resting style, before the
// navigation pass marks the selected entries and the control under the
// cursor. The shell registers them as focus resets; a screen family
// registers its own pages' resets (ScreenRegistry::addFocusReset).

#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/mainwindow.h"
#include "shell/screen_registry.h"

#include "ui/form.h"

#include <QAbstractButton>

using keynav::restyle;

void MainWindow::registerShellFocusResets()
{
    ScreenRegistry &r = *registry_;
    r.addFocusReset(FocusReset::CabPopup, [this] { cab_selected_color_reset(); });
    r.addFocusReset(FocusReset::SubsystemButtons, [this] { Subsystem_Button_Color_Reset(); });
    r.addFocusReset(FocusReset::InchingArrows, [this] { Inching_Button_Color_Reset(); });
    r.addFocusReset(FocusReset::MaintenanceMenu, [this] { maintenance_color_reset(); });
}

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
