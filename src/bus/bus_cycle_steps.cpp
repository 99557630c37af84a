#include "bus/bus_cycle_steps.h"

#include "bus/dds_capture.h"
#include "bus/demonstration_sets.h"
#include "bus/energy_counters.h"
#include "bus/riom_decoding.h"
#include "bus/shared_state.h"
#include "bus/telegram_view.h"
#include "bus/variable_view.h"

#include <memory>

BusCycleSteps standardBusCycleSteps()
{
    BusCycleSteps steps;
    // Each module that owns a step of the cycle sets it here.
    steps.diagnosticStream = [](BusCycleContext &c) {
        const ddscapture::StreamGate gate{c.image.VCU1_lifesign, c.vcu.F1000, c.image.VCU2_lifesign,
                                          c.vcu.F1500};
        ddscapture::captureDdsEvents(c.source, gate, c.work, c.image);
    };
    steps.readEnergyAtStart = [](BusCycleContext &) { energy::Read_Enegry(); };
    steps.ddu1EnergyStep = [](BusCycleContext &c) { energy::energyStepDdu1(c.bank, c.source, c.image, c.work); };
    steps.ddu1ResetHold = [](BusCycleContext &c) { energy::energyResetHold(c.work); };
    steps.ddu1WheelStep = [](BusCycleContext &c) {
        energy::wheelStepDdu1(c.bank, c.source, c.image, c.vcu.F1500, c.vcu.F1000);
    };
    steps.ddu2ConditionStep = [](BusCycleContext &c) { energy::conditionStepDdu2(c.bank, c.source, c.image); };
    // The GUI names the open RIOM page; it is read once per pass.
    steps.riomPage = [](BusCycleContext &c) {
        riom::decodeRiomPage(c.bank, c.source, c.image, c.work, riom_io_select.load());
    };
    steps.ddu1DuplicateEnergy = [](BusCycleContext &c) { energy::energyDuplicateStep(c.work); };
    steps.telegramView = [](BusCycleContext &c) { telegramview::telegramViewStep(c); };
    steps.variableView = [](BusCycleContext &c) { variableview::variableViewStep(c); };
    // One counter per list of steps, and the bus thread takes its list once
    // when it starts: the sets run on from where the last demonstration
    // stopped for as long as the thread lives.
    auto sets = std::make_shared<demonstration::DemonstrationSets>();
    steps.demonstrationStep = [sets](BusCycleContext &c) { sets->writeNext(c.image, c.work); };
    steps.demonstrationTick = [](BusCycleContext &c) { demonstration::countRiomReads(c.image); };
    return steps;
}
