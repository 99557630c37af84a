#include "bus/bus_cycle_steps.h"

#include "bus/dds_capture.h"

BusCycleSteps standardBusCycleSteps()
{
    BusCycleSteps steps;
    // Each module that owns a step of the cycle sets it here.
    steps.diagnosticStream = [](BusCycleContext &c) {
        const ddscapture::StreamGate gate{c.image.VCU1_lifesign, c.vcu.F1000, c.image.VCU2_lifesign,
                                          c.vcu.F1500};
        ddscapture::captureDdsEvents(c.source, gate, c.work, c.image);
    };
    return steps;
}
