#pragma once
// The port source of the running program: the process-data ports of the MVB
// controller, reached through the bus driver.

#include "bus/port_source.h"

#include <memory>

std::unique_ptr<PortSource> makeControllerPortSource();
