#include "platform/random.h"

namespace {
constexpr std::uint32_t kMultiplier = 0x08088405u;  // the runtime's generator
constexpr std::uint32_t kMsPerDay = 24u * 60u * 60u * 1000u;
}  // namespace

void RandomSource::randomize(std::uint32_t time_of_day_ms) {
  const std::uint32_t ms = time_of_day_ms % kMsPerDay;
  const std::uint32_t hour = ms / 3'600'000u;
  const std::uint32_t minute = ms / 60'000u % 60u;
  const std::uint32_t second = ms / 1000u % 60u;
  const std::uint32_t hundredth = ms / 10u % 100u;
  // INT 21h AH=2Ch gives CH hour, CL minute, DH second, DL hundredth.
  seed = (hour << 24) | (minute << 16) | (second << 8) | hundredth;
}

std::uint16_t RandomSource::next(std::uint16_t n) {
  seed = seed * kMultiplier + 1u;
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
}
