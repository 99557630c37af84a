#pragma once
// Fixed-width type names of the MVB controller driver.

#include <cstdint>

using UNSIGNED8 = std::uint8_t;
using UNSIGNED16 = std::uint16_t;
using UNSIGNED32 = std::uint32_t;
using INTEGER8 = std::int8_t;
using INTEGER32 = std::int32_t;
using BOOLEAN1 = bool;
