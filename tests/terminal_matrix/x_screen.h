#pragma once
// Screenshots of the terminal's window on an X display, and keys typed into it.

#include <string>

#include "tests/terminal_matrix/terminal_screen.h"

struct _XDisplay;

namespace matrix {

struct WindowArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// The terminal's window is the largest viewable top-level one (there is no window manager);
// keys are typed with xdotool.
class XScreen : public TerminalScreen {
 public:
  explicit XScreen(const std::string& display);
  ~XScreen() override;
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool is_open() const override { return display_ != nullptr; }
  std::optional<WindowArea> terminal_window() const;
  std::optional<Image> grab_terminal() const override;
  bool type(const std::string& keysym) override;

 private:
  std::string name_;
  _XDisplay* display_ = nullptr;
  bool pointer_in_window_ = false;
};

// Writes an RGB PNG; false when it cannot.
bool write_png(const Image& image, const std::string& path);

}  // namespace matrix
