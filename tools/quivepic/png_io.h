#pragma once
// PNG in and out for quivepic: 8-bit indexed or 8-bit grey pictures in (their index or
// grey values are the colour indices), 8-bit indexed with a palette out.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/vga.h"
#include "tools/quivepic/image.h"

// A PNG that cannot be taken; what() says why.
struct PngError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws PngError for anything but an 8-bit indexed or 8-bit grey PNG of at most
// `max_width` x `max_height`, and for damaged or cut data.
Image decode_png(std::span<const std::uint8_t> data, int max_width, int max_height);

std::vector<std::uint8_t> encode_indexed_png(const Image& image,
                                             const std::array<Rgb8, 256>& palette);
