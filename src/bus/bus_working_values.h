#pragma once
// The bus thread's own working values: one copy of each decoded quantity per
// source port, merged by the decoders into the process image, plus the state
// the cycle keeps from one pass to the next. No screen reads them and no other
// thread touches them, so they are plain values used by the bus thread only.
//
// Suffixes name the source: for the ICP values 1 = port 1020, 2 = port 1520;
// for the VCU information values 1 = port 3501, 2 = port 3601. All start at 0.

#include <QtGlobal>

#include <array>

// One fault block of a diagnostic message: bytes 0, 1, 2 and 3 in order.
struct DDS_Fault_Entry {
    int byte0 = 0; // fault number
    int byte1 = 0; // bit 7: 1 the fault came, 0 it went
    int byte2 = 0; // disturbance count, low byte
    int byte3 = 0; // disturbance count, high byte
};

struct BusWorkingValues {
    // ---- Per ICP port ----
    int MVB_speed1 = 0, MVB_speed2 = 0;
    double MVB_Float_Speed1 = 0, MVB_Float_Speed2 = 0;
    double MVB_te_be_Demand1 = 0, MVB_te_be_Demand2 = 0;
    double MVB_te_be_Actual1 = 0, MVB_te_be_Actual2 = 0;
    double MVB_UBattery1 = 0, MVB_UBattery2 = 0;
    double MVB_UPRIM1 = 0, MVB_UPRIM2 = 0;
    int MVB_Master_Node_ICP1 = 0, MVB_Master_Node_ICP2 = 0;

    // ---- Per VCU information port ----
    int MVB_SET_SCREEN1 = 0, MVB_CLEAR_SCREEN1 = 0, MVB_FAULT_SCREEN1 = 0;
    int MVB_INFO11 = 0, MVB_INFO12 = 0, MVB_INFO13 = 0, MVB_INFO14 = 0, MVB_INFO15 = 0, MVB_INFO16 = 0;
    int MVB_INFO_CLEAR1 = 0, MVB_Inching_mod_Active1 = 0;
    double MVB_Inching_Set_Speed1 = 0;
    int MVB_Fault_Loco1_No = 0, MVB_Loco11_NO = 0, MVB_Loco21_NO = 0, MVB_Loco31_NO = 0;
    int MVB_SET_SCREEN2 = 0, MVB_CLEAR_SCREEN2 = 0, MVB_FAULT_SCREEN2 = 0;
    int MVB_INFO21 = 0, MVB_INFO22 = 0, MVB_INFO23 = 0, MVB_INFO24 = 0, MVB_INFO25 = 0, MVB_INFO26 = 0;
    int MVB_INFO_CLEAR2 = 0, MVB_Inching_mod_Active2 = 0;
    double MVB_Inching_Set_Speed2 = 0;
    int MVB_Fault_Loco2_No = 0, MVB_Loco12_NO = 0, MVB_Loco22_NO = 0, MVB_Loco32_NO = 0;

    // ---- Master request ----
    int MVB_FLG2_Master_Request = 0, MVB_Master_Request = 0;

    // ---- Subsystem words per locomotive and source ----
    std::array<int, 20> MVB_LOCO11_SUB_System{}; // loco 1, ports 1310 and 1312
    std::array<int, 20> MVB_LOCO12_SUB_System{}; // loco 1, ports 1810 and 1812
    std::array<int, 20> MVB_LOCO21_SUB_System{}; // loco 2, ports 1311 and 1312
    std::array<int, 20> MVB_LOCO22_SUB_System{}; // loco 2, ports 1811 and 1812

    // ---- Two-source status bits ----
    int MVB_Panto1 = 0, MVB_Panto2 = 0;
    int MVB_VCB1 = 0, MVB_VCB2 = 0;
    int MVB_Loco_Simulation_Status1 = 0, MVB_Loco_Simulation_Status2 = 0;
    int MVB_Loco_Break1 = 0, MVB_Loco_Break2 = 0;

    // ---- Cab and interlock bits ----
    int MVB_Loco1_Cab_Active11 = 0, MVB_Loco1_Cab_Active21 = 0;
    int tractioninterlock_temp3 = 0, tractioninterlock_temp4 = 0, tractioninterlock_2 = 0; // port 1510
    int MVB_Loco1_Cab_Active12 = 0, MVB_Loco1_Cab_Active22 = 0;
    int tractioninterlock_temp1 = 0, tractioninterlock_temp2 = 0, tractioninterlock_1 = 0; // port 1010

    // ---- Per-cab lamp bits (first digit cab, second source) ----
    int MVB_BPPB11 = 0, MVB_BPCS11 = 0, MVB_LSP11 = 0;
    int MVB_BPPB12 = 0, MVB_BPCS12 = 0, MVB_LSP12 = 0;
    int MVB_BPPB21 = 0, MVB_BPCS21 = 0, MVB_LSP21 = 0;
    int MVB_BPPB22 = 0, MVB_BPCS22 = 0, MVB_LSP22 = 0;
    int MVB_BPFA11 = 0, MVB_LSFI11 = 0, MVB_BPFA12 = 0, MVB_LSFI12 = 0;
    int MVB_BPFA21 = 0, MVB_LSFI21 = 0, MVB_BPFA22 = 0, MVB_LSFI22 = 0;
    int cab1comproff_temp2 = 0, cab1comproff_temp4 = 0;
    int cab2comproff_temp2 = 0, cab2comproff_temp4 = 0;

    // ---- Direction and lamp bits ----
    int MVB_Direction_For1 = 0, MVB_Direction_For2 = 0, MVB_Direction_For3 = 0, MVB_Direction_For4 = 0;
    int MVB_Direction_Rev1 = 0, MVB_Direction_Rev2 = 0, MVB_Direction_Rev3 = 0, MVB_Direction_Rev4 = 0;
    int MVB_LSVW1 = 0, MVB_LSVW2 = 0, MVB_LSVW3 = 0, MVB_LSVW4 = 0;

    // ---- Bits kept for the parameter record ----
    int brkelehlth_temp1 = 0, brkelehlth_temp2 = 0;
    int emgbrkapplied_temp1 = 0;
    int mlampwslip_temp1 = 0, mlampwslip_temp2 = 0;

    // ---- Brake pipe demand per port (1 = port 1540, 2 = port 1040) ----
    double MVB_BP_Demand1 = 0, MVB_BP_Demand2 = 0;

    // ---- Life-sign supervision: slots 0-15 RIOM ports, 16-19 VCU ports ----
    std::array<unsigned, 20> PrevLifesign{};
    std::array<unsigned, 20> Lifesign_Tollerance{};

    // ---- Own source ports ----
    int DDU_Life_Sign = 0;       // 0 to 255, +1 per live cycle of a role
    int DDU_Current_Screen = 0;  // copy of DDU_Current_Screen_NO as packed
    int Motor_Loop = 0;          // cycles the pending converter command was held
    int Motor_Command = 0;       // DDU_Motor_Cut_OFF as read for this cycle
    int Motor_Held = 0;          // the command word being held

    // ---- RIOM pages ----
    std::array<double, 4> RIOM_INFO_34_Volt_Curnt_Status1{}; // O1..O4 from source A
    std::array<double, 4> RIOM_INFO_34_Volt_Curnt_Status2{}; // O1..O4 from source B
    int riom_io_select_check5 = 0, riom_io_select_check6 = 0;
    int riom_io_select_check7 = 0, riom_io_select_check8 = 0;

    // ---- Energy counters ----
    int delay_write = 0;          // cycles a reset request has been held
    bool Duplicate_Enegry = false; // ENG_File written, duplicate still to write

    // ---- Diagnostic stream decoder ----
    std::array<quint16, 300> MVB_DDS_Raw_Data{};   // one byte per slot
    std::array<quint16, 300> MVB_DDS_Final_Data{}; // assembled message
    int Sequence_Number = 0;
    int Sequence_Number_old = 0;
    int DDS_Device_ID = 0;
    int DDS_No_Fault = 0;
    int DDS_Environment_length = 0;
    int DDS_Num_Env_Block = 0;
    int DDS_Total_Background_Data = 0;
    std::array<DDS_Fault_Entry, 50> DDS_Fault{};
    int DDS_Fault_No = 0;
    int DDS_Limit_Value = 0;
    int DDS_ACT_Rec_check = 0;
    // Messages refused, and the events the full ring dropped that the log
    // was told of (the vehicle can send a bad or overfull message every
    // cycle: the log paces its reports).
    qint64 DDS_Rejected_Messages = 0;
    qint64 DDS_Drops_Reported = 0;
};

// Bus thread only.
BusWorkingValues &busWorkingValues();
// Tests only, while the bus thread does not run.
void resetBusWorkingValues();
