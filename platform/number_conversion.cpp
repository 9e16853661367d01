/*
 * Parses in one left-to-right pass over a single index, which also supplies the error position
 * when the text is rejected.
 */
#include "platform/number_conversion.h"

#include <limits>

NumberConversion convert_number(std::string_view text) {
  // 2147483648, one past the largest 32-bit value: accepted only after a minus sign, since
  // -2147483648 fits and +2147483648 does not.
  constexpr std::int64_t kMagnitudeLimit =
      std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::size_t pos = 0;
  const auto fail_here = [&pos] { return NumberConversion{0, static_cast<std::int16_t>(pos + 1)}; };
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const bool negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const bool hex = pos < text.size() && text[pos] == '$';
  if (hex) ++pos;
  const int base = hex ? 16 : 10;

  std::int64_t magnitude = 0;
  const std::size_t digits_start = pos;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) break;
    // The limit is checked after each digit, so this 64-bit product starts from at most 2147483648
    // and cannot overflow, however long the text.
    magnitude = magnitude * base + digit;
    if (magnitude > kMagnitudeLimit || (!negative && magnitude == kMagnitudeLimit)) {
      return fail_here();
    }
  }
  // Missing digits and leftover characters both fail here: "-" gives position 2, "12x" gives 3.
  if (pos == digits_start || pos < text.size()) return fail_here();
  return NumberConversion{static_cast<std::int32_t>(negative ? -magnitude : magnitude), 0};
}
