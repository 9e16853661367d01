/*
 * Builds control sequences by appending to the caller's string, so one buffer can take many calls
 * in a row, and matches RGB colours to palette entries by smallest squared distance. The nearest
 * match for each of the 16 text colours is worked out once in text_entry and then shared:
 * append_text_colour writes that entry's number at 256 colours, and text_colour_table sets that
 * same entry to the exact VGA colour. If the two used different entries, text would be drawn in
 * entries that were never set. The two lookup tables are function-local statics, filled on first
 * use and not changed afterwards.
 */
#include "platform/terminal/escape_codes.h"

#include <array>
#include <limits>

namespace terminal {
namespace {

// The steps are uneven, 95 and then 40 each, so a component cannot be turned into a cube level by
// plain division. That is why nearest_256 compares distances.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int kCubeStart = 16;
constexpr int kGreyStart = 232;
constexpr int kGreyCount = 24;
constexpr char kHexDigits[] = "0123456789abcdef";

// VGA colour order (blue in bit 0) to ANSI order (red in bit 0).
constexpr std::array<int, 8> kVgaToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Squared and unweighted; the largest result, black against white, is 3 * 255 * 255 = 195075, well
// inside int.
int distance(Rgb8 a, Rgb8 b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// Takes 16..255 only: a lower index would make i negative and index the levels out of bounds. Red
// is the slowest digit in base 6, so 196 gives i = 180, digits 5, 0, 0 and the colour 255, 0, 0.
// The grey ramp runs from 8 at 232 to 238 at 255.
Rgb8 colour_of_256(int index) {
  if (index >= kGreyStart) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - kGreyStart));
    return {v, v, v};
  }
  const int i = index - kCubeStart;
  return {static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(i / 36)]),
          static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(i / 6 % 6)]),
          static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(i % 6)])};
}

void append_hex_byte(std::string& out, std::uint8_t v) {
  out.push_back(kHexDigits[v >> 4]);
  out.push_back(kHexDigits[v & 15]);
}

// OSC 4 ; index for an entry of the table, OSC 10 or 11 for the default colours.
void append_colour_target(std::string& out, unsigned index) {
  if (index == kDefaultForegroundEntry || index == kDefaultBackgroundEntry) {
    out += kOsc;
    append_number(out, index == kDefaultForegroundEntry ? 10 : 11);
  } else {
    out += kColourTablePrefix;
    append_number(out, index);
  }
}

}  // namespace

void append_number(std::string& out, unsigned value) {
  // Ten digits hold 4294967295, the largest 32-bit value. They come out lowest first and are
  // written back in reverse; the do loop makes 0 come out as one digit, not as nothing.
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

void append_cursor_to(std::string& out, int row, int col) {
  out += kCsi;
  append_number(out, static_cast<unsigned>(row + 1));
  out.push_back(';');
  append_number(out, static_cast<unsigned>(col + 1));
  out.push_back('H');
}

int nearest_256(Rgb8 colour) {
  int best = kCubeStart;
  int best_distance = std::numeric_limits<int>::max();
  for (int i = kCubeStart; i < kGreyStart + kGreyCount; ++i) {
    const int d = distance(colour, colour_of_256(i));
    // The strict comparison keeps the lowest index on a tie.
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void append_text_colour(std::string& out, int vga_colour, bool background, ColourDepth depth) {
  const Rgb8 rgb = kVgaTextColours[static_cast<std::size_t>(vga_colour & 15)];
  switch (depth) {
    case ColourDepth::TrueColour:
      out += background ? "48;2;" : "38;2;";
      append_number(out, rgb.r);
      out.push_back(';');
      append_number(out, rgb.g);
      out.push_back(';');
      append_number(out, rgb.b);
      break;
    case ColourDepth::Colour256:
      out += background ? "48;5;" : "38;5;";
      append_number(out, static_cast<unsigned>(text_entry(vga_colour)));
      break;
    case ColourDepth::Colour16:
    case ColourDepth::Colour8: {
      // Bit 3 is brightness and the low three bits are the hue. Colour 12 has hue 4, which is ANSI
      // 1: in 16 colours it gives 91 or, behind, 101; in 8 colours it gives 1;31 or, behind, a
      // plain 41.
      const bool bright = vga_colour & 8;
      const bool eight = depth == ColourDepth::Colour8;
      if (eight && bright && !background) out += "1;";
      const unsigned base =
          background ? (bright && !eight ? 100 : 40) : (bright && !eight ? 90 : 30);
      append_number(
          out, base + static_cast<unsigned>(kVgaToAnsi[static_cast<std::size_t>(vga_colour & 7)]));
      break;
    }
  }
}

// The count must not exceed the 16 colours of the table. A tie keeps the lower number.
int nearest_text_colour(Rgb8 colour, int count) {
  int best = 0;
  for (int c = 1; c < count; ++c) {
    const auto at = [](int i) { return kVgaTextColours[static_cast<std::size_t>(i)]; };
    if (distance(colour, at(c)) < distance(colour, at(best))) best = c;
  }
  return best;
}

int text_entry(int vga_colour) {
  static const std::array<int, 16> entries = [] {
    std::array<int, 16> e{};
    for (std::size_t c = 0; c < e.size(); ++c) e[c] = nearest_256(kVgaTextColours[c]);
    return e;
  }();
  return entries[static_cast<std::size_t>(vga_colour & 15)];
}

// Colour 170, 85, 0 becomes #aa5500 or rgb:aa/55/00, two digits a component in both forms.
void append_colour_value(std::string& out, Rgb8 colour, ColourSyntax syntax) {
  const bool hash = syntax == ColourSyntax::Hash;
  out += hash ? "#" : "rgb:";
  append_hex_byte(out, colour.r);
  if (!hash) out.push_back('/');
  append_hex_byte(out, colour.g);
  if (!hash) out.push_back('/');
  append_hex_byte(out, colour.b);
}

// Writes OSC 4 whatever the index, so it must be a table entry, 0..255; the default colours go
// through the overload that takes text.
void append_colour_set(std::string& out, unsigned index, Rgb8 colour, ColourSyntax syntax) {
  out += kColourTablePrefix;
  append_number(out, index);
  out.push_back(';');
  append_colour_value(out, colour, syntax);
  out += kStringTerminator;
}

void append_colour_set(std::string& out, unsigned index, std::string_view colour_text) {
  append_colour_target(out, index);
  out.push_back(';');
  out += colour_text;
  out += kStringTerminator;
}

void append_colour_query(std::string& out, unsigned index) {
  append_colour_target(out, index);
  out += ";?";
  out.push_back(kBel);
}

const std::string& text_colour_table(ColourSyntax syntax) {
  static const std::array<std::string, 2> tables = [] {
    std::array<std::string, 2> t;
    for (const ColourSyntax s : {ColourSyntax::Hash, ColourSyntax::Rgb}) {
      // The enum value is the array index, here and in the return, so the two syntaxes must stay
      // numbered 0 and 1.
      std::string& table = t[static_cast<std::size_t>(s)];
      for (int c = 0; c < 16; ++c) {
        append_colour_set(table, static_cast<unsigned>(text_entry(c)),
                          kVgaTextColours[static_cast<std::size_t>(c)], s);
      }
      table += kColourTableRepaint;
    }
    return t;
  }();
  return tables[static_cast<std::size_t>(syntax)];
}

}  // namespace terminal
