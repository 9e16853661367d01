#pragma once
// A small sixel decoder for the tests: one DCS ... q ... ST image into the colour register
// each pixel was drawn with and the registers' definitions. It reads any valid sixel, not
// only ours, and refuses what a terminal would not take.

#include <array>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/vga.h"

struct DecodedSixel {
  std::string_view parameters;  // between ESC P and q
  int width = 0, height = 0;    // the raster attributes
  int aspect_numerator = 0, aspect_denominator = 0;
  std::vector<int> pixels;                    // register per pixel, row by row; -1 where none drew
  std::map<int, std::array<int, 3>> percent;  // register -> red, green, blue in percent
  bool drawn_outside = false;                 // a sixel beyond the raster attributes' size
  int overdrawn = 0;                          // pixels drawn more than once

  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  // A register's colour as a terminal turns percent into 8 bits.
  Rgb8 colour(int reg) const;
};

struct SixelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// `image` starts with ESC P and ends with ESC \ .
DecodedSixel decode_sixel(std::string_view image);
