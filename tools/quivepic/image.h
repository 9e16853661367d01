/*
 * Keeps a picture in one flat byte vector and turns column and row into an offset into it.
 */
#pragma once
// An 8-bit indexed picture, row by row.

#include <cstddef>
#include <cstdint>
#include <vector>

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height, row-major

  Image() = default;
  Image(int w, int h, std::uint8_t fill = 0)
      : width(w),
        height(h),
        pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

  std::uint8_t& at(int x, int y) { return pixels[index(x, y)]; }
  std::uint8_t at(int x, int y) const { return pixels[index(x, y)]; }
  bool operator==(const Image&) const = default;

 private:
  // Nothing is checked here: x must be below width and y below height. At width 320, (5, 2) is
  // offset 645.
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  }
};
