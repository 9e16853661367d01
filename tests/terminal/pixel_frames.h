#pragma once
// Frames and DACs for the pixel renderers' tests, and the frame as the scaling rule shows it.

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/graphics_render.h"
#include "platform/terminal/pixel_layout.h"
#include "platform/vga.h"
#include "platform/video.h"

namespace pixel_frames {

using Frame = std::vector<std::uint8_t>;

// Every pixel says where it came from: neighbours differ across and down, runs are short.
inline Frame gradient() {
  Frame f(kScreenBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      f[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(x + 3 * y);
    }
  }
  return f;
}

// Wide areas of one colour with a single-pixel line across and down, as a picture has.
inline Frame blocks() {
  Frame f(kScreenBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool line = x == 101 || y == 77;
      f[static_cast<std::size_t>(y * kScreenWidth + x)] =
          static_cast<std::uint8_t>(line ? 255 : 16 + x / 40 + 8 * (y / 50));
    }
  }
  return f;
}

// Incompressible: many kitty chunks.
inline Frame noise() {
  std::mt19937 random(15);
  Frame f(kScreenBytes);
  for (std::uint8_t& p : f) p = static_cast<std::uint8_t>(random());
  return f;
}

// The index the frame shows at image pixel (x, y) for scale n.
inline std::uint8_t scaled(const Frame& f, int x, int y, int n) {
  return f[static_cast<std::size_t>(terminal::source_row(y, n) * kScreenWidth + x / n)];
}

// The frame scaled at n as RGB, as kitty gets it.
inline std::vector<std::uint8_t> scaled_rgb(const Frame& frame, int n,
                                            const terminal::Colours& colours) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < terminal::kPixelUnitHeight * n; ++y) {
    for (int x = 0; x < terminal::kPixelUnitWidth * n; ++x) {
      const Rgb8 c = colours[scaled(frame, x, y, n)];
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  }
  return rgb;
}

// Six-bit values 0 to 63 all appear, in distinct mixes per index; `shift` rolls them.
inline Dac dac(int shift) {
  Dac d;
  for (int i = 0; i < 256; ++i) {
    const int v = (i + shift) % 256;
    d.stored[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(v % 64),
                                             static_cast<std::uint8_t>(63 - v % 64),
                                             static_cast<std::uint8_t>(v / 4)};
  }
  return d;
}

}  // namespace pixel_frames

namespace pixel_frames {

// The row and column (0-based) of the CSI row ; col H that `bytes` starts with; the rest
// of the bytes after it in `rest`.
inline std::pair<int, int> leading_cursor_move(std::string_view bytes, std::string_view& rest) {
  int row = 0, col = 0, consumed = 0;
  if (std::sscanf(std::string(bytes.substr(0, 16)).c_str(), "\x1b[%d;%dH%n", &row, &col,
                  &consumed) != 2 ||
      consumed == 0) {
    rest = bytes;
    return {-1, -1};
  }
  rest = bytes.substr(static_cast<std::size_t>(consumed));
  return {row - 1, col - 1};
}

}  // namespace pixel_frames
