/*
 * Turns text of unknown content into text that a terminal shows without acting on it. The text is
 * walked from left to right: ASCII is decided byte by byte, and from 0x80 up a whole UTF-8
 * sequence is checked before it is copied. What fails the check is escaped one byte at a time.
 */
#include "quivelon/printable.h"

#include <cstdint>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char32_t kFirstPrintableAfterC1 = 0xA0;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool is_control(unsigned char c) {
  // The parameter is unsigned on purpose: as a signed char, a byte from 0x80 up would be negative
  // and count as below 0x20.
  return c < 0x20 || c == 0x7F;
}

void append_escaped(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

// The length of the valid UTF-8 sequence of a printable character at `text[at]`, or 0.
std::size_t printable_sequence(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t cp = 0;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 pass U+10FFFF, so they
  // fall through to 0 as stray continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and C1 controls do not count as printable characters.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The bytes C2 9B decode to U+009B, a C1 control: below 0xA0, so the result is 0 and both bytes
  // end up escaped.
  if (cp < kSmallest[length] || cp > kLastCodePoint || (cp >= 0xD800 && cp <= 0xDFFF) ||
      cp < kFirstPrintableAfterC1) {
    return 0;
  }
  return length;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      // Doubled, so that a backslash in the text cannot be mistaken for the start of an escape
      // written here.
      out += "\\\\";
      ++i;
    } else if (c < 0x80) {
      if (is_control(c)) {
        append_escaped(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
    } else if (const std::size_t n = printable_sequence(text, i); n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // Only this byte is used up, and the next one gets its own chance: E2 41 gives \xE2 and then
      // a plain A.
      append_escaped(out, c);
      ++i;
    }
  }
  return out;
}

bool has_control_character(std::string_view text) {
  for (const char c : text) {
    if (is_control(static_cast<unsigned char>(c))) return true;
  }
  return false;
}
