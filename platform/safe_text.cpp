/*
 * Rewrites outside text so that a terminal prints it instead of acting on it, and quotes words for
 * the shell. safe_text consumes its input from the front: printable_sequence says how many bytes
 * form one character to copy unchanged, and 0 sends a single byte to append_hex. Nothing is kept
 * between calls.
 */
#include "platform/safe_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char32_t kLastC1 = 0x9F;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;

void append_hex(std::string& out, std::uint8_t byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

bool is_continuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence of a printable character at the start of `rest`;
// 0 where there is none (a control, a C1 code, a stray, overlong or cut-short sequence,
// a surrogate, a code point past U+10FFFF).
std::size_t printable_sequence(std::string_view rest) {
  // `rest` must not be empty; the loop in safe_text sees to that.
  const auto lead = static_cast<std::uint8_t>(rest[0]);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  const std::size_t length = lead > 0xF4    ? 0  // past U+10FFFF whatever follows
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 0;
  if (length == 0 || rest.size() < length) return 0;
  // The mask keeps the lead's payload bits: for length 3 it is 0x0F, so E2 82 AC starts at 2 and
  // ends as U+20AC.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(rest[i]);
    if (!is_continuation(byte)) return 0;
    code = (code << 6) | (byte & 0x3F);
  }
  // Indexed by length: C0 AF decodes to 0x2F, below 0x80, and is refused as overlong.
  static constexpr char32_t kShortestFrom[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortestFrom[length] || code > kLastCodePoint) return 0;
  if (code <= kLastC1 || (code >= kFirstSurrogate && code <= kLastSurrogate)) return 0;
  return length;
}

}  // namespace

std::string safe_text(std::string_view outside) {
  std::string out;
  out.reserve(outside.size());
  while (!outside.empty()) {
    if (outside.front() == '\\') {
      out += "\\\\";
      outside.remove_prefix(1);
      continue;
    }
    const std::size_t length = printable_sequence(outside);
    if (length == 0) {
      // One byte goes at a time, so what follows is judged afresh: C2 41 becomes \xC2 and then A.
      append_hex(out, static_cast<std::uint8_t>(outside.front()));
      outside.remove_prefix(1);
      continue;
    }
    out.append(outside.substr(0, length));
    outside.remove_prefix(length);
  }
  return out;
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a byte from 0x80 up would be negative and count as a control without
    // the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::string shell_quote(std::string_view word) {
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}
