#pragma once
// A PNG read back with libpng as stored: its header, PLTE and raw rows.

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga.h"

struct PngFile {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
  std::vector<Rgb8> palette;
  std::vector<std::vector<std::uint8_t>> rows;
};

// `pixels` (w x h, in libpng's simple-API `format`, such as PNG_FORMAT_RGBA) as a PNG,
// written by libpng at its default level.
std::vector<std::uint8_t> png_of_pixels(int w, int h, png_uint_32 format,
                                        const std::vector<std::uint8_t>& pixels);

// The signature and the IHDR chunk of a PNG, then only the first 8 bytes of an IDAT chunk
// (its length, 0, and its type): all a reader sees before it inflates a pixel.
std::vector<std::uint8_t> png_header_only(png_uint_32 w, png_uint_32 h, int bit_depth,
                                          int color_type, bool interlaced = false);

// ok is false when the file cannot be opened or is no PNG.
PngFile read_png(const std::string& path);
PngFile read_png_bytes(const std::vector<std::uint8_t>& bytes);

// Each pixel's colour, row by row: through the palette of an 8-bit indexed PNG, else as its
// 8-bit RGB. Throws std::runtime_error for any other kind, or an index beyond the palette.
std::vector<Rgb8> pixel_colours(const PngFile& png);
