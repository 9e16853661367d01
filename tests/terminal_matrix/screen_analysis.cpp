/*
 * Turns screenshots and raw terminal replies into numbers, colours and short texts that a test can
 * compare. Reply bytes become a table of colour texts, and the table gives the colour to expect on
 * screen for a VGA text colour, which can then be looked for among a screenshot's pixels. Other
 * functions compare two screenshots or search one for a scaled frame. Nothing is kept between
 * calls. Pixels are found at y * width + x, so an Image must hold exactly width * height of them.
 */
#include "tests/terminal_matrix/screen_analysis.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/terminal/escape_codes.h"
#include "platform/terminal/pixel_layout.h"

namespace matrix {

namespace {

constexpr char kBel = '\a';

// Four digits at most keep the value within 0xffff, so the scaling below cannot overflow.
std::optional<std::uint8_t> parse_component(std::string_view hex) {
  if (hex.empty() || hex.size() > 4) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  // from_chars stops quietly at the first character that is no digit, so the end must be checked
  // as well.
  if (error != std::errc{} || end != hex.data() + hex.size()) return std::nullopt;
  // The largest value for this many digits, which makes "f", "ff" and "ffff" all full intensity.
  // Adding half of it rounds to the nearest: "8" gives (8 * 255 + 7) / 15 = 136.
  const unsigned max = (1u << (4 * hex.size())) - 1;
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

std::optional<int> parse_index(std::string_view digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  return value;
}

// Where a string reply that starts at `from` ends (its last content byte + 1), and the
// position after its terminator.
std::optional<std::pair<std::size_t, std::size_t>> string_end(std::string_view bytes,
                                                              std::size_t from) {
  // With neither BEL nor ESC the reply is cut short and has no end.
  const std::size_t end = bytes.find_first_of(std::string_view("\a\x1b", 2), from);
  if (end == std::string_view::npos) return std::nullopt;
  if (bytes[end] == kBel) return std::pair{end, end + 1};
  // An ESC that is the last byte received counts as a lone one.
  const bool with_backslash = end + 1 < bytes.size() && bytes[end + 1] == '\\';
  return std::pair{end, end + (with_backslash ? 2 : 1)};
}

// The limit is inclusive and holds for each component by itself. The bytes widen to int before
// subtracting, so a negative difference is no problem.
bool near(Rgb8 p, Rgb8 colour, int tolerance) {
  return std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
         std::abs(p.b - colour.b) <= tolerance;
}

}  // namespace

std::size_t count_colour(const Image& image, Rgb8 colour, int tolerance) {
  return static_cast<std::size_t>(
      std::count_if(image.pixels.begin(), image.pixels.end(),
                    [&](Rgb8 p) { return near(p, colour, tolerance); }));
}

// Takes the distance from the leftmost to the rightmost new edge over all rows. Edges from column
// 10 to 201 in an image 320 wide give 192 / 320 = 0.6.
double new_text_span(const Image& before, const Image& now, Rgb8 fg, Rgb8 bg, int tolerance) {
  // The width check also guards the remainder and the division below.
  if (before.width != now.width || before.height != now.height || now.width == 0) return 0.0;
  // Both orders count, so a stroke's left and right sides are both edges.
  const auto edge = [&](Rgb8 a, Rgb8 b) {
    return (near(a, fg, tolerance) && b == bg) || (a == bg && near(b, fg, tolerance));
  };
  const auto width = static_cast<std::size_t>(now.width);
  // With no edge found, right stays below left, which the return reads as 0.
  int left = now.width, right = -1;
  for (std::size_t i = 0; i + 1 < now.pixels.size(); ++i) {
    const int x = static_cast<int>(i % width);
    // The last column's neighbour in the vector is the first pixel of the next row.
    if (x + 1 == now.width || !edge(now.pixels[i], now.pixels[i + 1])) continue;
    // A pair that looked the same before is old text; one changed pixel makes it new.
    if (now.pixels[i] == before.pixels[i] && now.pixels[i + 1] == before.pixels[i + 1]) continue;
    left = std::min(left, x);
    right = std::max(right, x + 1);
  }
  return right < left ? 0.0 : static_cast<double>(right - left + 1) / now.width;
}

double changed_fraction(const Image& a, const Image& b) {
  // Two empty images also count as wholly changed, which avoids dividing by zero.
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1.0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) changed += a.pixels[i] != b.pixels[i];
  return static_cast<double>(changed) / static_cast<double>(a.pixels.size());
}

std::string hex_colour(Rgb8 colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", colour.r, colour.g, colour.b);
  return text;
}

std::string describe_colours(const Image& image, std::size_t how_many) {
  // Packs a colour into one integer that the map can order: aa, 55, 00 becomes 0xaa5500.
  const auto key = [](Rgb8 p) {
    return std::uint32_t{p.r} << 16u | std::uint32_t{p.g} << 8u | p.b;
  };
  std::map<std::uint32_t, std::pair<std::size_t, Rgb8>> counts;
  for (const Rgb8& p : image.pixels) {
    auto& [n, colour] = counts[key(p)];
    ++n;
    colour = p;
  }
  std::vector<std::pair<std::size_t, Rgb8>> ranked;
  ranked.reserve(counts.size());
  for (const auto& [unused, count] : counts) ranked.push_back(count);
  // Equal counts keep the map's order, lowest colour value first, so the text is the same on every
  // run.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // The minimum keeps resize from adding made-up entries when there are fewer colours than asked
  // for.
  ranked.resize(std::min(ranked.size(), how_many));
  std::string out;
  for (const auto& [n, colour] : ranked) {
    char share[16];
    std::snprintf(share, sizeof share, " %.1f%%",
                  100.0 * static_cast<double>(n) / static_cast<double>(image.pixels.size()));
    out += (out.empty() ? "" : ", ") + hex_colour(colour) + share;
  }
  return out;
}

// Green (bit 1) and brightness (bit 3) stay, while bits 0 and 2 change places: light red 12 (1100)
// becomes 9 (1001).
int ansi_entry(int vga_colour) {
  return (vga_colour & 0b1010) | ((vga_colour & 1) << 2) | ((vga_colour >> 2) & 1);
}

std::optional<Rgb8> parse_colour_text(std::string_view colour_text) {
  if (!colour_text.starts_with("rgb:")) return std::nullopt;
  colour_text.remove_prefix(4);
  std::uint8_t parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = colour_text.find('/');
    // A slash must follow the first two components and not the third, so "rgb:ff/00" fails at the
    // second and "rgb:1/2/3/4" at the third.
    if ((slash == std::string_view::npos) != (i == 2)) return std::nullopt;
    const std::optional<std::uint8_t> part = parse_component(colour_text.substr(0, slash));
    if (!part) return std::nullopt;
    parts[i] = *part;
    colour_text.remove_prefix(slash == std::string_view::npos ? colour_text.size() : slash + 1);
  }
  return Rgb8{parts[0], parts[1], parts[2]};
}

// ExactVga never looks at the table. Nearest256 takes its entry from terminal::text_entry, so the
// expectation follows that mapping.
std::optional<Rgb8> shown_text_colour(int vga_colour, TextColours mode, const ColourTable& table) {
  if (mode == TextColours::ExactVga)
    return kVgaTextColours.at(static_cast<std::size_t>(vga_colour));
  const int entry =
      mode == TextColours::Nearest16 ? ansi_entry(vga_colour) : terminal::text_entry(vga_colour);
  const auto found = table.find(entry);
  if (found == table.end()) return std::nullopt;
  return parse_colour_text(found->second);
}

ColourTable parse_colour_replies(std::string_view bytes) {
  constexpr std::string_view kIntroducer = "\x1b]4;";
  ColourTable table;
  // Searching on from the next byte, not from the reply's end, lets a damaged reply be skipped
  // without losing the one after it.
  for (std::size_t at = bytes.find(kIntroducer); at != std::string_view::npos;
       at = bytes.find(kIntroducer, at + 1)) {
    const std::size_t index_start = at + kIntroducer.size();
    const std::size_t semicolon = bytes.find(';', index_start);
    const auto end = string_end(bytes, index_start);
    // A semicolon beyond the end belongs to a later reply, and a reply without an end is
    // incomplete.
    if (semicolon == std::string_view::npos || !end || semicolon > end->first) continue;
    const std::optional<int> index =
        parse_index(bytes.substr(index_start, semicolon - index_start));
    const std::string_view colour_text = bytes.substr(semicolon + 1, end->first - semicolon - 1);
    // An echoed query has "?" in place of a colour and is dropped here. A later reply for the same
    // index replaces the earlier one, and the text is kept as sent.
    if (index && parse_colour_text(colour_text)) table[*index] = std::string(colour_text);
  }
  return table;
}

// Only digits and semicolons may stand before the c: ESC [ ? 62 ; 4 c counts, ESC [ ? 25 h does
// not. A reply still arriving gives false, so a reader can call this again as bytes come in.
bool has_device_attributes_reply(std::string_view bytes) {
  for (std::size_t at = bytes.find("\x1b[?"); at != std::string_view::npos;
       at = bytes.find("\x1b[?", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + 3);
    if (end != std::string_view::npos && bytes[end] == 'c') return true;
  }
  return false;
}

std::vector<std::string> table_differences(const ColourTable& before, const ColourTable& after) {
  std::vector<std::string> out;
  const auto side = [](const ColourTable& t, int index) {
    const auto found = t.find(index);
    return found == t.end() ? std::string("(none)") : found->second;
  };
  // Used for its indexes alone: insert keeps the value already there, and both sides are looked up
  // afresh below. The map gives the differences in index order.
  ColourTable all = before;
  all.insert(after.begin(), after.end());
  for (const auto& [index, unused] : all) {
    const std::string was = side(before, index);
    const std::string now = side(after, index);
    if (was != now)
      out.push_back(std::to_string(index).append(": ").append(was).append(" -> ").append(now));
  }
  return out;
}

namespace {

bool within(Rgb8 a, Rgb8 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Repeats each source pixel n times across, so with n = 2 column 5 comes from column 2. Rows
// follow terminal::source_row, which must stay inside the frame.
Image scaled_frame(const Image& frame, int n) {
  Image out{frame.width * n, terminal::kPixelUnitHeight * n, {}};
  out.pixels.reserve(static_cast<std::size_t>(out.width * out.height));
  for (int y = 0; y < out.height; ++y) {
    const int source = terminal::source_row(y, n);
    for (int x = 0; x < out.width; ++x) {
      out.pixels.push_back(frame.pixels[static_cast<std::size_t>(source * frame.width + x / n)]);
    }
  }
  return out;
}

// The caller must make sure that the part lies wholly inside the shot at (x, y); nothing is
// checked here.
bool shows_at(const Image& shot, const Image& part, int x, int y, int tolerance) {
  for (int row = 0; row < part.height; ++row) {
    for (int col = 0; col < part.width; ++col) {
      if (!within(shot.pixels[static_cast<std::size_t>((y + row) * shot.width + x + col)],
                  part.pixels[static_cast<std::size_t>(row * part.width + col)], tolerance)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Tries the largest scale that fits the width first, such as 3, 2, 1 for a shot 1000 wide and a
// frame 320 wide, because a plain area could match at a smaller scale too. Within a scale the
// topmost, then leftmost match wins. The frame's width must not be 0; a frame wider than the shot
// gives nullopt.
std::optional<FramePlace> find_scaled_frame(const Image& shot, const Image& frame, int tolerance) {
  for (int n = shot.width / frame.width; n >= 1; --n) {
    const Image part = scaled_frame(frame, n);
    // The first row's first and last pixels pick the candidates before a whole comparison.
    const Rgb8 first = part.pixels.front(),
               last = part.pixels[static_cast<std::size_t>(part.width - 1)];
    // These bounds keep every comparison inside the shot, and a part that is too tall gets no turn
    // at all.
    for (int y = 0; y + part.height <= shot.height; ++y) {
      for (int x = 0; x + part.width <= shot.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * shot.width + x);
        if (within(shot.pixels[at], first, tolerance) &&
            within(shot.pixels[at + static_cast<std::size_t>(part.width - 1)], last, tolerance) &&
            shows_at(shot, part, x, y, tolerance)) {
          return FramePlace{n, x, y};
        }
      }
    }
  }
  return std::nullopt;
}

// Counts changes from one row to the next, not different rows: A, A, B, A gives 2, and a picture
// of one colour gives 0.
std::size_t distinct_rows(const Image& image) {
  const auto width = static_cast<std::size_t>(image.width);
  std::size_t rows = 0;
  for (std::size_t y = 1; y < static_cast<std::size_t>(image.height); ++y) {
    const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y * width);
    if (!std::equal(row, row + static_cast<std::ptrdiff_t>(width),
                    row - static_cast<std::ptrdiff_t>(width))) {
      ++rows;
    }
  }
  return rows;
}

}  // namespace matrix
