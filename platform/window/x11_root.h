#pragma once
// The X display's root window, which SDL has no call for. Apart, as Xlib's macros clash
// with ordinary names.

#include <cstdint>

// Throws std::runtime_error when no X display answers.
std::uint64_t x11_root_window();
