#pragma once
// State of the diagnostic recorder that lives beyond one call: the
// repetition memory, the power-off stamp bookkeeping and the paths of the
// recorder's own files. The shared counters and rings (dds_info,
// File_Details, dds_table_update, DDS_File_No) are declared with the bus
// thread's shared tables. A record itself is a value made per event
// (recorder/record_from_event.h), never kept here.
//
// The Compare_ texts and DDS_OFF_OneTime belong to the recorder thread
// alone. The stamp values are used by the recorder thread only but are
// atomics, so tests and other threads may look at them.

#include "bus/wheel_dia_file.h" // WheelDia_Dir
#include "recorder/dds_record.h"

#include <QString>

#include <atomic>

// The last fault recorded by the normal path (repetition suppression).
extern QString Compare_Time_on;
extern QString Compare_Processor_Name;
extern QString Compare_Fault_Num;
// The fault 117 record (last power-off time) of this run has been made.
extern bool DDS_OFF_OneTime;

// Power-off stamps (Unix seconds): the time last taken by DateTime_Write,
// the remembered last stamp of each file, and the previous run's power-off
// time found at start.
extern std::atomic<quint32> datetime_linux;
extern std::atomic<quint32> datetime_linux_file1;
extern std::atomic<quint32> datetime_linux_file2;
extern std::atomic<quint32> datetime_linux_Read;

// Paths of the recorder's files, under the current root on every call.
QString DDS_DateTime_Dir();           // DateTimeOff
QString DDS_DateTime_Duplicate_Dir(); // DateTimeOff_Duplicate
QString Loco_No_Dir();                // Loco_Number
QString DDS_File_Path(int number);    // DDS_fault1 or DDS_fault2
QString DDS_Reference_Dir();          // DDSref_temp.xml
QString DDS_Catalogue_A_Dir();        // master/DDSMessagesVCUA.xml
QString DDS_Catalogue_B_Dir();        // master/DDSMessagesVCUB.xml

// Tests only, while the recorder does not run: every value above back to
// its start value, and the kept catalogues forgotten.
void resetRecorderState();
