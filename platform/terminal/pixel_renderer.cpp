/*
 * Chooses, by graphics mode, the object that draws pixel images and the bytes an exit sends.
 */
#include "platform/terminal/pixel_renderer.h"

#include "platform/terminal/kitty_render.h"
#include "platform/terminal/sixel_render.h"

namespace terminal {

std::unique_ptr<PixelRenderer> make_pixel_renderer(GraphicsMode mode) {
  if (mode == GraphicsMode::Sixel) return std::make_unique<SixelRenderer>();
  if (mode == GraphicsMode::Kitty) return std::make_unique<KittyRenderer>();
  // Null makes the Presenter draw the picture with cells.
  return nullptr;
}

std::string_view pixel_exit_undo(GraphicsMode mode) {
  return mode == GraphicsMode::Kitty ? std::string_view(kitty_delete_ours()) : std::string_view();
}

}  // namespace terminal
