#pragma once
// Where the window frontend draws and what counts as a key there.

#include <cstdint>

struct WindowConfig {
  enum class Placement {
    Window,      // a window of its own
    FullScreen,  // a window of its own covering the desktop
    Foreign,     // a window someone else made (an X screen-saver daemon's)
    Root,        // the X display's root window
  };
  Placement placement = Placement::Window;
  std::uint64_t foreign_window = 0;  // the X window id, for Foreign
  // A mouse button, or the pointer moving more than kMouseSlack pixels, arrives as a key.
  bool mouse_is_key = false;
};

inline constexpr int kMouseSlack = 5;
