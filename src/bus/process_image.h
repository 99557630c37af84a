#pragma once
// The process image: everything the bus thread decodes from the vehicle's
// ports, ready for display, and that screens or other threads read.
//
// The bus thread is the only writer. It decodes into busImage() and ends
// every pass with publishImage(); the GUI thread calls refreshGuiImage() at
// the start of each 100 ms tick and reads guiImage(); other readers take
// snapshotImage(). Every reader thus sees one whole cycle. A GUI-side change
// to a bus-owned member goes through postImageEdit() (see docs/design.md).
//
// Start values: every text empty, every number 0 (a code is 0, not the
// no-data code 2, until the first live cycle has decoded it).

#include "bus/unshared_text.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>

// Texts shown when the source port of a value is stale.
inline const char kStaleText[] = "????";     // every display text by default
inline const char kStaleSpeedText[] = "???"; // MVB_Speed_String, both ICPs stale
inline const char kStaleIsoText[] = "??";    // isolation summary without data

// Two-state status code for "no MVB data".
constexpr int kNoMvbData = 2;
// Subsystem status entry written by the display when its data are missing.
constexpr int kSubsystemNoData = 10;

// The locomotive parameter record that the bus cycle fills and the parameter
// log writes once a second. It is kept as the 16-bit word positions the bus
// cycle addresses: 19 fields at positions 0 to 12, 14, 16, 18, 20, 21 and
// 22. The flag fields 14, 16 and 18 are 32-bit words of which only bits 0 to
// 15 are used; their low halves are kept at 14, 16 and 18 and the high halves
// (15, 17, 19) stay 0, as does position 23.
struct Loco_Parameter_Record {
    static constexpr int kWords = 24;
    static constexpr int kFields = 19;
    // Word positions of the 19 fields, in log order.
    static constexpr std::array<int, kFields> kFieldWords = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 21, 22};
    static constexpr int kFlagWord1 = 14;
    static constexpr int kFlagWord2 = 16;
    static constexpr int kFlagWord3 = 18;

    std::array<quint16, kWords> word{};

    // Field f (0 to 18, in log order).
    quint16 field(int f) const { return word[kFieldWords[f]]; }
    void setBit(int wordPos, int bit, bool on)
    {
        const quint16 mask = quint16(1u << bit);
        word[wordPos] = on ? quint16(word[wordPos] | mask) : quint16(word[wordPos] & ~mask);
    }
    bool bit(int wordPos, int bit) const { return (word[wordPos] >> bit) & 1u; }
};

struct ProcessImage {
    // ---- Vehicle status: display texts ----
    UnsharedText MVB_ICP1_Node_String;
    UnsharedText MVB_ICP2_Node_String;
    UnsharedText MVB_VIU1_SLG1_Node_String;
    UnsharedText MVB_VIU2_SLG2_Node_String;
    UnsharedText MVB_ALG1_Node_String;
    UnsharedText MVB_ALG2_Node_String;
    UnsharedText MVB_Master_Node_ICP_String;
    UnsharedText MVB_Speed_String;
    UnsharedText MVB_Float_Speed_String;
    UnsharedText MVB_te_be_b1_String;
    UnsharedText MVB_te_be_b2_String;
    UnsharedText MVB_te_be_Demand_String;
    UnsharedText MVB_UPRIM_String;
    UnsharedText MVB_UBattery_String;
    UnsharedText MVB_Motor1_Temp_String;
    UnsharedText MVB_Motor2_Temp_String;
    UnsharedText MVB_Motor3_Temp_String;
    UnsharedText MVB_Motor4_Temp_String;
    UnsharedText MVB_Motor5_Temp_String;
    UnsharedText MVB_Motor6_Temp_String;
    UnsharedText MVB_Soft_Ver_ICP1_String;
    UnsharedText MVB_Soft_Ver_ICP2_String;
    UnsharedText MVB_Soft_Ver_SLG1_VIU1_String;
    UnsharedText MVB_Soft_Ver_SLG2_VIU2_String;
    UnsharedText MVB_Soft_Ver_BUR1_ACI1_String;
    UnsharedText MVB_Soft_Ver_BUR2_ACI2_String;
    UnsharedText MVB_Soft_Ver_BUR3_ACI3_String;
    UnsharedText MVB_Soft_Ver_Gateway_String;
    UnsharedText MVB_Loco1_ISO_Status_String;
    UnsharedText MVB_Loco2_ISO_Status_String;
    UnsharedText MVB_Loco1_NO_String;
    UnsharedText MVB_Loco2_NO_String;
    UnsharedText MVB_Loco3_NO_String;
    UnsharedText MVB_Loco4_NO_String; // only the demonstration sets fill it
    UnsharedText MVB_Fault_Loco_No_String;
    UnsharedText MVB_Inching_Set_Speed_String;
    UnsharedText MVB_BP_Demand_String;
    UnsharedText MVB_VACT_String; // the speed for message 99's summary; "????" while stale

    // ---- Vehicle status: numbers ----
    int MVB_Speed = 0;
    int MVB_te_be_b1 = 0;
    int MVB_te_be_b2 = 0;
    double MVB_UPRIM = 0.0;
    double MVB_UBattery = 0.0;
    double MVB_BP_Demand = 0.0;

    // ---- Vehicle status: status codes ----
    int MVB_Panto = 0;
    int MVB_VCB = 0;
    int MVB_LSDJ = 0;
    int MVB_MR = 0;
    int MVB_Loco_Break = 0;
    int MVB_Auto_Break = 0;
    int MVB_Loco_Simulation_Status = 0;
    int MVB_Inching_mod_Active = 0;
    int MVB_Loco1_Cab_Active = 0;
    int MVB_Loco2_Cab_Active = 0; // only the demonstration mode sets it
    int MVB_BPPB = 0;
    int MVB_BPCS = 0;
    int MVB_LSP = 0;
    int MVB_BPFA = 0;
    int MVB_LSFI = 0;
    int MVB_LSVW = 0;
    int MVB_Direction = 0;
    int MVB_Loco1_ISO_Status = 0;
    int MVB_Loco2_ISO_Status = 0;
    int MVB_LOCO2_Show = 0;
    int line_convertor1_status = 0;
    int line_convertor2_status = 0;
    int line_convertor3_status = 0;
    int line_convertor4_status = 0;
    // 1 while the port of a bogie's line converters and traction motors is
    // stale (bogie 1: port 105, converters 1-2 and motors 1-3; bogie 2: port
    // 205, converters 3-4 and motors 4-6), so their pictures show no data.
    int bogie1_motor_port_stale = 0;
    int bogie2_motor_port_stale = 0;

    // ---- Vehicle status: arrays ----
    std::array<int, 20> MVB_LOCO1_SUB_System{};
    std::array<int, 20> MVB_LOCO2_SUB_System{};
    // Three entries per converter c = 0..5: 3c locked, 3c+1 disabled, 3c+2 unused.
    std::array<int, 18> MVB_Motor_Converter_Status{};
    // Entries 0..5: traction motors 1..6; 6..15 unused.
    std::array<int, 16> traction_motor_status{};

    // ---- Screen commands of the VCU in use ----
    int MVB_SET_SCREEN = 0;
    int MVB_CLEAR_SCREEN = 0;
    int MVB_FAULT_SCREEN = 0;
    int MVB_INFO1 = 0;
    int MVB_INFO2 = 0;
    int MVB_INFO3 = 0;
    int MVB_INFO4 = 0;
    int MVB_INFO5 = 0;
    int MVB_INFO6 = 0;
    int MVB_INFO_CLEAR = 0;

    // ---- Life signs and display versions ----
    int VCU1_lifesign = 0; // supervision state of port 1000
    int VCU2_lifesign = 0; // supervision state of port 1500
    UnsharedText MVB_Soft_Ver_DDU1_Manjor_String;
    UnsharedText MVB_Soft_Ver_DDU1_Minor_String;
    UnsharedText MVB_Soft_Ver_DDU1_String;
    UnsharedText MVB_Soft_Ver_DDU2_Manjor_String;
    UnsharedText MVB_Soft_Ver_DDU2_Minor_String;
    UnsharedText MVB_Soft_Ver_DDU2_String;
    quint32 MVB_DDS_Date_Time = 0; // time received on port 3010 (role DDU2)

    // ---- RIOM pages, array sets 1 to 4 ----
    std::array<int, 64> RIOM_INFO_34_LED_Status1{};
    std::array<int, 64> RIOM_INFO_34_LED_Status2{};
    std::array<int, 64> RIOM_INFO_34_LED_Status3{};
    std::array<int, 64> RIOM_INFO_34_LED_Status4{};
    std::array<int, 20> RIOM_INFO_Other_LED_Status1{};
    std::array<int, 20> RIOM_INFO_Other_LED_Status2{};
    std::array<int, 20> RIOM_INFO_Other_LED_Status3{};
    std::array<int, 20> RIOM_INFO_Other_LED_Status4{};
    std::array<UnsharedText, 8> RIOM_INFO_34_Volt_Curnt_Status_String1;
    std::array<UnsharedText, 8> RIOM_INFO_34_Volt_Curnt_Status_String2;
    std::array<UnsharedText, 8> RIOM_INFO_34_Volt_Curnt_Status_String3;
    std::array<UnsharedText, 8> RIOM_INFO_34_Volt_Curnt_Status_String4;
    std::array<UnsharedText, 32> RIOM_Version_String1;
    std::array<UnsharedText, 32> RIOM_Version_String2;
    std::array<UnsharedText, 32> RIOM_Version_String3;
    std::array<UnsharedText, 32> RIOM_Version_String4;
    // Bus passes that read each telegram of the set: [0] source A, [1]
    // source B, [2] the module's own, [3] its version telegram. The pages
    // move a life-sign blink only when the count has moved, so a module that
    // no pass reads (bus idle) never looks alive.
    std::array<quint32, 4> RIOM_Telegram_Passes1{};
    std::array<quint32, 4> RIOM_Telegram_Passes2{};
    std::array<quint32, 4> RIOM_Telegram_Passes3{};
    std::array<quint32, 4> RIOM_Telegram_Passes4{};

    // ---- Energy counters as received, and their texts ----
    int MVB_Energy_Consumbed_KWH = 0;
    int MVB_Energy_Consumbed_MWH = 0;
    int MVB_Energy_Consumbed_GWH = 0;
    int MVB_Energy_Regenerated_KWH = 0;
    int MVB_Energy_Regenerated_MWH = 0;
    int MVB_Energy_Regenerated_GWH = 0;
    int Loco_Energy_Consumbed = 0;
    int Loco_Energy_Regenerated = 0;
    UnsharedText MVB_Energy_Consumbed_String;
    UnsharedText MVB_Energy_Regenerated_String;

    // ---- Wheel diameters as received (mm), and their texts ----
    int Loco_Motor11 = 0;
    int Loco_Motor12 = 0;
    int Loco_Motor13 = 0;
    int Loco_Motor21 = 0;
    int Loco_Motor22 = 0;
    int Loco_Motor23 = 0;
    UnsharedText MVB_Wheel1_Dia_Bog1_String;
    UnsharedText MVB_Wheel2_Dia_Bog1_String;
    UnsharedText MVB_Wheel3_Dia_Bog1_String;
    UnsharedText MVB_Wheel1_Dia_Bog2_String;
    UnsharedText MVB_Wheel2_Dia_Bog2_String;
    UnsharedText MVB_Wheel3_Dia_Bog2_String;

    // ---- Texts of the diagnostic event being queued ----
    UnsharedText DDS_Date_Time_String;
    UnsharedText DDS_Processor_Name_String;
    UnsharedText DDS_Human_Time_String;
    UnsharedText DDS_Background_Data_String;
    UnsharedText DDS_Distb_count_String;
    UnsharedText DDS_Date_Ticks_String;

    // ---- Maintenance views ----
    std::array<UnsharedText, 30> Micview_Data; // value text of each variable-view row
    int Micview_Set = 0; // the Micview_Details set (MicviewTable::set) the texts belong to
    std::array<quint16, 16> port_buffer{}; // selected port's words, bytes exchanged

    // ---- Locomotive parameter record ----
    Loco_Parameter_Record Loco_parameter;
};

// Bus thread only: the copy it decodes into.
ProcessImage &busImage();
// Bus thread: applies the edits posted since the last call, then makes
// busImage() the newest complete image.
void publishImage();

// GUI thread: copies the newest published image into guiImage(); returns true
// when it was newer than the one already there.
bool refreshGuiImage();
// GUI thread only: the image of the current tick.
ProcessImage &guiImage();

// Any thread: a copy of the newest published image.
ProcessImage snapshotImage();
// Number of images published since start (0 before the first).
quint64 publishedImageCount();

// GUI thread: changes a bus-owned member (the demonstration switch clearing
// MVB_LOCO2_Show, screen commands in demonstration mode). The edit is applied
// to guiImage() at once, so the caller need not repeat it there, and to the
// bus thread's copy before its next publish; until an image that includes it
// arrives, refreshGuiImage() applies it again to what it takes. Edits should
// set values (applying one twice must do no harm).
void postImageEdit(std::function<void(ProcessImage &)> edit);

// Tests only, while no thread uses the image: everything back to start values.
void resetProcessImage();
