#include "bus/bus_working_values.h"

namespace {
BusWorkingValues &storage()
{
    // Never destroyed: the bus thread may still run while the process exits.
    static BusWorkingValues *const values = new BusWorkingValues;
    return *values;
}
} // namespace

BusWorkingValues &busWorkingValues() { return storage(); }

void resetBusWorkingValues() { storage() = BusWorkingValues{}; }
