/*
 * Defines the recorder's globals with their start values, and the path functions, which ask
 * platform::unitfiles afresh on each call rather than keeping a path.
 */
#include "recorder/recorder_state.h"

#include "recorder/load_thread.h"

#include "platform/paths.h"
#include "platform/unit_files.h"
#include "recorder/dds_store.h"
#include "recorder/fault_catalogue.h"

QString Compare_Time_on;
QString Compare_Processor_Name;
QString Compare_Fault_Num;
bool DDS_OFF_OneTime = false;

std::atomic<quint32> datetime_linux{0};
std::atomic<quint32> datetime_linux_file1{0};
std::atomic<quint32> datetime_linux_file2{0};
std::atomic<quint32> datetime_linux_Read{0};

// The stamp files, Loco_Number, the DDS reference file and the DDS files come from the fault
// files; the two catalogues come from the master files.
QString DDS_DateTime_Dir() { return platform::unitfiles::faultFile(platform::unitfiles::kTimeOff); }
QString DDS_DateTime_Duplicate_Dir() { return platform::unitfiles::faultFile(platform::unitfiles::kTimeOffCopy); }
QString Loco_No_Dir() { return platform::unitfiles::faultFile(platform::unitfiles::kLocoNumber); }
QString DDS_File_Path(int number) { return platform::unitfiles::ddsFile(number); }
QString DDS_Reference_Dir() { return platform::unitfiles::faultFile(platform::unitfiles::kDdsReference); }
QString DDS_Catalogue_A_Dir() { return platform::unitfiles::masterFile(platform::unitfiles::kDdsCatalogueA); }
QString DDS_Catalogue_B_Dir() { return platform::unitfiles::masterFile(platform::unitfiles::kDdsCatalogueB); }

void resetRecorderState()
{
    Compare_Time_on.clear();
    Compare_Processor_Name.clear();
    Compare_Fault_Num.clear();
    DDS_OFF_OneTime = false;
    datetime_linux = 0;
    datetime_linux_file1 = 0;
    datetime_linux_file2 = 0;
    datetime_linux_Read = 0;
    // Besides the globals above, the reset clears the catalogue cache and the store's write-fault
    // state. It also sets the loader's step and its variable row count to 0, so the
    // process-variable table counts as not loaded.
    faultcatalogue::clearCache();
    ddsstore::resetWriteFault();
    Load_File_Step = 0;
    Total_Table_Row_Variables = 0;
}
