#pragma once
// The saver's own window on X, full screen: what a window manager needs to know of it
// (its name, that it wants the full screen, that it may be asked to close), no pointer
// shown over it, and the events that end the saver. Apart, as Xlib's macros clash with
// ordinary names.

#include <cstdint>
#include <string>

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's Display

struct X11FullScreen {
  std::uint64_t window = 0;
  std::uint64_t close_request = 0;  // the atom of a window manager's request to close it
};

// Makes and maps the window, titled `title`, over the whole of the default screen.
X11FullScreen make_full_screen_window(_XDisplay* display, const std::string& title);
