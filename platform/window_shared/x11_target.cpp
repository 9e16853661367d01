/*
 * Settles the id of the window an X mode draws in. The root is taken without a check, while a
 * configured id is probed by asking for its attributes under x_requests_succeed. A bad id so
 * becomes an exception naming it and the display.
 */
#include "platform/window_shared/x11_target.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <stdexcept>

#include "platform/safe_text.h"
#include "platform/window_shared/x11_errors.h"

namespace {

bool window_exists(Display* display, Window window) {
  Status got = 0;
  XWindowAttributes attributes;
  const bool clean = x_requests_succeed(
      display, [&] { got = XGetWindowAttributes(display, window, &attributes); });
  return clean && got != 0;
}

std::string hex(std::uint64_t id) {
  // Room for any id: "0x", up to 16 digits and the terminator take 19 bytes.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
  return text;
}

}  // namespace

std::string x11_display_name() {
  return safe_text(XDisplayName(nullptr));
}

std::uint64_t x11_target_window(Display* display, const WindowConfig& config) {
  if (config.placement == WindowConfig::Placement::Root) return DefaultRootWindow(display);
  if (!window_exists(display, config.foreign_window)) {
    throw std::runtime_error("no window " + hex(config.foreign_window) + " on the X display " +
                             x11_display_name());
  }
  return config.foreign_window;
}
