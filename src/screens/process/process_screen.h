#pragma once
// The process information area: its menu column and one object a page.
// Each page registers its tick row, VCU page opener and key ring from its
// constructor (docs/design.md, "Adding a screen").

#include "screens/process/condition_page.h"
#include "screens/process/datetime_page.h"
#include "screens/process/energy_entry.h"
#include "screens/process/info_page.h"
#include "screens/process/motor_converter_page.h"
#include "screens/screen.h"

#include <memory>
#include <vector>

class ProcessScreen : public Screen {
public:
    explicit ProcessScreen(const ScreenContext &context);
    ~ProcessScreen() override;

    // The footer entry: leaves the home area and opens the node page.
    void openArea();

    InfoPage &node() { return *info_[0]; }
    InfoPage &energy() { return *info_[1]; }
    InfoPage &simulation() { return *info_[2]; }
    InfoPage &motorTemperatures() { return *info_[3]; }
    InfoPage &software() { return *info_[4]; }
    InfoPage &inching() { return *info_[5]; }
    DateTimePage &dateTime() { return *dateTime_; }
    ConditionPage &condition() { return *condition_; }
    MotorConverterPage &motorConverter() { return *motorConverter_; }
    EnergyEntry &energyEntry() { return *energyEntry_; }

private:
    std::vector<std::unique_ptr<InfoPage>> info_;
    std::unique_ptr<DateTimePage> dateTime_;
    std::unique_ptr<ConditionPage> condition_;
    std::unique_ptr<MotorConverterPage> motorConverter_;
    std::unique_ptr<EnergyEntry> energyEntry_;
};
