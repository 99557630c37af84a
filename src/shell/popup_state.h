#pragma once
// State of the three pop-ups every screen shares: the message box
// (message_box.cpp), the password pad (password_pad.cpp) and the on-screen
// keyboard (onscreen_keyboard.cpp). GUI thread only.
//
// The flags the pop-ups share with other parts of the shell (screen_id,
// old_screen_id, blurr_screen_present, confirm_flag, masterslave_flag,
// PasswordPad_Stage, Keypad_Stage, password_text, Keypad_Text,
// DDU_Maintenance_Password_lock, key_pressure_max) are in globals.h;
// blurr_screen_required and cab_saved in shell_state.h.

// ---- Message box ----
// 0 the box shows OK only, 1 it shows YES and NO. The key navigation reads it.
extern int error_show_yesno_enable;
// 1 after a kind-4 box: its OK restarts the board.
extern int softwareupdated;

// ---- Password pad ----
// True while the entry line shows "INVALID PASSWORD" instead of the masked
// digits; the next digit clears it.
extern bool password_style_changed;
// 1 between a right code at the event-record deletion stage and the
// deletion of the parameter logs that follows it.
extern int deleteeventrecord;

// ---- On-screen keyboard ----
// 1 while the keyboard is open; the key navigation then routes the bezel
// keys to it.
extern int keyboard_isopen;
// Where the keyboard sits: true at the top, false at the bottom.
extern bool keypad_position;

// The stage numbers of the password pad.
namespace pad_stage {
constexpr int ConditionData = 1;
constexpr int Maintenance = 2;
constexpr int DduConfigure = 3;
constexpr int DduSettings = 4;
constexpr int ResetLockedMotor = 5;
constexpr int DeleteDiagnosticRecords = 6;
constexpr int FileTransfer = 7;
constexpr int ClearDds = 8;
constexpr int Calibrate = 11;
constexpr int DeleteEventRecord = 12;
} // namespace pad_stage

// The questions of the message box whose YES runs what the asking page
// handed over (MainWindow::ask); confirm_flag holds the one awaiting its
// answer, 0 when none does.
namespace confirm_question {
constexpr int ReplaceVariableSet = 1;
constexpr int DeleteDiagnosticRecords = 2;
} // namespace confirm_question

// The keyboard's destinations.
namespace keypad_stage {
constexpr int SignalSearch = 7;
constexpr int EnergyConsumed = 8;
constexpr int EnergyRegenerated = 9;
} // namespace keypad_stage

// The prompt every opener of the pad passes to password().
extern const char kPasswordPrompt[];
// The message box's text when a save could not be written.
extern const char kNotSavedText[];

// Tests only: the globals above back to their start values.
void resetPopupGlobals();
