#pragma once
// Flags, counters and values that cross threads outside the process image:
// the GUI thread writes most of them and the bus thread, the recorder or the
// parameter logger reads them (and clears the events it has used). Each is a
// std::atomic<int>; a value that its reader clears after use (a key event, a
// reset request) is taken with exchange(0) so that an event set between the
// read and the clear is never lost.

#include <QString>

#include <atomic>

// ---- Run control of the bus thread ----
// The MVB switch: 1 at start and never changed.
extern std::atomic<int> MVB_SW_Enable;
// Controller activation result: -1 until stored, 0 in full operation.
extern std::atomic<int> MVB_HW_Enable;
// Demonstration mode: 1 on, 0 off.
extern std::atomic<int> MVB_DDU_Simulation;
// Cab role: 0 none, 3 cab 1 (DDU1), 4 cab 2 (DDU2); see isRoleDDU1/2.
extern std::atomic<int> DDU_Select;
// The bus thread's pass counter, 0 to 255, shown by the GUI.
extern std::atomic<int> DDU_MVB_Thread_Life;

inline bool isRoleDDU1(int select) { return select == 3 || select == 1; }
inline bool isRoleDDU2(int select) { return select == 4 || select == 2; }

// ---- Key events and page number sent to the vehicle ----
extern std::atomic<int> DDU_Key_Home;
extern std::atomic<int> DDU_Key_Enter;
extern std::atomic<int> DDU_Key_UP;
extern std::atomic<int> DDU_Key_Down;
extern std::atomic<int> DDU_Key_Clear;
// Number of the page on show by the screen contract; written by the GUI tick.
extern std::atomic<int> DDU_Current_Screen_NO;

// ---- Motor converter command ----
// The command byte and its pending flag in one word, so that the GUI hands
// both over in one store and a bus cycle never sees one without the other:
// bits 0-7 the byte, bit 8 the pending flag (a command with it is held for
// 11 cycles, one without it is sent once), bits 9 and up a count of the
// commands given, so that a new command, even an equal one, starts its hold
// afresh. The bus thread clears the word after the hold, unless a newer
// command has been given meanwhile.
extern std::atomic<int> DDU_Motor_Cut_OFF;
constexpr int kMotorCutOffPending = 0x100;
constexpr int kMotorCutOffCountUnit = 0x200;
// Gives a new command byte with the pending flag (GUI thread).
void postMotorCutOff(int byte);

// ---- Wheel order ----
// 1: bogie 2 wheels and motors are sent and numbered in reverse order.
extern std::atomic<int> reverse_wheel;

// ---- This display's software version ----
extern const int ddu_major_version;
extern const int ddu_minor_version;
// "major.minor", as the software version page shows it.
QString ownVersionText();

// ---- Kept condition values (GUI, bus thread and recorder) ----
extern std::atomic<int> File_Loco_No;
extern std::atomic<int> File_Motor11;
extern std::atomic<int> File_Motor12;
extern std::atomic<int> File_Motor13;
extern std::atomic<int> File_Motor21;
extern std::atomic<int> File_Motor22;
extern std::atomic<int> File_Motor23;
// Set when the condition save edited a diameter; never cleared in a run.
extern std::atomic<int> Wheel_bool;

// ---- Kept energy counters: kWh (0-999), MWh (0-999), GWh parts, totals ----
extern std::atomic<int> File_Energy_Consumbed_KWH;
extern std::atomic<int> File_Energy_Consumbed_MWH;
extern std::atomic<int> File_Energy_Consumbed_GWH;
extern std::atomic<int> File_Energy_Regenerated_KWH;
extern std::atomic<int> File_Energy_Regenerated_MWH;
extern std::atomic<int> File_Energy_Regenerated_GWH;
extern std::atomic<int> File_Energy_Consumbed;
extern std::atomic<int> File_Energy_Regenerated;
// Reset requests from the condition save; only the bus thread clears them.
extern std::atomic<int> Energy_Consumbed_reset;
extern std::atomic<int> Energy_Regenerated_reset;

// ---- Extra work of the bus thread for the open page ----
// RIOM page: 0 none, 1-4 an I/O page, 5-8 a version page.
extern std::atomic<int> riom_io_select;
// Variable view: refresh while Micview_Start is 1, rows 0..Micview_Data_Count-1.
extern std::atomic<int> Micview_Start;
extern std::atomic<int> Micview_Data_Count;
// Telegram detail: copy the port of row Table_updown_Telegram while 1.
extern std::atomic<int> port_buffer_view;
extern std::atomic<int> Table_updown_Telegram;

// ---- Recorder ----
// Refresh ticks that arm the two power-off stamp writes.
extern std::atomic<int> datetime_counter;
extern std::atomic<int> datetime_duplicate_counter;
// The recorder's pass counter, 0 to 255, shown by the GUI.
extern std::atomic<int> DDU_File_Thread_Life;
// The DDS file being filled, 1 or 2.
extern std::atomic<int> DDS_File_No;

// ---- File paths, built under the current root on every call ----
// The DDS file being filled (DDS_fault1 or DDS_fault2, after DDS_File_No).
QString DDS_Fault_DIR();
QString DDS_FileNo_DIR();
QString ENG_File_DIR();
QString ENG_FileDu_DIR();
// Folder of the parameter-log day files (trailing slash).
QString Loco_Details_Dir();

// Tests only, while no other thread runs: every value back to its start value.
void resetSharedState();
