#pragma once
// Mode 13h as terminal output: 320x200 in upper-half-block cells (one cell is one pixel
// wide and two high), scaled to the largest 4:3 area that fits and centred, sampling
// source pixels. Palette mode writes the frame buffer's own colour indices and sets the
// terminal's colour table with OSC 4; the other modes colour the cells through the DAC.

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/capabilities.h"
#include "platform/vga.h"

namespace terminal {

using Colours = std::array<Rgb8, 256>;  // the DAC as shown, 8 bits a component

Colours colours_of(const Dac& dac);

struct PictureArea {
  int left = 0, top = 0;    // in cells
  int width = 0, rows = 0;  // in cells; the picture is width x 2*rows pixels
  bool operator==(const PictureArea&) const = default;
};
// The picture in cells never takes more rows than the frame's 100 pixel pairs: a terminal
// that reports 65535x65535 costs what a 400x120 one does.
inline constexpr int kMostPictureRows = 100;
// The largest 4:3 area of half-block cells in `cols` x `rows`, centred.
PictureArea fit_picture(int cols, int rows);

// How each colour index is written: its SGR parameters as foreground and background,
// and a key that is equal when two indices look the same.
struct ColourCode {
  std::uint32_t key = 0;
  std::uint8_t fg_length = 0, bg_length = 0;
  std::array<char, 20> fg{}, bg{};
};
using ColourCodes = std::array<ColourCode, 256>;

// Palette mode: the index itself ("38;5;i").
const ColourCodes& indexed_codes();
// Truecolor or 256 mode: the DAC colour of each index, exact or the nearest of 16..255.
ColourCodes colour_codes(const Colours& colours, GraphicsMode mode);

// The picture, cell by cell; `pixels` is the frame buffer, 320 x 200. Without half blocks
// (a terminal that decodes no UTF-8) each cell is a space in the colour of its upper pixel.
std::string render_picture(const std::uint8_t* pixels, const PictureArea& area,
                           const ColourCodes& codes, bool half_blocks = true);

// The colour sets for the entries of `wanted` that differ from `shown` (all of them when
// `shown` is null), ending so that every terminal shows them; empty when none differ.
std::string render_palette(const Colours* shown, const Colours& wanted, ColourSyntax syntax);

}  // namespace terminal
