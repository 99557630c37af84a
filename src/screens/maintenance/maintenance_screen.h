#pragma once
// The maintenance area: its frame (menu column and footer) and its pages.
// Each page is an object of its own owned here; the DDU display page is the
// one built so far.

#include "screens/maintenance/ddu_display_page.h"
#include "screens/screen.h"

#include <vector>

class QAbstractButton;

class MaintenanceScreen : public Screen {
public:
    explicit MaintenanceScreen(const ScreenContext &context);

    // Opens the maintenance area on the DDU display page (maintenance).
    void openArea();

    DduDisplayPage &dduDisplay() { return dduDisplay_; }

private:
    DduDisplayPage dduDisplay_;
};

// The maintenance menu in key cursor order (its event record entry is not
// on the cursor path); the pages' second key level starts from it.
std::vector<QAbstractButton *> maintenanceMenuEntries(const Ui_MainWindow &ui);
