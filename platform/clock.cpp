/*
 * Reads the system clock once, so that the local time fields and the millisecond remainder belong
 * to the same instant.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

std::uint32_t local_time_of_day_ms() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // 01:02:03.456 gives 3723 seconds, hence 3723456.
  const long seconds = (local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec;
  return static_cast<std::uint32_t>(seconds * 1000 + ms);
}
