#pragma once
// The image of a display that has no bus data: every member that the vehicle
// status decoding derives from a port takes the value it takes when that
// port is stale ("????" texts, "???" speed, no-data codes, subsystem entries
// 10). The bus thread publishes it before its first decoded cycle and
// whenever it stops decoding (no cab, no controller, a lost link), so that
// no screen shows start values as if they were healthy data.

#include "bus/process_image.h"

// Sets the members of `image` that the vehicle status decoding writes, and
// the energy counter texts, to their values with every port stale, the
// wheel texts to what the cab role knows without the bus (see
// energy::showWheelsWithoutData), and
// empties the telegram page's words; other members are left as they are.
// The port ages of the maintenance views (Telegram_Details, beside the
// image) become those of ports never received.
void markNoData(ProcessImage &image);
