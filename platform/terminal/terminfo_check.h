#pragma once
// What the terminfo entry of the terminal TERM names says: whether it can show the screen
// (the frontend places the cursor anywhere, which needs terminfo's `cup`), and its colours.

#include <optional>
#include <string>

namespace terminal {

// Why a terminal of type `term` (TERM's value, null when unset) cannot show the screen, or
// nothing when it can. A type this machine's terminfo does not know runs as it is: over SSH,
// TERM often names a terminal that only the far end has an entry for.
std::optional<std::string> unusable_terminal(const char* term);

struct TerminfoColours {
  int colours = 0;      // `colors`, 0 where the entry or the number is missing
  bool direct = false;  // `RGB` or tmux's `Tc`: 24-bit colour in SGR 38;2 and 48;2
};
TerminfoColours terminfo_colours(const char* term);

}  // namespace terminal
