#pragma once
// Pixels in the client in a window's pixel layout, sent to a drawable of the server's with
// MIT-SHM where the server offers it and can reach the client's memory (a local server),
// else with XPutImage.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <vector>

#include "platform/frame/frame_painter.h"

class X11Image {
 public:
  // An image of width x height pixels in `window`'s format, for `target` (the window, or a
  // pixmap of its depth), through shared memory when `shared`. Throws std::runtime_error
  // when it cannot be made.
  X11Image(Display* display, Window window, Drawable target, int width, int height, bool shared);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  // Whether the image went through shared memory: false where the server could not attach
  // the segment.
  bool shared() const { return shm_.shmaddr != nullptr; }
  int width() const { return image_->width; }
  int height() const { return image_->height; }
  PixelRows rows() const;
  // Sends `area` to the target, at the same place there.
  void put(const FrameArea& area);
  // Waits until the server has taken what was sent: shared, the next frame cannot paint
  // over one still on its way, and a slow or distant server is sent no faster than it
  // draws.
  void finish();

 private:
  bool attach(Visual* visual, int depth, int width, int height);
  void make_plain(Visual* visual, int depth, int width, int height);

  Display* display_;
  Drawable target_;
  GC gc_;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  std::vector<char> plain_;  // the pixels where there is no shared memory
};
