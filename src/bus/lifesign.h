#pragma once
// Life-sign supervision of the vehicle units.
//
// A supervised port carries a counter that its sender changes in every one
// of its cycles. Per slot we keep the previous value (PrevLifesign) and how
// many fresh reads in a row found it unchanged (Lifesign_Tollerance), both
// in the bus thread's working values. The result of a check:
//   1  the value changed since the previous read,
//   0  unchanged for fewer than 1000 reads,
//   2  unchanged for 1000 reads or more (the sender has stopped counting).
// Only fresh reads are checked; a stale port leaves its slot as it is.

#include "bus/bus_working_values.h"

constexpr unsigned kLifesignSlots = 20;
// Slots 0 to 15 serve the RIOM ports; the two VCU ports have their own.
constexpr unsigned kVcu2LifesignSlot = 16; // port 1500
constexpr unsigned kVcu1LifesignSlot = 17; // port 1000
constexpr unsigned kLifesignStuckReads = 1000;

enum LifesignState { LifesignUnchanged = 0, LifesignChanged = 1, LifesignStuck = 2 };

// Applies the rule to one fresh read of `value` in `slot`. A slot outside
// the table changes nothing and gives LifesignUnchanged.
inline int lifesignCheck(BusWorkingValues &work, unsigned value, unsigned slot)
{
    if (slot >= kLifesignSlots)
        return LifesignUnchanged;
    unsigned &count = work.Lifesign_Tollerance[slot];
    int state;
    if (value != work.PrevLifesign[slot]) {
        count = 0;
        state = LifesignChanged;
    } else if (count <= kLifesignStuckReads) {
        ++count;
        state = count >= kLifesignStuckReads ? LifesignStuck : LifesignUnchanged;
    } else {
        state = LifesignStuck;
    }
    work.PrevLifesign[slot] = value;
    return state;
}
