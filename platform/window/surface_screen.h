#pragma once
// The machine drawn straight into the window's own surface, for the saver full screen, in
// someone else's X window or on the root, where SDL's renderer would scale the whole
// picture again at every frame. A palette roll changes no pixel of the picture, only
// colours: the picture's palette indices, scaled to the window by nearest pixel, are made
// once per picture and window size, and a frame is one look-up per pixel into the
// surface's pixel format. Text mode (the few moments before the picture) is scaled when
// its cells change: by nearest pixel, or by averaging where the window is smaller than its
// 720x400, as WindowScreen does.

#include <SDL_rect.h>
#include <SDL_surface.h>
#include <SDL_video.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/video.h"

struct Pc;

// A picture's palette indices scaled to an area, a byte a pixel: the rows of distinct
// picture rows, and for each area row whether it repeats the one above.
struct ScaledIndices {
  std::vector<std::uint8_t> indices;
  std::vector<bool> repeats;
};

class SurfaceScreen {
 public:
  explicit SurfaceScreen(SDL_Window* window) : window_(window) {}

  // Sends the machine to the window: drawn anew where it `changed` since the last show or
  // the window's size did, the surface as it is otherwise (the window was exposed).
  void show(const Pc& pc, bool cursor_on, bool changed);

 private:
  // Whether the surface is not the one last drawn in; then it is painted black.
  bool take_surface(SDL_Surface* surface);
  void draw_graphics(const Pc& pc, SDL_Surface* surface);
  void draw_text(const TextScreen& text, bool cursor_on, SDL_Surface* surface);
  // The picture's indices for the area, where the picture or the area changed.
  void scale_indices(const VideoMemory& picture);

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the one drawn in, as SDL gave it
  SDL_Point size_{};                // its size then
  SDL_Rect area_{};                 // the picture's 4:3 part of it
  // The mode 13h picture the indices were scaled from, and the indices.
  std::vector<std::uint8_t> picture_;
  ScaledIndices scaled_;
  std::vector<std::uint8_t> text_rgb_;
};
