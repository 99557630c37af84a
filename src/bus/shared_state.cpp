/*
 * Holds the run-wide atomics declared in the header and their start values, plus a few helpers
 * that read them. postMotorCutOff packs a command byte, a pending flag and a running count into
 * one word. ownVersionText formats the version constants. The path functions rebuild a path from
 * the current root on every call, so a change of root takes effect at the next call.
 * resetSharedState restores the start values given here, so a start value changed here must also
 * change there.
 */
#include "bus/shared_state.h"

#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/unit_files.h"

// Only MVB_SW_Enable (1), MVB_HW_Enable (-1) and DDS_File_No (1) start at something other than 0;
// resetSharedState relies on exactly these three.
std::atomic<int> MVB_SW_Enable{1};
std::atomic<int> MVB_HW_Enable{-1};
std::atomic<int> MVB_DDU_Simulation{0};
std::atomic<int> DDU_Select{0};
std::atomic<int> DDU_MVB_Thread_Life{0};

std::atomic<int> DDU_Key_Home{0};
std::atomic<int> DDU_Key_Enter{0};
std::atomic<int> DDU_Key_UP{0};
std::atomic<int> DDU_Key_Down{0};
std::atomic<int> DDU_Key_Clear{0};
std::atomic<int> DDU_Current_Screen_NO{0};

std::atomic<int> DDU_Motor_Cut_OFF{0};

void postMotorCutOff(int byte)
{
    // The bus thread may clear the word at any time, so the new word is built from whatever value
    // was last loaded, not from a cached copy.
    int old = DDU_Motor_Cut_OFF.load();
    int next;
    // On failure, compare_exchange_weak reloads old, including after a spurious failure, so the
    // count is rebuilt from the newest word. If the bus thread has just cleared the word to 0, the
    // next count is 1.
    do {
        // Dividing by kMotorCutOffCountUnit drops the byte and pending bits. Old word 0x305 (count
        // 1, pending, byte 5) gives count 2. The % 0x10000 wraps count 65535 back to 0, so the
        // word stays positive.
        const int count = (old / kMotorCutOffCountUnit + 1) % 0x10000;
        // The mask keeps a wider argument out of the flag and count bits: count 2 with byte 0x1A
        // gives 0x400 | 0x100 | 0x1A = 0x51A.
        next = count * kMotorCutOffCountUnit | kMotorCutOffPending | (byte & 0xFF);
    } while (!DDU_Motor_Cut_OFF.compare_exchange_weak(old, next));
}

std::atomic<int> reverse_wheel{0};

const int ddu_major_version = edition::kMajorVersion;

// Major 3 and minor 7 give "3.7".
QString ownVersionText()
{
    return QString::number(ddu_major_version) + QLatin1Char('.') + QString::number(ddu_minor_version);
}
const int ddu_minor_version = edition::kMinorVersion;

std::atomic<int> File_Loco_No{0};
std::atomic<int> File_Motor11{0};
std::atomic<int> File_Motor12{0};
std::atomic<int> File_Motor13{0};
std::atomic<int> File_Motor21{0};
std::atomic<int> File_Motor22{0};
std::atomic<int> File_Motor23{0};
std::atomic<int> Wheel_bool{0};

std::atomic<int> File_Energy_Consumbed_KWH{0};
std::atomic<int> File_Energy_Consumbed_MWH{0};
std::atomic<int> File_Energy_Consumbed_GWH{0};
std::atomic<int> File_Energy_Regenerated_KWH{0};
std::atomic<int> File_Energy_Regenerated_MWH{0};
std::atomic<int> File_Energy_Regenerated_GWH{0};
std::atomic<int> File_Energy_Consumbed{0};
std::atomic<int> File_Energy_Regenerated{0};
std::atomic<int> Energy_Consumbed_reset{0};
std::atomic<int> Energy_Regenerated_reset{0};

std::atomic<int> riom_io_select{0};
std::atomic<int> Micview_Start{0};
std::atomic<int> Micview_Data_Count{0};
std::atomic<int> port_buffer_view{0};
std::atomic<int> Table_updown_Telegram{0};

std::atomic<int> datetime_counter{0};
std::atomic<int> datetime_duplicate_counter{0};
std::atomic<int> DDU_File_Thread_Life{0};
std::atomic<int> DDS_File_No{1};

QString DDS_Fault_DIR()
{
    // Any value other than 2, including 0, maps to file 1, so a stray value never names a third
    // file.
    return platform::unitfiles::ddsFile(DDS_File_No.load() == 2 ? 2 : 1);
}

// Like the functions below it, this builds the path on each call, so a caller should not keep the
// result across a change of root.
QString DDS_FileNo_DIR() { return platform::unitfiles::faultFile(platform::unitfiles::kDdsFileNumber); }
QString ENG_File_DIR() { return platform::unitfiles::faultFile(platform::unitfiles::kEnergy); }
QString ENG_FileDu_DIR() { return platform::unitfiles::faultFile(platform::unitfiles::kEnergyCopy); }
QString Loco_Details_Dir() { return platform::faultDir(); }

void resetSharedState()
{
    // The three atomics with non-zero start values are set one by one; every atomic that starts at
    // 0 is in the list. A new zero-start atomic must be added to the list, or one test would see
    // the value left by another.
    MVB_SW_Enable = 1;
    MVB_HW_Enable = -1;
    MVB_DDU_Simulation = 0;
    DDU_Select = 0;
    DDU_MVB_Thread_Life = 0;
    for (std::atomic<int> *v : {&DDU_Key_Home, &DDU_Key_Enter, &DDU_Key_UP, &DDU_Key_Down,
                                &DDU_Key_Clear, &DDU_Current_Screen_NO, &DDU_Motor_Cut_OFF,
                                &reverse_wheel, &File_Loco_No,
                                &File_Motor11, &File_Motor12, &File_Motor13, &File_Motor21,
                                &File_Motor22, &File_Motor23, &Wheel_bool,
                                &File_Energy_Consumbed_KWH, &File_Energy_Consumbed_MWH,
                                &File_Energy_Consumbed_GWH, &File_Energy_Regenerated_KWH,
                                &File_Energy_Regenerated_MWH, &File_Energy_Regenerated_GWH,
                                &File_Energy_Consumbed, &File_Energy_Regenerated,
                                &Energy_Consumbed_reset, &Energy_Regenerated_reset,
                                &riom_io_select, &Micview_Start, &Micview_Data_Count,
                                &port_buffer_view, &Table_updown_Telegram, &datetime_counter,
                                &datetime_duplicate_counter, &DDU_File_Thread_Life})
        v->store(0);
    DDS_File_No = 1;
}
