#pragma once
// The diagnosis screens. Each page is an object owned here that registers
// from its constructor, as the maintenance family's DDU display page does.
// Built so far: the VCU message pop-ups with their driver advice page, the
// subsystem grid with its fault list, and the diagnosis list, its details
// and the database page.

#include "screens/diagnosis/driver_advice_page.h"
#include "screens/diagnosis/subsystem_page.h"
#include "screens/diagnosis/vcu_message_popups.h"
#include "screens/screen.h"

#include <memory>

class DiagnosisListPage;
class DiagnosisDetailsPage;
class DiagnosisDatabasePage;

class DiagnosisScreen : public Screen {
public:
    explicit DiagnosisScreen(const ScreenContext &context);
    ~DiagnosisScreen() override;

    // ---- VCU messages and the subsystem grid ----
    VcuMessagePopups &vcuMessages() { return vcuMessages_; }
    DriverAdvicePage &driverAdvice() { return driverAdvice_; }
    SubsystemPage &subsystems() { return subsystems_; }
    // The tick's step for the vehicle's screen requests: an information
    // message (once per rising bit, or when another bit takes over), a page,
    // or a fault or isolation message (once per new request number).
    void serveVcuRequests();
    // The subsystem grid of the locomotive in loco_subsys (homesub_table).
    void openSubsystemGrid();
    // subsys_back: from a fault list to the grid.
    void backToSubsystemGrid();
    // The vehicle's requests 10 and 40: the fault list of every subsystem
    // of locomotive `loco`, as the grid's "ALL" cell opens it; the home area
    // is left when it opens.
    void openEveryFault(int loco);

    // ---- The diagnosis list, its details and the database page ----
    DiagnosisListPage &list() { return *list_; }
    DiagnosisDetailsPage &details() { return *details_; }
    DiagnosisDatabasePage &database() { return *database_; }

private:
    void registerVcuMessages();
    void registerSubsystemPage();

    VcuMessagePopups vcuMessages_;
    // The information message raised for the bit that stands now; 0 while
    // none stands.
    int shownInformation_ = 0;
    DriverAdvicePage driverAdvice_;
    SubsystemPage subsystems_;

    // ---- The diagnosis list, its details and the database page ----
    std::unique_ptr<DiagnosisListPage> list_;
    std::unique_ptr<DiagnosisDetailsPage> details_;
    std::unique_ptr<DiagnosisDatabasePage> database_;
};
