#pragma once
// Mode 13h through the kitty graphics protocol: the frame as an indexed PNG (f=100) whose
// palette is the DAC, base64 in chunks of 4096 bytes (m=1 until the last, m=0), every
// command with q=2 so the terminal sends nothing back. A roll changes only the palette, so
// the pixels are compressed once per picture and placement (KittyPicture) and each update
// sends them with the DAC of the moment.
//
// The image carries the pixels already scaled (pixel_layout.h) and is shown at its own
// size: a terminal scales an image to whole cells (c=, r=), which rarely make exactly
// 320n x 240n, so source pixels would come out of uneven sizes; whatever filter the
// terminal scales with, scaled pixels stay exact.
//
// Sending an image under the id on screen deletes it first, so the picture would blank on
// every update: two ids take turns, the new image placed before the old one is deleted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/graphics_render.h"
#include "platform/terminal/indexed_png.h"
#include "platform/terminal/pixel_layout.h"
#include "platform/terminal/pixel_renderer.h"

namespace terminal {

inline constexpr std::uint32_t kKittyFirstImageId = 0x51560001;  // then one more
inline constexpr std::size_t kKittyChunkBytes = 4096;

// The frame buffer (320 x 200) scaled as `placement` says, as the PNG the updates send.
class KittyPicture {
 public:
  KittyPicture(const std::uint8_t* pixels, const PixelPlacement& placement);

  const PixelPlacement& placement() const { return placement_; }
  // The PNG with `colours` as its palette.
  std::vector<std::uint8_t> png(const Colours& colours) const { return png_.with_palette(colours); }

 private:
  PixelPlacement placement_;
  IndexedPng png_;
};

class KittyImages {
 public:
  // One update: `picture` in `colours` at its placement, under the id not on screen; then
  // the image shown so far deleted.
  std::string update(const KittyPicture& picture, const Colours& colours);
  // Deletes our images (for leaving mode 13h); the next update starts afresh.
  std::string remove();
  // The id of the image on screen, 0 for none.
  std::uint32_t shown_id() const { return shown_; }

 private:
  std::uint32_t shown_ = 0;
};

// Kitty images lie above the cells: a clear leaves them, so they are deleted by id.
class KittyRenderer final : public PixelRenderer {
 public:
  void encode(const std::uint8_t* pixels, const PixelPlacement& placement) override {
    picture_.emplace(pixels, placement);
  }
  std::optional<PixelPlacement> encoded_at() const override {
    return picture_ ? std::optional(picture_->placement()) : std::nullopt;
  }
  std::string render(const Colours& colours) override { return images_.update(*picture_, colours); }
  std::string remove() override { return images_.remove(); }
  std::string undo() const override;
  void drop() override { picture_.reset(); }

 private:
  std::optional<KittyPicture> picture_;
  KittyImages images_;
};

// Asks whether a 1x1 image sent as update() sends pictures is accepted: the terminal
// answers ESC _ G i=<id> ; OK ESC \ or an error.
std::string kitty_query(std::uint32_t id);

// Deletes both of our ids, image data included, whatever is on screen: for every way out.
const std::string& kitty_delete_ours();

}  // namespace terminal
