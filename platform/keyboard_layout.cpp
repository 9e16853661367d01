/*
 * Finds the scan code for an ASCII character by its place in the rows of a US keyboard.
 */
#include <array>
#include <string_view>

#include "platform/keyboard.h"

namespace {

// The main block of the US layout: each row's keys have consecutive scan codes.
struct KeyRow {
  std::uint8_t first_scan;
  std::string_view plain;
  std::string_view shifted;
};
constexpr std::array<KeyRow, 5> kUsRows = {{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
}};

}  // namespace

// The code is the row's first plus the column: `?` is at index 10 of the shifted row starting at
// 0x2B, giving 0x35. Control characters match no row and give 0.
std::uint8_t us_scan_code(std::uint8_t ascii) {
  const char c = static_cast<char>(ascii);
  if (ascii >= 0x80) return 0;
  for (const KeyRow& row : kUsRows) {
    std::size_t at = row.plain.find(c);
    if (at == std::string_view::npos) at = row.shifted.find(c);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first_scan + at);
  }
  return 0;
}
