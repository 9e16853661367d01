#include "platform/terminal/terminfo_check.h"

#include <algorithm>

#include "platform/safe_text.h"

// Last: term.h defines a macro for every capability name.
#include <term.h>

namespace terminal {

namespace {

constexpr int kSetuptermOk = 0;  // curses.h's OK, left out for its macros of common names
constexpr int kHardcopyStatus = 1;
constexpr int kDirectColours = 1 << 24;
constexpr char kInstead[] = ": a full-screen terminal is needed (or use --window or --headless)";

// In the entry loaded last.
bool has_string(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr says "not a string capability" with (char*)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

// Whether terminfo has an entry for `term` without cursor addressing. A hardcopy entry fails
// to load with kHardcopyStatus; the other statuses of a failed load are an unknown type
// (ncurses refuses a generic one the same way) and no terminfo database at all.
bool known_without_cursor_addressing(const char* term) {
  int status = 0;
  // No descriptor: the look-up reads the database, never the terminal.
  const bool loaded = setupterm(term, -1, &status) == kSetuptermOk;
  const bool addressable = loaded && has_string("cup");
  if (cur_term != nullptr) del_curterm(cur_term);  // a hardcopy entry stays loaded too
  return loaded ? !addressable : status == kHardcopyStatus;
}

// ncurses gives `RGB` as a flag, a number or a string, as the entry spells it.
bool has_rgb() {
  return tigetflag("RGB") > 0 || tigetnum("RGB") > 0 || has_string("RGB");
}

}  // namespace

TerminfoColours terminfo_colours(const char* term) {
  TerminfoColours out;
  int status = 0;
  if (term == nullptr || *term == '\0' || setupterm(term, -1, &status) != kSetuptermOk) {
    return out;
  }
  out.colours = std::max(0, tigetnum("colors"));
  // A direct-colour entry counts 2^24 colours.
  out.direct = has_rgb() || tigetflag("Tc") > 0 || out.colours >= kDirectColours;
  del_curterm(cur_term);
  return out;
}

std::optional<std::string> unusable_terminal(const char* term) {
  if (term == nullptr) return std::string("TERM is not set") + kInstead;
  if (*term == '\0') return std::string("TERM is empty") + kInstead;
  const std::string name = term;
  // dumb by name too: it stays refused where no terminfo database is installed.
  if (name == "dumb" || known_without_cursor_addressing(term)) {
    return "TERM=" + safe_text(name) + " cannot place the cursor" + kInstead;
  }
  return std::nullopt;
}

}  // namespace terminal
