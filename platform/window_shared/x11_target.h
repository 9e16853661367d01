#pragma once
// The X window an X mode draws in, checked before anything is drawn: an id that names no
// window is one line of ours, not Xlib's report. Apart, as Xlib's macros clash with
// ordinary names.

#include <cstdint>
#include <string>

#include "platform/window_config.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's Display

// The display's root window, or the window `config` names once it is known to exist on
// `display`. Throws std::runtime_error when no such window exists.
std::uint64_t x11_target_window(_XDisplay* display, const WindowConfig& config);

// The display DISPLAY names, as Xlib reads it, for a message: made safe to print.
std::string x11_display_name();
