#pragma once
// The built-in fault catalogue: 102 locomotive faults, each with its code
// text, subsystem text, three headlines and a paragraph of driver advice,
// found by the key priority x 10000 + subsystem x 100 + fault (10101 is
// "F0101P1"). A lookup sets the six `fault_` texts; an unknown key leaves
// them as they were. `Get_DDS` fills a diagnostic text record with a fixed
// sample. Nothing in the running program calls either: the pop-ups take
// their texts from the VCU message catalogue file.

#include <QString>

struct DDS_All_Variable;

class fault {
public:
    fault() {}
    // Sets fault_left .. fault_details for a known key; else does nothing.
    void Get_Fault(unsigned int key);
    // Empties the catalogue fields of `record` and, for processor "FLG1"
    // and fault number 1, fills the fixed sample. The shared record belongs
    // to the recorder thread, so a caller elsewhere passes its own record.
    void Get_DDS(const QString &faultNumber, const QString &processor, DDS_All_Variable &record);

    // The keys of the catalogue, ascending.
    static const unsigned int *keys(int *count);
};

extern fault *fault_fun;
extern QString fault_left;
extern QString fault_right;
extern QString fault_h1;
extern QString fault_h2;
extern QString fault_h3;
extern QString fault_details;
