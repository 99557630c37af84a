#pragma once
// The shared state of each layer back at its start values, for
// RelocatedTree::Options::resets. Header only: a test uses the resets of the
// layers it links (the shell's are in tests/shell/shell_fixture.h).

#include "bus/bus_working_values.h"
#include "bus/energy_counters.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "recorder/recorder_state.h"

#include "support/relocated_tree.h"

namespace testsupport {

// The bus thread's shared values, rings and tables, the process image, the
// working values and the kept energy counters.
inline void resetBusState()
{
    resetSharedState();
    resetSharedTables();
    resetProcessImage();
    resetBusWorkingValues();
    energy::resetEnergyState();
}

inline RelocatedTree::Options busTree()
{
    RelocatedTree::Options options;
    options.resets = {&resetBusState};
    return options;
}

// The bus state and the recorder's own: the record being assembled, the
// repetition memory, the stamps and the kept catalogues.
inline void resetRecorderLayerState()
{
    resetBusState();
    resetRecorderState();
}

inline RelocatedTree::Options recorderTree()
{
    RelocatedTree::Options options;
    options.resets = {&resetRecorderLayerState};
    return options;
}

} // namespace testsupport
