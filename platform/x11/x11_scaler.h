#pragma once
// The server's own scaling (RENDER): the machine's picture at its own size in a pixmap,
// drawn into the window's 4:3 area by the server. A frame then sends 320x200 pixels, not the
// window's, and a server with a graphics card scales them there.

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include "platform/frame/frame_painter.h"

class X11Scaler {
 public:
  // Whether the server can scale into `window`: RENDER, with a format for its visual.
  static bool available(Display* display, Window window);

  // A pixmap of width x height for `window`. Throws std::runtime_error when the window is
  // gone.
  X11Scaler(Display* display, Window window, int width, int height);
  ~X11Scaler();
  X11Scaler(const X11Scaler&) = delete;
  X11Scaler& operator=(const X11Scaler&) = delete;

  // Where the picture goes before it is drawn.
  Drawable pixmap() const { return pixmap_; }
  // Draws the pixmap into `area` of the window, by nearest pixel, or smoothed where
  // `smooth` (text smaller than its own size, whose thin lines nearest pixel would drop).
  void draw(const FrameArea& area, bool smooth);

 private:
  void scale_to(const FrameArea& area, bool smooth);

  Display* display_;
  int width_, height_;
  Pixmap pixmap_ = 0;
  Picture source_ = 0;   // the pixmap, as RENDER reads it
  Picture window_ = 0;   // the window, as RENDER writes it
  FrameArea scaled_to_;  // the area the source's transform is for
  bool smooth_ = false;
};
