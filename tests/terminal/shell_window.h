#pragma once
// The real program under an interactive shell with job control in a window of a real
// terminal or multiplexer: the shell logs every command line as it read it, so what the
// program left in the input shows up there. Ctrl-Z three times over: the shell's screen
// back each time, nothing for the shell, `fg` bringing the menu back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/program/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"

namespace job_control {

using Ms = std::chrono::milliseconds;

inline constexpr const char* kProgram = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";
inline constexpr std::string_view kPrompt = "$ ";
// Generous: the machine may be busy, and the run target checks the build first.
inline constexpr Ms kLimit(20000);

// The shell's output as lines of text: what the alternate screen showed, control
// sequences, carriage returns and other controls dropped, so what the line editor echoed
// reads as typed. `alternate`: whether the output starts on the alternate screen.
inline std::vector<std::string> shell_lines(std::string_view out, bool alternate) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c == '\x1b' && i + 1 < out.size()) {
      const char kind = out[++i];
      const std::size_t start = i + 1;
      if (kind == '[') {
        while (i + 1 < out.size() && (out[i + 1] < 0x40 || out[i + 1] > 0x7e)) ++i;
        ++i;
        const std::string_view sequence = out.substr(start, i + 1 - start);
        if (sequence == "?1049h" || sequence == "?1049l") alternate = sequence.back() == 'h';
      } else if (kind == ']') {
        while (i + 1 < out.size() && out[i + 1] != '\a' && out[i + 1] != '\x1b') ++i;
        ++i;
      } else if (kind == '(' || kind == ')') {
        ++i;
      }
    } else if (alternate) {
      continue;
    } else if (c == '\n') {
      lines.emplace_back();
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      lines.back().push_back(c);
    }
  }
  return lines;
}

// A window holding the shell: keys typed, its text read back.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  // Types `text` as it is (control characters too).
  virtual void type(const std::string& text) = 0;
  // The window's text now.
  virtual std::string text() = 0;

  bool wait_for_text(const std::function<bool(const std::string&)>& done) {
    const auto until = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < until) {
      last_ = text();
      if (done(last_)) return true;
      std::this_thread::sleep_for(Ms(50));
    }
    return false;
  }
  const std::string& last_text() const { return last_; }

 protected:
  // The shell in the window: its prompt, and its history appended to `log`.
  static std::string write_shell_rc(const TempDir& dir, const std::filesystem::path& log) {
    dir.write("shell.rc", "PS1='" + std::string(kPrompt) +
                              "'\nHISTFILE=/dev/null\nPROMPT_COMMAND='history 1 >> " +
                              log.string() + "'\n");
    return dir.file("shell.rc").string();
  }

 private:
  std::string last_;
};

// The window's last line with text, its trailing blanks gone.
inline std::string last_line(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line)) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) last = line;
  }
  return last;
}

inline bool at_prompt(const std::string& text) {
  return last_line(text) == kPrompt.substr(0, kPrompt.size() - 1);
}

inline bool shows_menu(const std::string& text) {
  return text.find("Options Modification Menu") != std::string::npos;
}

// The command lines the shell's history logged, without their numbers.
inline std::set<std::string> logged_commands(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::set<std::string> commands;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t number_end = line.find_first_not_of(' ');
    const std::size_t text = line.find("  ", number_end);
    commands.insert(text == std::string::npos ? line : line.substr(text + 2));
  }
  return commands;
}

template <class Kind>
void ctrl_z_three_times(const std::vector<std::string>& programs) {
  for (const std::string& program : programs) {
    if (!find_in_path(program)) GTEST_SKIP() << program << " is not installed";
  }
  TempDir dir;
  dir.write("QUIVELON.OPT", record_bytes(sample_options("")));
  const std::filesystem::path log = dir.file("history");
  Kind window(dir, log);
  ASSERT_TRUE(window.wait_for_text(at_prompt)) << window.last_text();
  const std::string start = std::string("sh -c '") + kProgram + "; true'";
  window.type(start + "\r");
  ASSERT_TRUE(window.wait_for_text([](const std::string& t) {
    return t.find("Enter Password:") != std::string::npos;
  })) << window.last_text();
  window.type("\r");
  ASSERT_TRUE(window.wait_for_text(shows_menu)) << window.last_text();
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("Ctrl-Z " + std::to_string(round));
    window.type("\x1a");
    ASSERT_TRUE(window.wait_for_text([](const std::string& t) {
      return !shows_menu(t) && t.find("Stopped") != std::string::npos && at_prompt(t);
    })) << window.last_text();
    const std::string clean = "echo clean " + std::to_string(round);
    window.type(clean + "\r");
    ASSERT_TRUE(window.wait_for_text([&](const std::string& t) {
      return t.find("\nclean " + std::to_string(round)) != std::string::npos && at_prompt(t);
    })) << window.last_text();
    window.type("fg\r");
    ASSERT_TRUE(window.wait_for_text(shows_menu)) << window.last_text();
  }
  window.type("9\r");
  ASSERT_TRUE(window.wait_for_text([](const std::string& t) {
    return !shows_menu(t) && at_prompt(t);
  })) << window.last_text();
  window.type("echo ended\r");
  ASSERT_TRUE(window.wait_for_text([](const std::string& t) {
    return t.find("\nended") != std::string::npos && at_prompt(t);
  })) << window.last_text();
  const std::set<std::string> typed = {start,          "echo clean 1", "echo clean 2",
                                       "echo clean 3", "fg",           "echo ended"};
  for (const std::string& command : logged_commands(log)) {
    EXPECT_TRUE(typed.contains(command)) << "the shell ran \"" << command << "\"";
  }
  EXPECT_TRUE(logged_commands(log).contains("echo ended"));
}

}  // namespace job_control
