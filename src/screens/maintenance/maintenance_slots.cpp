// Slots that the form binds by name (connectSlotsByName) to the widgets of
// the maintenance area: its menu, its pages and their pop-ups.
// Each is a one-line forwarder to the family's object; an empty body is a
// signal that its page does not act on.

#include "shell/mainwindow.h"

#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"

// ---- The area and the DDU display page ----
void MainWindow::maintenance() { screens().maintenance().openArea(); }
void MainWindow::on_ddudisplay_clicked() { screens().maintenance().openArea(); }
void MainWindow::on_system_clicked() { screens().maintenance().openArea(); }
void MainWindow::ddu_display() { screens().maintenance().dduDisplay().open(); }
void MainWindow::on_on_button_clicked() { screens().maintenance().dduDisplay().demonstrationOn(); }
void MainWindow::on_off_button_clicked() { screens().maintenance().dduDisplay().demonstrationOff(); }
void MainWindow::on_exit_app_clicked() { screens().maintenance().dduDisplay().exitProgram(); }
void MainWindow::on_restart_button_clicked() { screens().maintenance().dduDisplay().restartBoard(); }

// ---- The MVB freshness page ----
void MainWindow::on_mvbfreshness_clicked() { screens().maintenance().freshness().openFromMenu(); }
void MainWindow::on_tmvbfreshness_cellClicked(int row, int) { screens().maintenance().freshness().cellClicked(row); }
void MainWindow::on_bmvbfreh_up_clicked() { screens().maintenance().freshness().moveUp(); }
void MainWindow::on_bmvbfreh_down_clicked() { screens().maintenance().freshness().moveDown(); }
void MainWindow::on_bmvbfreh_top_clicked() { screens().maintenance().freshness().moveTop(); }
void MainWindow::on_bmvbfreh_bottom_clicked() { screens().maintenance().freshness().moveBottom(); }
void MainWindow::on_bmvbfreh_reset_clicked() { screens().maintenance().freshness().resetMax(); }
// Holding an arrow moves once, on the click.
void MainWindow::on_bmvbfreh_up_pressed() {}
void MainWindow::on_bmvbfreh_up_released() {}
void MainWindow::on_bmvbfreh_down_pressed() {}
void MainWindow::on_bmvbfreh_down_released() {}

// ---- The MVB telegram page ----
void MainWindow::on_mvbtelegram_clicked() { screens().maintenance().telegram().openFromMenu(); }
void MainWindow::on_tmvbtelegram_cellClicked(int row, int) { screens().maintenance().telegram().cellClicked(row); }
void MainWindow::on_bmvbtele_top_clicked() { screens().maintenance().telegram().moveTop(); }
void MainWindow::on_bmvbtele_up_clicked() { screens().maintenance().telegram().moveUp(); }
void MainWindow::on_bmvbtele_down_clicked() { screens().maintenance().telegram().moveDown(); }
void MainWindow::on_bmvbtele_bottm_clicked() { screens().maintenance().telegram().moveBottom(); }
void MainWindow::on_bmvbtele_bin_clicked() { screens().maintenance().telegram().chooseView(telegramtext::View::Binary); }
void MainWindow::on_bmvbtele_byte_clicked() { screens().maintenance().telegram().chooseView(telegramtext::View::Byte); }
void MainWindow::on_bmvbtele_word_clicked() { screens().maintenance().telegram().chooseView(telegramtext::View::Word); }
// Holding an arrow moves once, on the click.
void MainWindow::on_bmvbtele_up_pressed() {}
void MainWindow::on_bmvbtele_up_released() {}
void MainWindow::on_bmvbtele_down_pressed() {}
void MainWindow::on_bmvbtele_down_released() {}
