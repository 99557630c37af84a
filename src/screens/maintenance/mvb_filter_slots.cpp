// Slots that the form binds by name to the filters of the process-variable
// browser: the filter menu, the processor filter, the telegram filter and
// the name search. Each forwards to the maintenance family's filter page.

#include "shell/mainwindow.h"

#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"

namespace {
// The page is looked up through the window's screens on every call, so no slot keeps a pointer of
// its own.
MvbFilterPage &filters(MainWindow &w) { return w.screens().maintenance().filters(); }
} // namespace

// ---- The filter menu ----
void MainWindow::on_mvbvar_filter_clicked() { filters(*this).openMenu(); }
// The menu's X only closes the menu and leaves every filter as it is.
void MainWindow::on_filterclose_button_5_clicked() { filters(*this).closeMenu(); }

// ---- Processor filter ----
void MainWindow::on_proc_filter_clicked() { filters(*this).openProcessor(); }
// OK and Cancel of the processor pop-up; the page decides what each keeps or restores.
void MainWindow::on_filter_ok_clicked() { filters(*this).processorOk(); }
void MainWindow::on_filter_cancel_clicked() { filters(*this).processorCancel(); }
// Each fcheck slot passes its own suffix, so fcheckN reaches processorBoxClicked(N) and the page
// maps the number onto its boxes.
void MainWindow::on_fcheck1_clicked() { filters(*this).processorBoxClicked(1); }
void MainWindow::on_fcheck2_clicked() { filters(*this).processorBoxClicked(2); }
void MainWindow::on_fcheck3_clicked() { filters(*this).processorBoxClicked(3); }
void MainWindow::on_fcheck4_clicked() { filters(*this).processorBoxClicked(4); }
void MainWindow::on_fcheck5_clicked() { filters(*this).processorBoxClicked(5); }
void MainWindow::on_fcheck6_clicked() { filters(*this).processorBoxClicked(6); }
void MainWindow::on_fcheck7_clicked() { filters(*this).processorBoxClicked(7); }
void MainWindow::on_fcheck8_clicked() { filters(*this).processorBoxClicked(8); }
void MainWindow::on_fcheck9_clicked() { filters(*this).processorBoxClicked(9); }
void MainWindow::on_fcheck10_clicked() { filters(*this).processorBoxClicked(10); }
void MainWindow::on_fcheck11_clicked() { filters(*this).processorBoxClicked(11); }
void MainWindow::on_fcheck12_clicked() { filters(*this).processorBoxClicked(12); }
void MainWindow::on_fcheck13_clicked() { filters(*this).processorBoxClicked(13); }
void MainWindow::on_fcheck14_clicked() { filters(*this).processorBoxClicked(14); }
void MainWindow::on_fcheck15_clicked() { filters(*this).processorBoxClicked(15); }
void MainWindow::on_fcheck16_clicked() { filters(*this).processorBoxClicked(16); }
void MainWindow::on_fcheck17_clicked() { filters(*this).processorBoxClicked(17); }
void MainWindow::on_fcheck18_clicked() { filters(*this).processorBoxClicked(18); }
void MainWindow::on_fcheck19_clicked() { filters(*this).processorBoxClicked(19); }

// ---- Telegram filter ----
void MainWindow::on_tele_filter_clicked() { filters(*this).openTelegram(); }
// Row and column go on unchanged, so the page itself tells a click in the tick column from a click
// elsewhere in the row.
void MainWindow::on_t_MVBfiltertelegram_cellClicked(int row, int column) { filters(*this).telegramCellClicked(row, column); }
// The "ALL" box of the telegram pop-up has a slot of its own, apart from the table.
void MainWindow::on_filtertelegram_all_clicked() { filters(*this).telegramAllClicked(); }
// Clear selection goes to telegramClear(), which belongs to the telegram pop-up.
void MainWindow::on_clearselec_clicked() { filters(*this).telegramClear(); }
// Despite their plain names, ok_btn and cancel_btn belong to the telegram pop-up and reach
// telegramOk() and telegramCancel().
void MainWindow::on_ok_btn_clicked() { filters(*this).telegramOk(); }
void MainWindow::on_cancel_btn_clicked() { filters(*this).telegramCancel(); }
// The four arrows are handled on the click, the same as the other buttons.
void MainWindow::on_tele_top_clicked() { filters(*this).telegramTop(); }
void MainWindow::on_tele_up_clicked() { filters(*this).telegramUp(); }
void MainWindow::on_tele_down_clicked() { filters(*this).telegramDown(); }
void MainWindow::on_tele_bottom_clicked() { filters(*this).telegramBottom(); }
// Holding an arrow moves once, on the click.
void MainWindow::on_tele_up_pressed() {}
// The release slots stay empty as well, because nothing is started on the press that would need
// stopping.
void MainWindow::on_tele_up_released() {}
void MainWindow::on_tele_down_pressed() {}
void MainWindow::on_tele_down_released() {}

// ---- Name search ----
void MainWindow::on_signalname_filter_5_clicked() { filters(*this).openSearch(); }
// Rewrite, Search and Cancel are the name-search keys; the on-screen keyboard's typing does not
// pass through these slots.
void MainWindow::on_rewrite_button_5_clicked() { filters(*this).searchRewrite(); }
// The search itself runs in the page, which gives the browser's proxy the name rule.
void MainWindow::on_Search_button_5_clicked() { filters(*this).search(); }
// Cancel closes the search through the page without searching.
void MainWindow::on_Cancel_button_5_clicked() { filters(*this).searchCancel(); }
