/*
 * Builds the lines that make tmux or GNU screen start the saver, from its path, the options'
 * folder and the activate delay. Both builders put a comment line first, then the idle setting,
 * then the command from saver_command. They do not check the names themselves, so the caller asks
 * unprintable_reason first and builds the text when that comes back empty.
 */
#include "quivelon/plug_in.h"

namespace {

std::string idle_comment(const PlugInPlace& place, std::string_view what_starts) {
  return "# quivelon after " + std::to_string(place.activate) +
         " s without input (the options' activate delay); " + std::string(what_starts) + "\n";
}

std::string disabled_comment(const PlugInPlace& place, std::string_view how) {
  return "# The options' activate delay is " + std::to_string(place.activate) +
         " s, so nothing starts quivelon when idle (" + std::string(how) + ")\n";
}

std::string saver_command(const PlugInPlace& place, std::string_view mode_flag) {
  std::string out = shell_quote(place.program);
  if (!mode_flag.empty()) out.append(" ").append(mode_flag);
  // The folder is named outright because the command may be started from any directory. An empty
  // mode_flag, as tmux_settings passes, adds no argument.
  return out + " -C " + shell_quote(place.folder);
}

}  // namespace

std::string tmux_quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Inside double quotes tmux still expands $ and a leading ~, and reads a backslash as an
    // escape. a$b comes out as "a\$b".
    if (c == '\\' || c == '"' || c == '$' || c == '~') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string unprintable_reason(const PlugInPlace& place) {
  if (has_control_character(place.folder)) {
    return "the folder name holds a control character: " + safe_text(place.folder);
  }
  if (has_control_character(place.program)) {
    return "the program's path holds a control character: " + safe_text(place.program);
  }
  return {};
}

std::string tmux_settings(const PlugInPlace& place) {
  const bool idle_start = place.activate > 0;
  std::string out = idle_start ? idle_comment(place, "lock-client starts it at once")
                               : disabled_comment(place,
                                                  "lock-after-time 0 is off; "
                                                  "lock-client still starts it");
  // A delay of 0 or less is written as 0, which turns the idle lock off; 300 gives lock-after-time
  // 300.
  out += "set -g lock-after-time " + std::to_string(idle_start ? place.activate : 0) + "\n";
  // Two layers of quoting: the shell's around each path, then tmux's around the whole command, so
  // the shell gets its own quotes back intact.
  out += "set -g lock-command " + tmux_quote(saver_command(place, {})) + "\n";
  return out;
}

std::string screen_settings(const PlugInPlace& place) {
  const bool idle_start = place.activate > 0;
  std::string out = idle_start ? idle_comment(place, "the blanker command starts it at once")
                               : disabled_comment(place,
                                                  "idle off; the blanker command still "
                                                  "starts it");
  out += idle_start ? "idle " + std::to_string(place.activate) + " blanker\n" : "idle off\n";
  out += "blankerprg " + saver_command(place, kScreenBlankerFlag) + "\n";
  return out;
}
