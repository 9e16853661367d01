#pragma once
// Screenshots of the terminal's window in a headless sway with grim, and keys typed into it
// with wtype.

#include <optional>
#include <string>

#include "tests/support/sway_session.h"
#include "tests/terminal_matrix/terminal_screen.h"

namespace matrix {

// The terminal's window is sway's largest visible one; sway focuses it as it opens.
class WaylandScreen : public TerminalScreen {
 public:
  explicit WaylandScreen(const SwaySession& sway) : sway_(sway) {}

  bool is_open() const override { return sway_.running(); }
  std::optional<Image> grab_terminal() const override;
  bool type(const std::string& keysym) override;

 private:
  const SwaySession& sway_;
};

// The pixels of a binary PPM (P6, 8 bits a channel); none for anything else.
std::optional<Image> parse_ppm(const std::string& bytes);

}  // namespace matrix
