#pragma once
// Where a window frontend draws and what counts as a key there: what the program asks
// of the window modules.

#include <csignal>
#include <cstdint>

#include "platform/exit_status.h"

struct WindowConfig {
  enum class Placement {
    Window,      // a window of its own
    FullScreen,  // a window of its own covering the desktop
    Foreign,     // a window someone else made (an X screen-saver daemon's)
    Root,        // the X display's root window
  };
  Placement placement = Placement::Window;
  std::uint64_t foreign_window = 0;  // the X window id, for Foreign
  // A mouse button, or the pointer moving a few pixels, arrives as a key (pointer_slack.h).
  bool mouse_is_key = false;
};

// Someone else's window or the root: where an X screen-saver daemon has its hacks draw.
// These placements are drawn by the X modes' own module (platform/x11/), through Xlib.
constexpr bool draws_elsewhere(const WindowConfig& config) {
  return config.placement == WindowConfig::Placement::Foreign ||
         config.placement == WindowConfig::Placement::Root;
}

// Where the frontend draws straight into the window's pixels, one look-up per pixel
// (platform/frame/frame_painter.h): the saver's full screen and, in their own module, the X
// daemons' windows, where only the colours roll. A window of its own, resizable, keeps
// SDL's renderer.
constexpr bool draws_on_surface(const WindowConfig& config) {
  return config.placement != WindowConfig::Placement::Window;
}

// X screen-saver daemons end their hacks with SIGTERM: there that is the normal end.
constexpr int sigterm_status(const WindowConfig& config) {
  return draws_elsewhere(config) ? 0 : signal_status(SIGTERM);
}
