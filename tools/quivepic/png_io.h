#pragma once
// PNG in and out for quivepic: any PNG libpng reads comes in as 8-bit RGBA, an indexed one
// also as its indices; 8-bit indexed with a palette goes out. Reads stay under libpng's user
// limits, so no header can make it take more than a 4096x4096 picture's memory.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "tools/quivepic/image.h"

// A PNG that cannot be taken; what() says why.
struct PngError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int kMaxPngSide = 4096;

// Every pixel as 8-bit R, G, B and alpha, row by row: 16-bit values scaled to 8 bits, grey
// spread to R, G and B, a palette looked up, a tRNS chunk made alpha, no alpha opaque.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4
  // "1024x768 16-bit RGBA": the file's own size and kind.
  std::string kind;
};

// Throws PngError for damaged or cut data, and past kMaxPngSide on either side.
RgbaImage decode_png_rgba(std::span<const std::uint8_t> data);

// An indexed PNG of any bit depth as 8-bit indices. Throws PngError for any other kind, for
// one larger than `max_width` x `max_height`, and for damaged or cut data.
Image decode_indexed_png(std::span<const std::uint8_t> data, int max_width, int max_height);

std::vector<std::uint8_t> encode_indexed_png(const Image& image,
                                             const std::array<Rgb8, 256>& palette);
