/*
 * Finds the terminal's window on an X display, copies its pixels from the root window and types
 * keys through xdotool. Grabbing asks terminal_window afresh each time, so a window that moved or
 * changed size is found where it is now; typing asks it only until the pointer has been placed.
 * The raw X image becomes 8-bit RGB through to_image and channel, and write_png can save the
 * result.
 */
#include "tests/terminal_matrix/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <memory>

#include "tests/support/child_process.h"

namespace matrix {

namespace {

struct XImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// A window that goes away between the query and the grab is not an error to stop on.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// Scales one colour field of a pixel to 0..255, rounding to the nearest. With mask 0xF800 the
// shift is 11 and max is 31, so a field of 16 gives (16 * 255 + 15) / 31 = 132; an 8-bit field
// comes out unchanged.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  // An empty mask has no set bit for the loop below to stop at, and would make max zero.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<std::uint8_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

Image to_image(XImage& x) {
  Image image;
  image.width = x.width;
  image.height = x.height;
  image.pixels.reserve(static_cast<std::size_t>(x.width) * static_cast<std::size_t>(x.height));
  for (int row = 0; row < x.height; ++row) {
    for (int col = 0; col < x.width; ++col) {
      const unsigned long p = XGetPixel(&x, col, row);
      image.pixels.push_back(
          Rgb8{channel(p, x.red_mask), channel(p, x.green_mask), channel(p, x.blue_mask)});
    }
  }
  return image;
}

}  // namespace

XScreen::XScreen(const std::string& display)
    : name_(display), display_(XOpenDisplay(display.c_str())) {
  // The handler is global to the process; Xlib's default one would end the program on such an
  // error.
  XSetErrorHandler(ignore_x_error);
}

XScreen::~XScreen() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<WindowArea> XScreen::terminal_window() const {
  if (display_ == nullptr) return std::nullopt;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
    return std::nullopt;
  }
  std::optional<WindowArea> best;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, children[i], &a) == 0 || a.map_state != IsViewable) continue;
    // Strictly larger, so of windows equal in area the first one listed stays.
    if (!best || a.width * a.height > best->width * best->height) {
      best = WindowArea{a.x, a.y, a.width, a.height};
    }
  }
  if (children != nullptr) XFree(children);
  return best;
}

std::optional<Image> XScreen::grab_terminal() const {
  std::optional<WindowArea> area = terminal_window();
  if (!area) return std::nullopt;
  // Only the part on the screen can be read.
  const int right = std::min(area->x + area->width, DisplayWidth(display_, 0));
  const int bottom = std::min(area->y + area->height, DisplayHeight(display_, 0));
  const int x = std::max(area->x, 0);
  const int y = std::max(area->y, 0);
  // A window at x = -10 that is 100 wide leaves columns 0 to 89; one wholly off the screen leaves
  // nothing to ask for.
  if (right <= x || bottom <= y) return std::nullopt;
  const std::unique_ptr<XImage, XImageFree> shot(
      XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(right - x),
                static_cast<unsigned>(bottom - y), AllPlanes, ZPixmap));
  if (!shot) return std::nullopt;
  return to_image(*shot);
}

bool XScreen::type(const std::string& keysym) {
  const std::vector<std::string> env = {"DISPLAY=" + name_};
  // The pointer is placed once; a failed move leaves the flag false, so the next key tries again.
  if (!pointer_in_window_) {
    const std::optional<WindowArea> w = terminal_window();
    if (!w) return false;
    // Without a window manager the keyboard follows the pointer.
    pointer_in_window_ = run_child("xdotool",
                                   {"mousemove", std::to_string(w->x + w->width / 2),
                                    std::to_string(w->y + w->height / 2)},
                                   "/", env)
                             .status == 0;
  }
  return run_child("xdotool", {"key", "--clearmodifiers", keysym}, "/", env).status == 0;
}

bool write_png(const Image& image, const std::string& path) {
  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  header.width = static_cast<png_uint_32>(image.width);
  header.height = static_cast<png_uint_32>(image.height);
  header.format = PNG_FORMAT_RGB;
  static_assert(sizeof(Rgb8) == 3);
  // The row stride counts components, three a pixel with no padding, which is why Rgb8 must be
  // exactly 3 bytes.
  return png_image_write_to_file(&header, path.c_str(), 0, image.pixels.data(), image.width * 3,
                                 nullptr) != 0;
}

}  // namespace matrix
