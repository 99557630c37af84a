#pragma once
// State of the shell's start-up, refresh tick, cab choice and home page.
//
// The globals below are shared with other screens of the GUI thread; the
// ShellState struct holds what only these parts of MainWindow keep between
// ticks (the screen boxes found once and the home page's remembered
// values). Each MainWindow has its own ShellState, so a
// new window starts drawing afresh.

#include <QPixmap>
#include <QString>
#include <QVector>

#include <array>
#include <climits>
#include <functional>
#include <map>

class QWidget;

// ---- Globals of the GUI thread ----
extern int MVB_FAULT_SCREEN_old;   // last VCU request acted on; 0 at start
extern int cab_in_file_temp;       // cab number of a valid cab file record
extern int cab_selected_maint;     // cab page choice: 0 none, 1, 2, 3 no cab
extern int cab_saved;              // 1 once the cab page has saved the cab file
extern int blurr_screen_required;  // the message box must leave the overlay up

// Tests only: the globals above back to their start values.
void resetShellStateGlobals();

// The home page's remembered values: what it last showed of each input that
// is redrawn only on a change. All start at 10 so that the first tick draws
// every item whose input is not 10 then.
struct HomeRemembered {
    // The speed while the gauge shows none (the speed is not known).
    static constexpr int kSpeedNotShown = INT_MIN;

    int MVB_Panto_old = 10;
    int MVB_VCB_old = 10;
    int MVB_LSDJ_old = 10;
    int MVB_BPPB_old = 10;
    int MVB_BPCS_old = 10;
    int MVB_LSP_old = 10;
    int MVB_LSVW_old = 10;
    int MVB_LSFI_old = 10;
    int MVB_BPFA_old = 10;
    int MVB_Speed_old = 10;
    int MVB_te_be_b1_old = 10;
    int MVB_te_be_b2_old = 10;
    int MVB_MR_old = 10;
    int MVB_Loco_Break_old = 10;
    int MVB_Auto_Break_old = 10;
    int MVB_Direction_old = 10;
    int MVB_Loco1_ISO_Status_old = 10;
    int MVB_Loco1_Cab_Active_old = 10;
    int MVB_Loco2_ISO_Status_old = 10;
    int MVB_Loco2_Cab_Active_old = 10;
    // Fault latches of the four line converters and six traction motors:
    // set on the first fault report and kept until the program ends.
    std::array<int, 4> line_convertor_status_old{};
    std::array<int, 6> traction_motor_status_old{};
    // Texts last shown by the LCDs (an LCD cannot be asked for its text).
    QString uprimShown, vbatShown, tebeWShown, tebeXShown, mrShown, bpShown;
};

// A grid cell not yet styled by the refresh (no status has this value).
constexpr int kGridUnstyled = INT_MIN;

struct ShellState {
    // Every screen, pop-up and overlay box, in the order they are hidden.
    QVector<QWidget *> screenBoxes;
    // Boxes and widgets that not every form provides (found by name once).
    QWidget *telegramScroll = nullptr;
    // Entries of the maintenance and VCU menus that the form has.
    QVector<QWidget *> maintenanceEntries;

    HomeRemembered home;
    // Status each summary grid cell was last styled for.
    std::array<int, 20> gridShown{};
};
