#include "bus/bus_cycle_steps.h"

BusCycleSteps standardBusCycleSteps()
{
    BusCycleSteps steps;
    // Each module that owns a step of the cycle sets it here.
    return steps;
}
