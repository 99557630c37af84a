#pragma once
// GPIO lines through the sysfs interface, written by the command runner.

namespace platform {

// Exports `line`, makes it an output and drives it to `value` (0 or 1).
// Returns false when any of the three writes fails.
bool gpioExportOutput(int line, int value);

} // namespace platform
