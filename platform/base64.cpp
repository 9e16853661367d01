/*
 * Packs each three bytes into 24 bits and emits them as four 6-bit digits, then pads a shorter
 * last group.
 */
#include "platform/base64.h"

#include <string_view>

namespace {

constexpr std::string_view kDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> data) {
  std::string out;
  // Rounds up to whole groups, so 4 bytes reserve 8 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const unsigned v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kDigits[v >> shift & 63]);
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: a lone 0x4D gives 0x4D0000, digits 19 and 16, so "TQ==".
    const unsigned v = data[i] << 16 | (rest == 2 ? data[i + 1] << 8 : 0);
    out.push_back(kDigits[v >> 18 & 63]);
    out.push_back(kDigits[v >> 12 & 63]);
    out.push_back(rest == 2 ? kDigits[v >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}
