#pragma once
// The machine painted straight into a window's own pixel memory, for the saver full screen,
// in someone else's X window or on the root, where a renderer would scale the whole picture
// again at every frame. A palette roll changes no pixel of the picture, only colours: the
// picture's palette indices, scaled to the window by nearest pixel, are made once per
// picture and window size, and a frame is one look-up per pixel into the window's pixel
// layout. Text mode (the few moments before the picture) is scaled when its cells change:
// by nearest pixel, or by averaging where the window is smaller than its 720x400.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/video.h"

struct Pc;

// A rectangle of a window, in pixels.
struct FrameArea {
  int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 area centred in a window of the given size.
FrameArea aspect_area(int width, int height);

// How a window's memory holds a pixel: its bytes, and where each colour's bits lie in the
// pixel read as a little-endian number.
struct PixelLayout {
  int bytes = 4;
  std::uint32_t red_mask = 0xff0000;
  std::uint32_t green_mask = 0x00ff00;
  std::uint32_t blue_mask = 0x0000ff;
};

// The pixel of `layout` nearest an 8-bit colour.
std::uint32_t pixel_of(const PixelLayout& layout, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// A window's pixel memory: `height` rows of `width` pixels, `pitch` bytes apart.
struct PixelRows {
  std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  std::size_t pitch = 0;
  PixelLayout layout;
};

// A picture's palette indices scaled to an area, a byte a pixel: the rows of distinct
// picture rows, and for each area row whether it repeats the one above.
struct ScaledIndices {
  std::vector<std::uint8_t> indices;
  std::vector<bool> repeats;
};

// Where the picture goes in the pixel memory: its largest 4:3 area, black around it, or
// the whole of it at the machine's own size, for a server that scales it itself.
enum class FrameFit { Aspect, Whole };

class FramePainter {
 public:
  explicit FramePainter(FrameFit fit = FrameFit::Aspect) : fit_(fit) {}

  // Paints the machine into `rows`: anew where it `changed` since the last paint, or
  // everything, black around the picture, where the memory is `fresh` (new, or of another
  // size). Returns the part to send to the window; empty when nothing was painted.
  FrameArea paint(const Pc& pc, bool cursor_on, bool changed, const PixelRows& rows, bool fresh);

 private:
  void paint_graphics(const Pc& pc, const PixelRows& rows);
  void paint_text(const TextScreen& text, bool cursor_on, const PixelRows& rows);
  // The picture's indices for the area, where the picture or the area changed.
  void scale_indices(const VideoMemory& picture);

  FrameFit fit_;
  FrameArea area_;  // the part of the memory the picture fills
  // The mode 13h picture the indices were scaled from, and the indices.
  std::vector<std::uint8_t> picture_;
  ScaledIndices scaled_;
  std::vector<std::uint8_t> text_rgb_;
  std::vector<std::uint8_t> text_rgba_;  // text averaged down to a small area
};
