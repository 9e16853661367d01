#pragma once
// One way of showing mode 13h as a pixel image: sixel or kitty graphics, each in its own
// file. A roll changes only the colours, so a picture is encoded once per picture and
// placement, and each update renders that encoding with the colours of the moment.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/capabilities.h"
#include "platform/terminal/graphics_render.h"
#include "platform/terminal/pixel_layout.h"

namespace terminal {

class PixelRenderer {
 public:
  virtual ~PixelRenderer() = default;

  // `pixels` is the frame buffer, 320 x 200; the placement one place_pixels() gave.
  virtual void encode(const std::uint8_t* pixels, const PixelPlacement& placement) = 0;
  // Where the encoded picture goes; nothing before the first encode() or after drop().
  virtual std::optional<PixelPlacement> encoded_at() const = 0;
  // One update: the encoded picture in `colours`, at its placement.
  virtual std::string render(const Colours& colours) = 0;
  // Takes the picture off the screen, for a clear that would leave it there.
  virtual std::string remove() = 0;
  // What undoes the pictures on the screen now, at the exit.
  virtual std::string undo() const = 0;
  // Forgets the encoding: the picture's pixels may change before it shows again.
  virtual void drop() = 0;
};

// The renderer of a pixel mode; none for the other modes.
std::unique_ptr<PixelRenderer> make_pixel_renderer(GraphicsMode mode);

// What every way out sends in `mode`, whatever is on the screen: a signal's exit cannot ask
// the renderer.
std::string_view pixel_exit_undo(GraphicsMode mode);

}  // namespace terminal
