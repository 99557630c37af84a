#pragma once
// One pass of the bus thread, without the thread: the choice of pass, the
// live bus cycle of either cab role with the display's own source ports, and
// the demonstration step. Mvb_Thread runs it in a loop; tests run it directly
// against an in-memory port source or the controller emulator.
//
// Order of one live cycle:
//   0. after a change of cab role, the ports the display sent in its former
//      role are released (read as sinks) before anything reads them;
//   1. the role block (DDU1: block A, DDU2: block B) for the role read at the
//      gate; no block for any other value;
//   2-3. the vehicle status section (life signs and master request first);
//   4. the diagnostic stream;
//   5. the telegram view;
//   6. the RIOM page that is open;
//   7. the parameter-record bit of the brake health values;
//   8. role DDU1 only: the duplicate energy file write;
//   9. the variable view, while it is switched on.
// Steps that other modules own (energy counters and wheel diameters, the
// diagnostic stream, the maintenance views, the RIOM pages and the
// demonstration sets) are BusCycleSteps, hooked in by standardBusCycleSteps().

#include "bus/bus_cycle_steps.h"
#include "bus/own_ports.h"
#include "bus/port_bank.h"
#include "bus/status_decoding.h"

enum class BusPass { Idle, Live, Demonstration };

// The pass that the switches choose: a demonstration step while the
// demonstration is on and a cab is chosen; a live cycle with the MVB switch
// on, a cab chosen and the controller in full operation; otherwise idle.
BusPass chooseBusPass(int simulation, int swEnable, int select, int hwEnable);

// The converter command hold: a pending command stays for 11 cycles.
constexpr int kMotorCutOffHoldCycles = 10; // Motor_Loop 0 to 10 while sent

class BusCycle {
public:
    explicit BusCycle(PortSource &source, BusCycleSteps steps = {});
    BusCycle(PortSource &source, BusCycleSteps steps, ProcessImage &image, BusWorkingValues &work);

    // Once, before the first pass: loads what the steps keep across runs.
    void start();
    // One live cycle for the cab role `select` (DDU_Select read at the gate).
    void runLive(int select);
    // One demonstration step (no port traffic).
    void runDemonstration();
    // The demonstration's tick between steps (no port traffic); false when
    // there is no such step, so nothing changed.
    bool runDemonstrationTick();

    PortBank &bank() { return bank_; }
    VcuFreshness &vcuFreshness() { return vcu_; }
    BusCycleSteps &steps() { return steps_; }

private:
    BusCycleContext context(int select);
    void runStep(const BusCycleStep &step, int select);
    void roleDdu1(int select);
    void roleDdu2(int select);
    ownport::Values gatherOwnPortValues();
    void stepLifeSign();
    void motorCutOffHold();
    void readOtherDisplayVersion(quint16 port, QString &major, QString &minor, QString &joined);
    void setClockFromTimePort();
    void releaseSourcesOnRoleChange(int select);

    PortSource &source_;
    BusCycleSteps steps_;
    ProcessImage &image_;
    BusWorkingValues &work_;
    PortBank bank_;
    VcuFreshness vcu_;
    int lastRole_ = 0; // 1 DDU1, 2 DDU2, 0 none yet
};
