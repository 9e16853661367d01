/*
 * Turns a frame of colour indices into text for a terminal, two pixels to a cell. The SGR
 * parameters of all 256 indices are prepared first, by indexed_codes or colour_codes, so drawing a
 * cell is a lookup and a comparison of keys. render_picture samples the frame over the area from
 * fit_picture and passes each pair of pixels to a CellWriter, which sends a colour only when its
 * key changes. With indexed_codes the cells name bare indices, so their look depends on the table
 * that render_palette sets.
 */
#include "platform/terminal/graphics_render.h"

#include <algorithm>
#include <string_view>

#include "platform/terminal/escape_codes.h"
#include "platform/video.h"

namespace terminal {
namespace {

constexpr std::string_view kUpperHalfBlock = "\u2580";

// Cuts off silently at 20 bytes. The longest text built here, 48;2;255;255;255, takes 16.
void set_text(std::array<char, 20>& to, std::uint8_t& length, const std::string& text) {
  length = static_cast<std::uint8_t>(std::min(text.size(), to.size()));
  std::copy_n(text.begin(), length, to.begin());
}

ColourCode code_of(std::uint32_t key, std::string_view fg_prefix, std::string_view bg_prefix,
                   const std::string& value) {
  ColourCode c;
  // One key stands for both forms, so equal keys must mean the same look in front and behind;
  // CellWriter relies on this to skip colours and to draw blanks.
  c.key = key;
  set_text(c.fg, c.fg_length, std::string(fg_prefix) + value);
  set_text(c.bg, c.bg_length, std::string(bg_prefix) + value);
  return c;
}

// The nearest VGA text colour, written as text writes it: no bold in 8 colours, since the
// picture's colours must look the same in front and behind.
ColourCode text_colour_code(Rgb8 rgb, ColourDepth depth) {
  const int n = nearest_text_colour(rgb, depth == ColourDepth::Colour8 ? 8 : 16);
  std::string fg, bg;
  append_text_colour(fg, n, false, depth);
  append_text_colour(bg, n, true, depth);
  return code_of(static_cast<std::uint32_t>(n), fg, bg, "");
}

std::string number_text(unsigned v) {
  std::string s;
  append_number(s, v);
  return s;
}

// Writes cells, remembering the colours the terminal has set so only changes go out.
class CellWriter {
 public:
  // Keeps references to both arguments, so they must outlive the writer.
  CellWriter(std::string& out, const ColourCodes& codes) : out_(out), codes_(codes) {}

  void cell(std::uint8_t top, std::uint8_t bottom) {
    const ColourCode& t = codes_[top];
    const ColourCode& b = codes_[bottom];
    // Compares keys, not indices, so two indices that come out as the same colour also make a
    // blank. The foreground is left as it was, and fg_ stays true for the next cell.
    if (t.key == b.key) {
      // A blank shows only the background.
      if (bg_ != t.key) set(nullptr, &t);
      out_.push_back(' ');
      return;
    }
    if (fg_ != t.key || bg_ != b.key) set(fg_ != t.key ? &t : nullptr, bg_ != b.key ? &b : nullptr);
    out_ += kUpperHalfBlock;
  }

 private:
  // At least one pointer must be non-null: with no parameters the sequence would be a full reset,
  // and fg_ and bg_ would no longer match the terminal.
  void set(const ColourCode* fg, const ColourCode* bg) {
    out_ += kCsi;
    if (fg) {
      out_.append(fg->fg.data(), fg->fg_length);
      fg_ = fg->key;
    }
    if (fg && bg) out_.push_back(';');
    if (bg) {
      out_.append(bg->bg.data(), bg->bg_length);
      bg_ = bg->key;
    }
    out_.push_back('m');
  }

  // Keys are unsigned 32-bit values held in 64 bits, so -1 equals none of them and the first cell
  // sends its colours.
  static constexpr std::int64_t kUnknown = -1;
  std::string& out_;
  const ColourCodes& codes_;
  std::int64_t fg_ = kUnknown, bg_ = kUnknown;
};

}  // namespace

Colours colours_of(const Dac& dac) {
  Colours c;
  for (int i = 0; i < 256; ++i) {
    const DacEntry e = dac.shown(i);
    c[static_cast<std::size_t>(i)] = {dac_to_8bit(e.r), dac_to_8bit(e.g), dac_to_8bit(e.b)};
  }
  return c;
}

PictureArea fit_picture(int cols, int rows) {
  PictureArea a;
  // 4:3 in square pixels: width = 4/3 of the height, the height being two per cell row;
  // never more rows than the frame has pixel pairs, whatever size the terminal reports.
  a.width = std::max(1, std::min({cols, rows * 8 / 3, kMostPictureRows * 8 / 3}));
  // Rounds 3/8 of the width to the nearest row. At 80 x 24 the width is min(80, 64, 266) = 64, the
  // rows are 196 / 8 = 24 and left is 8. The lower bound of 1 keeps a terminal that reports zero
  // from causing a division by zero in render_picture.
  a.rows = std::max(1, (a.width * 3 + 4) / 8);
  a.left = std::max(0, (cols - a.width) / 2);
  a.top = std::max(0, (rows - a.rows) / 2);
  return a;
}

const ColourCodes& indexed_codes() {
  static const ColourCodes codes = [] {
    ColourCodes c;
    // The key is the index itself, so two indices that share a colour now still count as
    // different; a later palette may part them while the cells stay as drawn.
    for (unsigned i = 0; i < 256; ++i) c[i] = code_of(i, "38;5;", "48;5;", number_text(i));
    return c;
  }();
  return codes;
}

ColourCodes colour_codes(const Colours& colours, GraphicsMode mode) {
  ColourCodes c;
  for (std::size_t i = 0; i < 256; ++i) {
    const Rgb8 rgb = colours[i];
    if (mode == GraphicsMode::Colour256) {
      // Different DAC colours can land on one entry; they then share a key, and no colour change
      // is sent between them.
      const int n = nearest_256(rgb);
      c[i] = code_of(static_cast<std::uint32_t>(n), "38;5;", "48;5;",
                     number_text(static_cast<unsigned>(n)));
    } else if (mode == GraphicsMode::Colour16 || mode == GraphicsMode::Colour8) {
      c[i] = text_colour_code(
          rgb, mode == GraphicsMode::Colour8 ? ColourDepth::Colour8 : ColourDepth::Colour16);
    } else {
      const std::string value =
          number_text(rgb.r) + ';' + number_text(rgb.g) + ';' + number_text(rgb.b);
      // Packs the colour into 24 bits, so keys match just when the colours are identical: 255,
      // 128, 0 gives 0xff8000.
      c[i] = code_of(static_cast<std::uint32_t>(rgb.r << 16 | rgb.g << 8 | rgb.b), "38;2;", "48;2;",
                     value);
    }
  }
  return c;
}

std::string render_picture(const std::uint8_t* pixels, const PictureArea& area,
                           const ColourCodes& codes, bool half_blocks) {
  std::string out;
  out.reserve(static_cast<std::size_t>(area.width * area.rows) * 12);
  const int pixel_rows = area.rows * 2;
  CellWriter writer(out, codes);  // a cursor move keeps the colours set
  for (int row = 0; row < area.rows; ++row) {
    append_cursor_to(out, area.top + row, area.left);
    // Multiplying before dividing spreads the samples over the whole height and keeps them inside
    // it. With 24 cell rows there are 48 pixel rows, and the last cell reads source rows 46 * 200
    // / 48 = 191 and 47 * 200 / 48 = 195.
    const std::uint8_t* top = pixels + (2 * row * kScreenHeight / pixel_rows) * kScreenWidth;
    const std::uint8_t* bottom =
        pixels + ((2 * row + 1) * kScreenHeight / pixel_rows) * kScreenWidth;
    for (int col = 0; col < area.width; ++col) {
      const int x = col * kScreenWidth / area.width;
      // Passing the upper pixel twice makes the keys equal, so the writer takes its blank path and
      // no UTF-8 goes out.
      writer.cell(top[x], half_blocks ? bottom[x] : top[x]);
    }
  }
  return out;
}

std::string render_palette(const Colours* shown, const Colours& wanted, ColourSyntax syntax) {
  std::string out;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const Rgb8 c = wanted[i];
    if (shown != nullptr && (*shown)[i] == c) continue;
    append_colour_set(out, static_cast<unsigned>(i), c, syntax);
  }
  // One repaint after the whole run, and none when nothing changed, so an empty result means there
  // is nothing to send.
  if (!out.empty()) out += kColourTableRepaint;
  return out;
}

}  // namespace terminal
