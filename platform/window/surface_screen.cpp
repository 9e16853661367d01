/*
 * Each show asks SDL for the window's surface again, checks it against the one last drawn in, has
 * the painter write into its pixels and sends one rectangle to the window.
 */
#include "platform/window/surface_screen.h"

#include "platform/window/sdl_error.h"

namespace {

// The view borrows SDL's pixels, which a resize of the window invalidates, so it is built anew for
// each show.
PixelRows rows_of(SDL_Surface* surface) {
  const SDL_PixelFormat* f = surface->format;
  return PixelRows{static_cast<std::uint8_t*>(surface->pixels), surface->w, surface->h,
                   static_cast<std::size_t>(surface->pitch),
                   PixelLayout{f->BytesPerPixel, f->Rmask, f->Gmask, f->Bmask}};
}

}  // namespace

bool SurfaceScreen::take_surface(SDL_Surface* surface) {
  // A new surface may come at the old one's address, so the size is compared too.
  if (surface == surface_ && surface->w == size_.x && surface->h == size_.y) return false;
  surface_ = surface;
  size_ = {surface->w, surface->h};
  return true;
}

void SurfaceScreen::show(const Pc& pc, bool cursor_on, bool changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) throw_sdl_error("cannot draw in the window");
  const bool fresh = take_surface(surface);
  const FrameArea sent = painter_.paint(pc, cursor_on, changed, rows_of(surface), fresh);
  // Exposed: the surface as it is, the picture's part of it.
  const FrameArea area = sent.w > 0 ? sent : aspect_area(surface->w, surface->h);
  const SDL_Rect rect{area.x, area.y, area.w, area.h};
  SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
}
