#pragma once
// The host's wall clock as DOS would tell it.

#include <cstdint>

// Milliseconds since local midnight.
std::uint32_t local_time_of_day_ms();
