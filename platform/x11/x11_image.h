#pragma once
// The window's picture in the client, of the window's size and pixel layout, sent to the
// server with MIT-SHM where the server offers it and can reach the client's memory (a local
// server), else with XPutImage.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <vector>

#include "platform/frame/frame_painter.h"

class X11Image {
 public:
  // An image for `window` of width x height pixels, through shared memory when `shared`.
  // Throws std::runtime_error when it cannot be made.
  X11Image(Display* display, Window window, int width, int height, bool shared);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  // Whether the image went through shared memory: false where the server could not attach
  // the segment.
  bool shared() const { return shm_.shmaddr != nullptr; }
  int width() const { return image_->width; }
  int height() const { return image_->height; }
  PixelRows rows() const;
  // Sends `area` to the window. Shared, it waits for the server to have read it, so the
  // next frame cannot paint over one still on its way.
  void put(const FrameArea& area);

 private:
  bool attach(Visual* visual, int depth, int width, int height);
  void make_plain(Visual* visual, int depth, int width, int height);

  Display* display_;
  Window window_;
  GC gc_;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  std::vector<char> plain_;  // the pixels where there is no shared memory
};
