#pragma once
// The runtime's number conversion (Val), as the menu's fields use it.

#include <cstdint>
#include <string_view>

// The runtime's Val: leading spaces, an optional sign, then "$" and hex digits or decimal
// digits, and nothing after them. On failure the value is 0 and error_position is the
// 1-based position where it stopped (one past the end when the text ran out).
struct NumberConversion {
  std::int32_t value = 0;
  std::int16_t error_position = 0;
  bool ok() const { return error_position == 0; }
};
NumberConversion convert_number(std::string_view text);
