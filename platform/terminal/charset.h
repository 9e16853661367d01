#pragma once
// The terminal's character set, as the locale's codeset names it. In UTF-8 every code page
// 437 glyph is its Unicode character. In a narrow set (the C locale's ASCII, Latin-1,
// KOI8-R) a terminal decodes no UTF-8, so glyphs are the set's own bytes where it has them;
// the lines and a few signs come from the DEC special graphics set (double lines as single
// ones), and anything else is ASCII. Typed bytes are decoded by the set as well.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

// Selects the DEC special graphics set as G0, and ASCII back.
inline constexpr std::string_view kLineDrawingOn = "\x1b(0";
inline constexpr std::string_view kLineDrawingOff = "\x1b(B";

struct Glyph {
  std::string bytes;
  bool line_drawing = false;  // bytes of the DEC special graphics set
};

class Charset {
 public:
  // The codeset of the environment's LC_ALL, LC_CTYPE or LANG, as setlocale would take it.
  static Charset from_environment();
  static const Charset& utf8();
  // `codeset` as nl_langinfo names it: "UTF-8", "ANSI_X3.4-1968", "ISO-8859-1".
  explicit Charset(std::string_view codeset);

  bool is_utf8() const { return utf8_; }
  const Glyph& glyph(std::uint8_t cp437) const { return glyphs_[cp437]; }
  // A byte from 0x80 up typed in a narrow set: its character, none where the set has none.
  std::optional<char32_t> decode(std::uint8_t byte) const;

 private:
  bool utf8_ = true;
  std::array<Glyph, 256> glyphs_;
  std::array<char32_t, 128> high_{};  // the narrow set's 0x80..0xFF, 0 for none
};

}  // namespace terminal
