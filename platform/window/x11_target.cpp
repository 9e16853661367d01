/*
 * Picks the X window to draw in, over a connection closed again on return: the root for that
 * placement, otherwise the configured window once the server confirms it exists.
 */
#include "platform/window/x11_target.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

bool request_failed = false;

int note_failure(Display*, XErrorEvent*) {
  request_failed = true;
  return 0;
}

bool window_exists(Display* display, Window window) {
  request_failed = false;
  // Xlib's default handler ends the process on an error such as BadWindow, so one that just sets a
  // flag stands in during the query.
  const XErrorHandler previous = XSetErrorHandler(note_failure);
  XWindowAttributes attributes;
  const Status got = XGetWindowAttributes(display, window, &attributes);
  // Waits until the server has handled the query, so its error arrives before the previous handler
  // is back.
  XSync(display, False);
  XSetErrorHandler(previous);
  return got != 0 && !request_failed;
}

std::string hex(std::uint64_t id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
  return text;
}

}  // namespace

std::string x11_display_name() {
  return XDisplayName(nullptr);
}

std::uint64_t x11_target_window(const WindowConfig& config) {
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) throw std::runtime_error("cannot open the X display " + x11_display_name());
  if (config.placement == WindowConfig::Placement::Root) return DefaultRootWindow(display.get());
  if (!window_exists(display.get(), config.foreign_window)) {
    throw std::runtime_error("no window " + hex(config.foreign_window) + " on the X display " +
                             x11_display_name());
  }
  return config.foreign_window;
}
