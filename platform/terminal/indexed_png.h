#pragma once
// An 8-bit indexed PNG whose pixels are compressed once: a picture whose colours roll is the
// same file with another PLTE chunk, so each new palette costs 780 bytes, not a deflate.

#include <cstdint>
#include <vector>

#include "platform/terminal/graphics_render.h"

namespace terminal {

class IndexedPng {
 public:
  // `indices`: `height` rows of `width` palette indices, top row first.
  IndexedPng(int width, int height, const std::vector<std::uint8_t>& indices);
  // The whole file with `colours` as its 256-entry palette.
  std::vector<std::uint8_t> with_palette(const Colours& colours) const;

 private:
  std::vector<std::uint8_t> head_;  // signature and IHDR
  std::vector<std::uint8_t> tail_;  // IDAT and IEND
};

}  // namespace terminal
