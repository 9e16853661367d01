#include "platform/x11/x11_scaler.h"

#include <stdexcept>

namespace {

// RENDER's format for the window's pixels, and their depth; no format where the window is
// gone or RENDER has none for its visual.
XRenderPictFormat* format_of(Display* display, Window window, int* depth = nullptr) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return nullptr;
  if (depth != nullptr) *depth = attributes.depth;
  return XRenderFindVisualFormat(display, attributes.visual);
}

// a / b in RENDER's 16.16 fixed point, rounded up: a window pixel's centre then maps to no
// earlier a picture pixel than it does in exact arithmetic.
XFixed ratio(int a, int b) {
  return static_cast<XFixed>((static_cast<long long>(a) * 65536 + b - 1) / b);
}

}  // namespace

bool X11Scaler::available(Display* display, Window window) {
  int event = 0, error = 0;
  return XRenderQueryExtension(display, &event, &error) == True &&
         format_of(display, window) != nullptr;
}

X11Scaler::X11Scaler(Display* display, Window window, int width, int height)
    : display_(display), width_(width), height_(height) {
  int depth = 0;
  XRenderPictFormat* format = format_of(display, window, &depth);
  if (format == nullptr) throw std::runtime_error("cannot read the window's pixel format");
  pixmap_ = XCreatePixmap(display, window, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), static_cast<unsigned>(depth));
  // Samples a hair past the last row or column take it, not black.
  XRenderPictureAttributes attributes{};
  attributes.repeat = RepeatPad;
  source_ = XRenderCreatePicture(display, pixmap_, format, CPRepeat, &attributes);
  window_ = XRenderCreatePicture(display, window, format, 0, nullptr);
}

X11Scaler::~X11Scaler() {
  XRenderFreePicture(display_, window_);
  XRenderFreePicture(display_, source_);
  XFreePixmap(display_, pixmap_);
}

void X11Scaler::scale_to(const FrameArea& area, bool smooth) {
  if (area.w == scaled_to_.w && area.h == scaled_to_.h && smooth == smooth_) return;
  // Maps the window's pixels to the picture's: the picture's size over the area's, and a
  // hair more, so that a window pixel whose centre falls on a picture pixel's edge takes the
  // pixel after it, as in nearest() (RENDER takes the one before).
  XTransform transform{
      {{ratio(width_, area.w), 0, 1}, {0, ratio(height_, area.h), 1}, {0, 0, XDoubleToFixed(1)}}};
  XRenderSetPictureTransform(display_, source_, &transform);
  XRenderSetPictureFilter(display_, source_, smooth ? FilterGood : FilterNearest, nullptr, 0);
  scaled_to_ = area;
  smooth_ = smooth;
}

void X11Scaler::draw(const FrameArea& area, bool smooth) {
  scale_to(area, smooth);
  XRenderComposite(display_, PictOpSrc, source_, None, window_, 0, 0, 0, 0, area.x, area.y,
                   static_cast<unsigned>(area.w), static_cast<unsigned>(area.h));
}
