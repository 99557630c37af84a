#pragma once
// The screen families of the program, constructed once per window after the
// shell has built the form and its own registrations. Constructing a family
// registers everything it contributes (see screen.h); the slot forwarders of
// MainWindow reach a family through MainWindow::screens().

#include "screens/screen.h"

#include <memory>

class DiagnosisScreen;
class MaintenanceScreen;
class ProcessScreen;
class RiomScreen;

class ScreenList {
public:
    explicit ScreenList(const ScreenContext &context);
    ~ScreenList();
    ScreenList(const ScreenList &) = delete;
    ScreenList &operator=(const ScreenList &) = delete;

    ProcessScreen &process() { return *process_; }
    DiagnosisScreen &diagnosis() { return *diagnosis_; }
    MaintenanceScreen &maintenance() { return *maintenance_; }
    RiomScreen &riom() { return *riom_; }

private:
    std::unique_ptr<ProcessScreen> process_;
    std::unique_ptr<DiagnosisScreen> diagnosis_;
    std::unique_ptr<MaintenanceScreen> maintenance_;
    std::unique_ptr<RiomScreen> riom_;
};
