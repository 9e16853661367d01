#pragma once
// Whether the terminal that TERM names can show the screen: the frontend places the cursor
// anywhere, which needs cursor addressing (terminfo's `cup`).

#include <optional>
#include <string>

namespace terminal {

// Why a terminal of type `term` (TERM's value, null when unset) cannot show the screen, or
// nothing when it can. A type this machine's terminfo does not know runs as it is: over SSH,
// TERM often names a terminal that only the far end has an entry for.
std::optional<std::string> unusable_terminal(const char* term);

}  // namespace terminal
