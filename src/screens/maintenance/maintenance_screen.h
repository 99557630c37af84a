#pragma once
// The maintenance area: its frame (menu column and footer) and its pages.
// Each page is an object of its own owned here: the DDU display page, the
// DDU logging page with the configure and settings pages over it, and
// the two MVB pages (port freshness, telegram monitor). The port list those
// two show is read once, when the family is constructed: before the bus
// thread starts and before the MVB controller is brought up.

#include "screens/maintenance/ddu_display_page.h"
#include "screens/maintenance/mvb_filter_page.h"
#include "screens/maintenance/ddu_logging_page.h"
#include "screens/maintenance/ddu_service_pages.h"
#include "screens/maintenance/event_record_page.h"
#include "screens/maintenance/mvb_freshness_page.h"
#include "screens/maintenance/mvb_telegram_page.h"
#include "screens/maintenance/pendrive_transfers.h"
#include "screens/maintenance/mvb_variable_browser.h"
#include "screens/maintenance/mvb_variable_display.h"
#include "screens/maintenance/mvb_variable_sets.h"
#include "screens/screen.h"
#include "shell/key_navigation.h"

#include <functional>
#include <vector>

class QAbstractButton;
class QWidget;

class MaintenanceScreen : public Screen {
public:
    explicit MaintenanceScreen(const ScreenContext &context);

    // Opens the maintenance area on the DDU display page (maintenance).
    void openArea();

    DduDisplayPage &dduDisplay() { return dduDisplay_; }
    DduLoggingPage &dduLogging() { return dduLogging_; }
    DduServicePages &dduServices() { return dduServices_; }
    MvbFreshnessPage &freshness() { return freshness_; }
    MvbTelegramPage &telegram() { return telegram_; }
    MvbFilterPage &filters() { return filters_; }
    EventRecordPage &eventRecord() { return eventRecord_; }
    PendriveTransfers &transfers() { return transfers_; }
    MvbVariableBrowser &variableBrowser() { return variableBrowser_; }
    MvbVariableSets &variableSets() { return variableSets_; }
    MvbVariableDisplay &variableDisplay() { return variableDisplay_; }

private:
    DduDisplayPage dduDisplay_;
    DduLoggingPage dduLogging_;
    DduServicePages dduServices_;
    MvbFreshnessPage freshness_;
    MvbTelegramPage telegram_;
    MvbFilterPage filters_;
    EventRecordPage eventRecord_;
    PendriveTransfers transfers_;
    // The display first: its tick row and key screen come before the
    // browser's, which stays visible under it.
    MvbVariableDisplay variableDisplay_;
    MvbVariableBrowser variableBrowser_;
    MvbVariableSets variableSets_;
};

// The maintenance menu in key cursor order (its event record entry is not
// on the cursor path); the pages' second key level starts from it.
std::vector<QAbstractButton *> maintenanceMenuEntries(const Ui_MainWindow &ui);

// Registers the key ring of a maintenance page shown while `box` is
// visible: level 1 `own` (the page's controls), level 2 the maintenance
// menu from the page's `entry`, level 3 the menu row. `resetLooks` gives
// the page's controls their resting look before the highlight is painted.
void registerMaintenancePageKeys(const ScreenContext &context, int row, const QString &name, QWidget *box,
                                 std::vector<KeySpot> own, QAbstractButton *entry, std::function<void()> resetLooks);
// The three levels of such a ring, for a page whose own controls change
// while it is on show and which therefore builds its ring on each pass.
KeyLevelPage maintenancePageLevels(const ScreenContext &context, std::vector<KeySpot> own, QAbstractButton *entry,
                                   std::function<void()> resetLooks);

// The common opening of a maintenance page from its menu `entry`: the page
// number, the menu with `entry` and `system` selected, every other page
// hidden, then `fill` shows and fills the page, and the key navigation
// frames its first control.
void openMaintenancePage(const ScreenContext &context, int screenNo, QAbstractButton *entry,
                         const std::function<void()> &fill);
