#pragma once
// The controller driver must not see the bus thread above it.
#include "bus/port_source.h"
