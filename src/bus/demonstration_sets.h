#pragma once
// The demonstration mode's six fixed value sets. While the demonstration is
// on (and a cab is chosen) each pass of the bus thread writes the next set
// into the image instead of doing bus work, one set a second; after set 6
// comes set 1. The counter lives as long as the bus thread, so switching the
// demonstration off and on again resumes with the set that was next.
//
// Each text is written as listed, not derived from the number beside it.

#include "bus/bus_working_values.h"
#include "bus/process_image.h"

namespace demonstration {

constexpr int kSets = 6;

// Writes set `set` (1 to 6; anything else writes nothing).
void writeSet(int set, ProcessImage &image, BusWorkingValues &work);

// The demonstration's RIOM telegrams (sources A and B and the module's own
// of set 1, whose life signs the sets write) count as read once more. The
// bus thread counts them at each step and every kTelegramReadMs of the
// second between steps, as a live bus reads a module many times a second,
// so the I/O page blinks the life signs that the sets show as moving.
void countRiomReads(ProcessImage &image);
constexpr int kTelegramReadMs = 50;

class DemonstrationSets {
public:
    // Writes the next set, counts the RIOM telegrams as read and moves on;
    // returns the set written.
    int writeNext(ProcessImage &image, BusWorkingValues &work);
    int next() const { return next_; }

private:
    int next_ = 1;
};

} // namespace demonstration
