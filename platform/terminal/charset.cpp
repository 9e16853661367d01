/*
 * Works out, for one codeset, the bytes to write for each code page 437 byte and the characters
 * that typed high bytes stand for. The constructor does all the conversion up front, so later
 * lookups are plain array reads and need no iconv descriptor. UTF-8 takes its glyphs straight from
 * cp437_to_utf8; a narrow set goes through narrow_glyph for output and through a second Converter,
 * in the other direction, for input.
 */
#include "platform/terminal/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/cp437.h"

namespace terminal {
namespace {

// Code page 437's lines and signs that the DEC special graphics set has, by Unicode
// character: single and double lines alike, since the set has single ones only.
constexpr std::pair<char32_t, char> kLineDrawing[] = {
    {U'─', 'q'}, {U'│', 'x'}, {U'┌', 'l'}, {U'┐', 'k'}, {U'└', 'm'}, {U'┘', 'j'}, {U'├', 't'},
    {U'┤', 'u'}, {U'┬', 'w'}, {U'┴', 'v'}, {U'┼', 'n'}, {U'═', 'q'}, {U'║', 'x'}, {U'╔', 'l'},
    {U'╗', 'k'}, {U'╚', 'm'}, {U'╝', 'j'}, {U'╠', 't'}, {U'╣', 'u'}, {U'╦', 'w'}, {U'╩', 'v'},
    {U'╬', 'n'}, {U'╒', 'l'}, {U'╓', 'l'}, {U'╕', 'k'}, {U'╖', 'k'}, {U'╘', 'm'}, {U'╙', 'm'},
    {U'╛', 'j'}, {U'╜', 'j'}, {U'╞', 't'}, {U'╟', 't'}, {U'╡', 'u'}, {U'╢', 'u'}, {U'╤', 'w'},
    {U'╥', 'w'}, {U'╧', 'v'}, {U'╨', 'v'}, {U'╪', 'n'}, {U'╫', 'n'}, {U'░', 'a'}, {U'▒', 'a'},
    {U'▓', 'a'}, {U'°', 'f'}, {U'±', 'g'}, {U'≤', 'y'}, {U'≥', 'z'}, {U'π', '{'}, {U'£', '}'},
    {U'·', '~'}, {U'∙', '~'}, {U'♦', '`'},
};

// What is left, as the nearest ASCII.
constexpr std::pair<char32_t, char> kAscii[] = {
    {U'█', '#'}, {U'▄', '_'}, {U'▀', '"'}, {U'▌', '|'}, {U'▐', '|'},      {U'■', '#'},
    {U'►', '>'}, {U'◄', '<'}, {U'▲', '^'}, {U'▼', 'v'}, {U'→', '>'},      {U'←', '<'},
    {U'↑', '^'}, {U'↓', 'v'}, {U'•', '*'}, {U'○', 'o'}, {U'◙', 'o'},      {U'☺', ':'},
    {U'☻', ':'}, {U'♥', '*'}, {U'♣', '*'}, {U'♠', '*'}, {U'√', 'v'},      {U'∞', '8'},
    {U'÷', '/'}, {U'≈', '~'}, {U'≡', '='}, {U'⌂', '^'}, {U'\u00A0', ' '},
};

template <std::size_t N>
std::optional<char> find(const std::pair<char32_t, char> (&table)[N], char32_t c) {
  for (const auto& [from, to] : table) {
    if (from == c) return to;
  }
  return std::nullopt;
}

// Converts between the narrow set and UTF-32, one character at a time.
class Converter {
 public:
  // iconv_open takes the target first. A failure is kept in cd_, so callers check ok() before
  // convert().
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  // The object owns the descriptor; a copy would close it a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const {
    // iconv_open fails with (iconv_t)-1.
    return cd_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  }
  std::optional<std::string> convert(std::string_view in) const {
    // Room for one character. A result that does not fit makes iconv fail, and convert returns
    // none.
    std::string out(16, '\0');
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    // Puts the descriptor back in its initial state, so an earlier conversion that failed midway
    // does not affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0) {
      return std::nullopt;
    }
    out.resize(out.size() - out_left);
    return out;
  }

 private:
  iconv_t cd_;
};

// Lowest byte first whatever the host's order, to match "UTF-32LE": U+2500 becomes 00 25 00 00.
std::string utf32(char32_t c) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(c >> (8 * i));
  return s;
}

// The order decides the result. Line drawing comes before the set's own bytes, so 0xC4 (U+2500) is
// always 'q' from the DEC set. 0xE1 (U+00DF) is not a line: Latin-1 gives the byte DF, while ASCII
// cannot encode it and, with no entry in kAscii, it ends as '?'.
Glyph narrow_glyph(std::uint8_t byte, char32_t c, const Converter& encode) {
  if (byte >= 0x20 && byte < 0x7F) return {std::string(1, static_cast<char>(byte)), false};
  if (c >= 0x20 && c < 0x7F) return {std::string(1, static_cast<char>(c)), false};
  if (const std::optional<char> line = find(kLineDrawing, c)) return {std::string(1, *line), true};
  if (encode.ok() && c >= 0x80) {
    if (const std::optional<std::string> own = encode.convert(utf32(c))) return {*own, false};
  }
  return {std::string(1, find(kAscii, c).value_or('?')), false};
}

bool names_utf8(std::string_view codeset) {
  std::string lower(codeset);
  // Folds A to Z by hand, so the result does not depend on the process's locale.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) {
    return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  });
  return lower == "utf-8" || lower == "utf8";
}

}  // namespace

Charset Charset::from_environment() {
  // A locale object of its own: the process's locale stays as it is.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  // An environment that names an unusable locale is treated as plain ASCII.
  if (locale == static_cast<locale_t>(nullptr)) return Charset("ANSI_X3.4-1968");
  // The name belongs to the locale object, so the Charset must be built before freelocale; it
  // keeps no reference to the name.
  Charset charset(nl_langinfo_l(CODESET, locale));
  freelocale(locale);
  return charset;
}

const Charset& Charset::utf8() {
  static const Charset charset("UTF-8");
  return charset;
}

Charset::Charset(std::string_view codeset) : utf8_(names_utf8(codeset)) {
  if (utf8_) {
    for (int b = 0; b < 256; ++b) {
      glyphs_[static_cast<std::size_t>(b)] = {cp437_to_utf8(static_cast<std::uint8_t>(b)), false};
    }
    return;
  }
  // iconv_open needs a terminated string, which a string_view does not promise.
  const std::string name(codeset);
  const Converter encode(name.c_str(), "UTF-32LE");
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    glyphs_[byte] = narrow_glyph(byte, kCp437ToUnicode[byte], encode);
  }
  const Converter decode("UTF-32LE", name.c_str());
  // With a codeset iconv does not know, the glyphs are already filled from the fallbacks, and
  // high_ stays 0 so decode gives none.
  if (!decode.ok()) return;
  for (int b = 0x80; b < 0x100; ++b) {
    const std::optional<std::string> c = decode.convert(std::string(1, static_cast<char>(b)));
    // Four bytes are exactly one code point. A byte that is no character by itself is skipped and
    // keeps its 0.
    if (!c || c->size() != 4) continue;
    char32_t value = 0;
    // Undoes the byte order of utf32 from the top byte down: DF 00 00 00 becomes 0xDF.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>((*c)[i]);
    high_[static_cast<std::size_t>(b - 0x80)] = value;
  }
}

std::optional<char32_t> Charset::decode(std::uint8_t byte) const {
  // The range check must come first, since a byte below 0x80 would index outside high_. In UTF-8
  // the table is left at 0, so the answer is none for every byte.
  if (byte < 0x80 || high_[byte - 0x80] == 0) return std::nullopt;
  return high_[byte - 0x80];
}

}  // namespace terminal
