// Slots that the form binds by name (connectSlotsByName) to the widgets of
// the maintenance area: its menu, its pages and their pop-ups.
// Each is a one-line forwarder to the family's object; an empty body
// belongs to a page that is not built yet (docs/design.md, "Not built
// yet, and where it plugs in").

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

// ---- Menu entries of pages not built yet ----
void MainWindow::on_ddulogging_clicked() {}
void MainWindow::on_exporteventrecord_clicked() {}

// ---- Pages not built yet and their pop-ups ----
void MainWindow::on_filter_ok_clicked() {}
void MainWindow::on_filter_cancel_clicked() {}
void MainWindow::on_fcheck1_clicked() {}
void MainWindow::on_fcheck2_clicked() {}
void MainWindow::on_fcheck3_clicked() {}
void MainWindow::on_fcheck4_clicked() {}
void MainWindow::on_fcheck5_clicked() {}
void MainWindow::on_fcheck6_clicked() {}
void MainWindow::on_fcheck7_clicked() {}
void MainWindow::on_fcheck8_clicked() {}
void MainWindow::on_fcheck9_clicked() {}
void MainWindow::on_fcheck10_clicked() {}
void MainWindow::on_fcheck11_clicked() {}
void MainWindow::on_fcheck12_clicked() {}
void MainWindow::on_fcheck13_clicked() {}
void MainWindow::on_fcheck14_clicked() {}
void MainWindow::on_fcheck15_clicked() {}
void MainWindow::on_fcheck16_clicked() {}
void MainWindow::on_fcheck17_clicked() {}
void MainWindow::on_fcheck18_clicked() {}
void MainWindow::on_fcheck19_clicked() {}
void MainWindow::on_mvbvar_filter_clicked() {}
void MainWindow::on_Search_button_5_clicked() {}
void MainWindow::on_Cancel_button_5_clicked() {}
void MainWindow::on_rewrite_button_5_clicked() {}
void MainWindow::on_file_button_clicked() {}
void MainWindow::on_dduconfigure_button_clicked() {}
void MainWindow::on_ddusettings_button_clicked() {}
void MainWindow::on_Energy_clicked() {}
void MainWindow::on_clear_button_clicked() {}
void MainWindow::on_filetransfer_button_clicked() {}
void MainWindow::on_dduconfigure_close_button_clicked() {}
void MainWindow::on_Wheeldia_transfer_button_clicked() {}
void MainWindow::on_swupdate_button_clicked() {}
void MainWindow::on_ddusettings_close_button_clicked() {}
void MainWindow::on_filetransfer_frompendrive_button_clicked() {}
void MainWindow::on_filetransfer_topendrive_button_clicked() {}
void MainWindow::on_ddusettings_pendrivecheck_button_clicked() {}
void MainWindow::on_ddusettings_sdcardcheck_button_clicked() {}
void MainWindow::on_clearselec_clicked() {}
void MainWindow::on_ok_btn_clicked() {}
void MainWindow::on_cancel_btn_clicked() {}
void MainWindow::on_tele_bottom_clicked() {}
void MainWindow::on_tele_top_clicked() {}
void MainWindow::on_filtertelegram_all_clicked() {}
void MainWindow::on_tele_down_clicked() {}
void MainWindow::on_tele_down_pressed() {}
void MainWindow::on_tele_down_released() {}
void MainWindow::on_tele_up_clicked() {}
void MainWindow::on_tele_up_pressed() {}
void MainWindow::on_tele_up_released() {}
void MainWindow::on_t_MVBfiltertelegram_cellClicked(int, int) {}
void MainWindow::on_tele_filter_clicked() {}
void MainWindow::on_proc_filter_clicked() {}
void MainWindow::on_filterclose_button_5_clicked() {}
void MainWindow::on_signalname_filter_5_clicked() {}
void MainWindow::on_frompendrive_clicked() {}
void MainWindow::on_topendrive_clicked() {}
