#pragma once
// A client connection to an X server for the tests: windows, pixels, the pointer. Apart,
// as Xlib's macros clash with gtest's names.

#include <cstdint>
#include <string>
#include <vector>

using XWindowId = std::uint64_t;

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

class XDisplay {
 public:
  explicit XDisplay(const std::string& name);  // throws std::runtime_error
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  XWindowId root() const;
  // A mapped child of the root at `a`.
  XWindowId make_window(const Area& a);
  void destroy_window(XWindowId w);
  // Paints `w` with its background again, as before anyone drew in it.
  void clear(XWindowId w);
  // Paints all of `w` white and tells its clients it was exposed, as when a window that
  // covered it goes.
  void scribble(XWindowId w);
  // The pixels of `a` in `w`, as the server holds them; empty when they cannot be read.
  std::vector<unsigned long> grab(XWindowId w, const Area& a);
  // The top-level window titled `name`, or 0.
  XWindowId find_window(const std::string& name);
  // Asks `w` to close, as a window manager's close button does (WM_DELETE_WINDOW).
  void ask_to_close(XWindowId w);
  // Moves the pointer by (dx, dy) from where it is.
  void move_pointer(int dx, int dy);

 private:
  void* display_;
};
