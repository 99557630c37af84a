#pragma once
// The places in the bus cycle where other modules' per-cycle work runs.
//
// Each step gets the cycle's context: the port source and the port buffers
// (whose words persist between cycles; the own source ports' buffers hold
// what was sent in this cycle), the bus thread's image copy and working
// values, whether ports 1500 and 1000 were fresh at their last read, and the
// cab role read at the gate. An empty step is skipped.
//
// standardBusCycleSteps() is the program's list: a module that owns a step
// sets it there with one line.

#include "bus/bus_working_values.h"
#include "bus/port_bank.h"
#include "bus/process_image.h"
#include "bus/status_decoding.h"

#include <functional>

struct BusCycleContext {
    PortSource &source;
    PortBank &bank;
    ProcessImage &image;
    BusWorkingValues &work;
    VcuFreshness &vcu;
    int select; // DDU_Select as read at the gate of this pass

    PortBank::Read read(quint16 port, quint16 fCode) { return bank.read(source, port, fCode); }
};

using BusCycleStep = std::function<void(BusCycleContext &)>;

struct BusCycleSteps {
    // Once, when the thread starts: load the kept energy counters.
    BusCycleStep readEnergyAtStart;
    // Role DDU1, first in block A: port 1030 and the energy counter rule.
    BusCycleStep ddu1EnergyStep;
    // Role DDU1, after the other display's version: the energy reset hold.
    BusCycleStep ddu1ResetHold;
    // Role DDU1, last in block A: port 3619 or 3519 by the previous cycle's
    // life-sign states, then the wheel diameter update unless Wheel_bool.
    BusCycleStep ddu1WheelStep;
    // Role DDU2, after the other display's version: port 3520 of DDU1.
    BusCycleStep ddu2ConditionStep;
    // After the status section: ports 3611-3618 or 3511-3518 and the event
    // capture.
    BusCycleStep diagnosticStream;
    // The freshness of the listed ports and the selected port's words.
    BusCycleStep telegramView;
    // The RIOM page of riom_io_select.
    BusCycleStep riomPage;
    // Role DDU1, after the RIOM page: the duplicate energy file write.
    BusCycleStep ddu1DuplicateEnergy;
    // While Micview_Start is 1 and Micview_Data_Count above 0.
    BusCycleStep variableView;
    // A demonstration pass: write the next value set into the image.
    BusCycleStep demonstrationStep;
    // Every demonstration::kTelegramReadMs of a demonstration pass's pause:
    // the demonstration's RIOM telegrams count as read again.
    BusCycleStep demonstrationTick;
};

// The steps of the running program.
BusCycleSteps standardBusCycleSteps();
