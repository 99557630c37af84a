#pragma once
// Globals of the main window shell that only the GUI thread uses: the style
// sheets every screen applies, the working texts of several screens and the
// shell's flags and counters with their start values.
//
// Values another thread also touches (the cab role, key events for the
// vehicle, the page number sent to the vehicle, the file paths, the DDS
// counters, ...) live in bus/shared_state.h and bus/shared_tables.h, included
// here so that shell code sees every global through this one header.

#include "bus/shared_state.h"
#include "bus/shared_tables.h"

#include <QString>

class QTimer;

// ---- Style sheets (applied with setStyleSheet; texts kept exactly) ----
extern const QString Key_menu_Style;
extern const QString Key_menu_border_Style;
extern const QString key_menu_select_Style;
extern const QString key_menu_border_select_Style;
extern const QString Key_submenu_select_border_Style;
extern const QString Key_submenu_select_Style;
extern const QString Key_submenu_border_Style;
extern const QString Key_submenu_border_Bright_Style;
extern const QString Key_submenu_Style;
extern const QString Key_menutab_select_Style;
extern const QString Key_menutab_select_border_Style;
extern const QString Key_menutab_Style;
extern const QString Key_menutab_border_Style;
extern const QString Password_Button_Style;
extern const QString Password_Button_Style_Border;
extern const QString Password_Text_Style;
extern const QString Password_Error_Style;
extern const QString Password_Line_Style;
extern const QString Password_Box_Style;
extern const QString Password_Header_Style;
extern const QString Keypad_Button_Style;
extern const QString Keypad_Button_Border_Style;
extern const QString Cab_button_normal;
extern const QString Cab_button_blue;

// ---- Worker-thread objects ----
// mvbThread, fileThread, loadThread and locodataupdatethread are declared with
// their classes (bus thread, recorder, loader, parameter logger).

// ---- Working texts (start empty) ----
extern QString datetimestring;
extern QString password_text;
extern QString Keypad_Text;
extern QString Subsystem_No;
extern QString edit;
extern QString time_sub;
extern QString subsys_sub;
extern QString code_sub;
extern QString faultmessage_sub;
extern QString subsys_locotype;
extern QString filename_diag;
extern QString status_diagdb;
extern QString locodetails_status;
extern QString Loco_Details;
extern QString loadsave_filename;
// The home page's copy of MVB_Loco1_NO_String, to notice a change.
extern QString MVB_Loco1_NO_String_old;

// ---- Flags and counters ----
extern QTimer *timer1;              // the 100 ms refresh timer, made by form_load
extern int screen_id;               // number of the page on show
extern int old_screen_id;           // page to go back to when the password pad closes
extern bool blurr_screen_present;   // a dimmed modal pop-up covers the page

// The waiting keys and the key cursor are the window's Navigation
// (shell/navigation.h).

extern int cab_selected_LPC;        // cab answer of the keypad controller
// The end of the cab this unit sits in, as the keypad answered it or the
// start-up question's button named it: A after "1A" or "2A"; B after "1B"
// or "2B", and for a saved cab or a cab page save (B at start). It names
// the cab-dependent labels (SLG or VIU, "(a)" or "(b)"); the role stays in
// DDU_Select, 3 or 4 for either end, as the bus cycle, the files and the
// other display read it.
enum class CabEnd { A, B };
extern CabEnd cab_end;
// A cab as the keypad answers it and the start-up question's buttons name
// it (1 "1A", 2 "2A", 3 "1B", 4 "2B"): its role (DDU_Select) and its end.
inline int roleOfCab(int cab) { return cab == 1 || cab == 3 ? 3 : 4; }
inline CabEnd endOfCab(int cab) { return cab == 1 || cab == 2 ? CabEnd::A : CabEnd::B; }
extern int fault_flag;              // a VCU fault pop-up is active
extern int info_flag;               // a VCU information pop-up is active
extern int screennumber_sub;        // screen number of the last matched message
extern int timer_increment;         // ticks counted towards the maintenance relock
extern bool DDU_Maintenance_Password_lock; // true (locked) at start
extern int loco_subsys;             // 1 at start
extern int key_pressure_max;        // 3 at start: touch debounce reload
extern int globle_faultlabel;       // 1 at start
extern bool MVB_enum_EMD;           // true: line mode handed to the controller

extern int confirm_flag;            // pending YES action of the message box
extern int masterslave_flag;        // touch calibration sequence
extern int PasswordPad_Stage;       // protected action of the open password pad
extern int Keypad_Stage;            // target of the on-screen keyboard
extern int DialogBox_Select;        // pop-up context of the condition page
extern int Table_updown_Fault;      // highlighted row of the fault list
extern int Total_Table_Row_Fault;   // rows in the fault list
extern bool updown_check;           // the program itself is moving a list

// Tests only: every global of this header back to its start value.
void resetShellGlobals();
