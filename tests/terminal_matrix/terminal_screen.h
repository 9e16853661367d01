#pragma once
// Where a terminal of the matrix runs: its window's pixels, and keys typed into it.

#include <optional>
#include <string>

#include "tests/terminal_matrix/screen_analysis.h"

namespace matrix {

class TerminalScreen {
 public:
  virtual ~TerminalScreen() = default;
  virtual bool is_open() const = 0;
  // The terminal's window as it is on the screen; none while there is no such window.
  virtual std::optional<Image> grab_terminal() const = 0;
  // Types the key of an X keysym name ("Return", "7", "minus") into it; false when the
  // typing tool failed.
  virtual bool type(const std::string& keysym) = 0;
};

}  // namespace matrix
