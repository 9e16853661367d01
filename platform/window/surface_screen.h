#pragma once
// The machine drawn straight into the window's own SDL surface, for the saver full screen:
// the frame painter's look-up per pixel (platform/frame/frame_painter.h) instead of SDL's
// renderer scaling the whole picture again at every frame.

#include <SDL_rect.h>
#include <SDL_surface.h>
#include <SDL_video.h>

#include "platform/frame/frame_painter.h"

struct Pc;

class SurfaceScreen {
 public:
  explicit SurfaceScreen(SDL_Window* window) : window_(window) {}

  // Sends the machine to the window: drawn anew where it `changed` since the last show or
  // the window's size did, the surface as it is otherwise (the window was exposed).
  void show(const Pc& pc, bool cursor_on, bool changed);

 private:
  // Whether the surface is not the one last drawn in.
  bool take_surface(SDL_Surface* surface);

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the one drawn in, as SDL gave it
  SDL_Point size_{};                // its size then
  FramePainter painter_;
};
