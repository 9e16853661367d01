/*
 * Opens the default X display just long enough to read its root window's id.
 */
#include "platform/window/x11_root.h"

#include <X11/Xlib.h>

#include <stdexcept>

std::uint64_t x11_root_window() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("no X display to draw on");
  const std::uint64_t root = DefaultRootWindow(display);
  XCloseDisplay(display);
  return root;
}
