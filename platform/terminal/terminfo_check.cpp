#include "platform/terminal/terminfo_check.h"

// Last: term.h defines a macro for every capability name.
#include <term.h>

namespace terminal {

namespace {

constexpr int kSetuptermOk = 0;  // curses.h's OK, left out for its macros of common names
constexpr int kHardcopyStatus = 1;
constexpr char kInstead[] = ": a full-screen terminal is needed (or use --window or --headless)";

// Whether terminfo has an entry for `term` without cursor addressing. A hardcopy entry fails
// to load with kHardcopyStatus; the other statuses of a failed load are an unknown type
// (ncurses refuses a generic one the same way) and no terminfo database at all.
bool known_without_cursor_addressing(const char* term) {
  int status = 0;
  // No descriptor: the look-up reads the database, never the terminal.
  const bool loaded = setupterm(term, -1, &status) == kSetuptermOk;
  const char* cup = loaded ? tigetstr("cup") : nullptr;
  // tigetstr says "not a string capability" with (char*)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  const auto* not_a_string = reinterpret_cast<const char*>(-1);
  const bool addressable = cup != nullptr && cup != not_a_string;
  if (cur_term != nullptr) del_curterm(cur_term);  // a hardcopy entry stays loaded too
  return loaded ? !addressable : status == kHardcopyStatus;
}

}  // namespace

std::optional<std::string> unusable_terminal(const char* term) {
  if (term == nullptr) return std::string("TERM is not set") + kInstead;
  if (*term == '\0') return std::string("TERM is empty") + kInstead;
  const std::string name = term;
  // dumb by name too: it stays refused where no terminfo database is installed.
  if (name == "dumb" || known_without_cursor_addressing(term)) {
    return "TERM=" + name + " cannot place the cursor" + kInstead;
  }
  return std::nullopt;
}

}  // namespace terminal
