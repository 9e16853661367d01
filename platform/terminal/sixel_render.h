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
#include <optional>
#include <string>

#include "platform/terminal/graphics_render.h"
#include "platform/terminal/pixel_layout.h"
#include "platform/terminal/pixel_renderer.h"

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

// A sixel image is drawn into the cells: a clear takes it away, nothing needs undoing.
class SixelRenderer final : public PixelRenderer {
 public:
  void encode(const std::uint8_t* pixels, const PixelPlacement& placement) override {
    image_.emplace(pixels, placement);
  }
  std::optional<PixelPlacement> encoded_at() const override {
    return image_ ? std::optional(image_->placement()) : std::nullopt;
  }
  std::string render(const Colours& colours) override { return image_->render(colours); }
  std::string remove() override { return {}; }
  std::string undo() const override { return {}; }
  void drop() override { image_.reset(); }

 private:
  std::optional<SixelImage> image_;
};

}  // namespace terminal
