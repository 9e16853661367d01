#pragma once
// What a terminal's screenshots and colour-table replies show: small pure functions, so the
// matrix's verdicts can be tested without a terminal.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vga.h"

namespace matrix {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb8> pixels;  // row by row
};

// Pixels within `tolerance` of the colour in each of red, green and blue.
std::size_t count_colour(const Image& image, Rgb8 colour, int tolerance = 0);
// How wide (as a share of the image's width) new text in `fg` on `bg` spreads: the pixel
// pairs side by side, one within `tolerance` of fg and one exactly bg, that were not so in
// `before`. A line of text spans many columns, a cursor one; 0 when the sizes differ.
double new_text_span(const Image& before, const Image& now, Rgb8 fg, Rgb8 bg, int tolerance);

// The share of pixels that differ; 1 when the sizes differ.
double changed_fraction(const Image& a, const Image& b);
// The rows that differ from the row above: how many pixel rows a picture shows apart (half
// blocks in 40 text rows give at most 80).
std::size_t distinct_rows(const Image& image);

// Where a pixel terminal shows the 320x200 `frame`: scaled n times across and 1.2n times
// down (rows by y * 5 / 6n), every pixel within `tolerance` in each component. The largest
// n found, and the image's top-left corner in `shot`.
struct FramePlace {
  int scale = 0, x = 0, y = 0;
  bool operator==(const FramePlace&) const = default;
};
std::optional<FramePlace> find_scaled_frame(const Image& shot, const Image& frame, int tolerance);

// "rrggbb".
std::string hex_colour(Rgb8 colour);
// "rrggbb 12.5%, ..." for the most frequent colours: what a screenshot showed instead.
std::string describe_colours(const Image& image, std::size_t how_many);

// How the program colours text in a terminal: the exact VGA colours (true colour, or its
// own colour-table entries), or the nearest entry of the terminal's 256- or 16-colour table.
enum class TextColours { ExactVga, Nearest256, Nearest16 };

// The ANSI entry (red in bit 0) for VGA text colour 0..15 (blue in bit 0).
int ansi_entry(int vga_colour);

// Colour-table entries as the terminal reported them ("rgb:ffff/0000/0000").
using ColourTable = std::map<int, std::string>;

// "rgb:" with 1 to 4 hex digits per component, scaled to 8 bits.
std::optional<Rgb8> parse_colour_text(std::string_view colour_text);

// The colour the terminal shows for VGA text colour 0..15; none when the table would be
// needed but lacks the entry.
std::optional<Rgb8> shown_text_colour(int vga_colour, TextColours mode, const ColourTable& table);

// The OSC 4 replies in what a terminal sent: ESC ] 4 ; N ; colour_text, ended by BEL, ESC \ or a
// lone ESC (rxvt-unicode). Other bytes are skipped.
ColourTable parse_colour_replies(std::string_view bytes);

// Whether the bytes hold a primary device attributes reply, ESC [ ? ... c.
bool has_device_attributes_reply(std::string_view bytes);

// "N: before -> after" for every entry that differs or is missing on one side.
std::vector<std::string> table_differences(const ColourTable& before, const ColourTable& after);

}  // namespace matrix
