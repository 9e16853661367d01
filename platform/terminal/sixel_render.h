#pragma once
// Mode 13h as a sixel image: the frame scaled by whole numbers (pixel_layout.h), one
// colour register per colour index. A roll changes only the DAC, so the sixel data is
// encoded once per picture and placement; each update sends the register definitions
// with the cached data.
//
// Registers take percentages: an 8-bit component v becomes the nearest whole percent,
// (v * 100 + 127) / 255 (255 is odd, so there are no halves): 0 -> 0 and 255 -> 100. The
// 64 DAC levels stay distinct (a level is 1.59 percent), and a terminal that turns the
// percent back into 8 bits lands within 1 of v where it rounds, 2 where it truncates.

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/graphics_render.h"
#include "platform/terminal/pixel_layout.h"

namespace terminal {

constexpr int sixel_percent(std::uint8_t v) {
  return (v * 100 + 127) / 255;
}

class SixelImage {
 public:
  // `pixels` is the frame buffer, 320 x 200.
  SixelImage(const std::uint8_t* pixels, const PixelPlacement& placement);

  const PixelPlacement& placement() const { return placement_; }
  // The colour selections and sixels, the same for every palette.
  const std::string& data() const { return data_; }

  // One update: the cursor to the image's corner, the image's introducer, a register for
  // every colour index the picture uses, the cached data and the string terminator.
  std::string render(const Colours& colours) const;

 private:
  PixelPlacement placement_;
  std::array<bool, 256> used_{};
  std::string data_;
};

}  // namespace terminal
