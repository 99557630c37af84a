#pragma once
// The driver advice page `Gfaultdriveradvice`, opened from the fault pop-up:
// the message again with its time, and up to four pages of advice that the
// fault lookup filled. Up and Down step through the pages without wrapping
// (1 to 4); every opening starts on page 1; Back returns to the fault
// pop-up as it was.

#include "shell/shell_services.h"
#include "screens/diagnosis/vcu_message_catalogue.h"

class Ui_MainWindow;

class DriverAdvicePage {
public:
    static constexpr int kFirstPage = 1;
    static constexpr int kLastPage = 4;

    explicit DriverAdvicePage(Ui_MainWindow &ui, ShellServices &shell);

    // on_driveradvice_clicked: `messageClass` is the class of the message on
    // the fault pop-up (VcuMessagePopups::faultClass()).
    void open(vcumessages::MessageClass messageClass);
    void previousPage(); // on_up_button_clicked
    void nextPage();     // on_down_button_clicked
    void back();         // on_DriveradviceBack_clicked

    int page() const; // globle_faultlabel

private:
    void showPage(int page);

    Ui_MainWindow &ui_;
    ShellServices &shell_;
};
