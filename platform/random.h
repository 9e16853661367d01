#pragma once
// The runtime's random source: a 32-bit linear congruential generator seeded from the
// DOS time of day.

#include <cstdint>

struct RandomSource {
  std::uint32_t seed = 0;

  // Randomize: the DOS time (hour, minute, second, hundredth) packed as CX:DX.
  void randomize(std::uint32_t time_of_day_ms);
  // Random(n): 0..n-1 spread evenly; 0 for n = 0.
  std::uint16_t next(std::uint16_t n);
};
