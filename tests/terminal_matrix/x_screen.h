#pragma once
// Screenshots of the terminal's window on an X display, and keys typed into it.

#include <string>

#include "tests/terminal_matrix/screen_analysis.h"

struct _XDisplay;

namespace matrix {

struct WindowArea {
  int x = 0, y = 0, width = 0, height = 0;
};

class XScreen {
 public:
  explicit XScreen(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool is_open() const { return display_ != nullptr; }
  // The largest viewable top-level window (there is no window manager): the terminal's.
  std::optional<WindowArea> terminal_window() const;
  // That window's pixels as they are on the screen; none while there is no such window.
  std::optional<Image> grab_terminal() const;

 private:
  _XDisplay* display_ = nullptr;
};

// Writes an RGB PNG; false when it cannot.
bool write_png(const Image& image, const std::string& path);

}  // namespace matrix
