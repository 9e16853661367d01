#pragma once
// The settings that plug the saver into tmux and GNU screen, as text to paste into
// tmux.conf or a screenrc.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/safe_text.h"  // shell_quote, for the settings' words

struct PlugInPlace {
  std::string program;        // the saver's absolute path
  std::string folder;         // the options' folder, absolute
  std::int32_t activate = 0;  // OPT_ACTIVATE: seconds without input before the saver starts
};

// One string for tmux.conf: double quotes, with \ " $ and ~ escaped.
std::string tmux_quote(std::string_view text);

// Why `place` cannot be written as settings (a control character in a name: no quoting
// carries it through tmux, screen and the shell); empty when it can.
std::string unprintable_reason(const PlugInPlace& place);

// lock-after-time and lock-command; tmux runs the command in the idle client's terminal.
std::string tmux_settings(const PlugInPlace& place);
// idle and blankerprg; screen runs the blanker on a pty of its own and ends it with SIGHUP.
std::string screen_settings(const PlugInPlace& place);

// The argument that starts the saver as screen's blanker.
inline constexpr std::string_view kScreenBlankerFlag = "--screen-blanker";
