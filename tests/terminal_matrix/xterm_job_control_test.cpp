// Ctrl-Z in the real program in xterm under Xvfb, under an interactive shell through
// `sh -c`: the shell's screen back each time, nothing left for it, `fg` redrawing the menu.
// What xterm showed is read from its log of everything it was sent.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"
#include "tests/terminal/shell_window.h"

namespace {

using namespace job_control;

constexpr std::string_view kEnterAltScreen = "\x1b[?1049h";

class Xterm : public ShellWindow {
 public:
  Xterm(const TempDir& dir, const std::filesystem::path& log)
      : server_(*find_in_path("Xvfb")),
        env_({"DISPLAY=" + server_.display()}),
        output_(dir.file("xterm.log")) {
    terminal_ = std::make_unique<ChildProcess>(
        "xterm",
        std::vector<std::string>{"-geometry", "80x25+0+0", "-l", "-lf", output_.string(), "-e",
                                 "bash", "--rcfile", write_shell_rc(dir, log), "-i"},
        dir.str(), env_);
  }

  void type(const std::string& text) override {
    if (!pointer_in_window_) {
      // Without a window manager the keyboard follows the pointer.
      pointer_in_window_ = xdotool({"mousemove", "100", "100"});
    }
    std::string plain;
    for (const char c : text) {
      const char* key = c == '\r' ? "Return" : c == '\x1a' ? "ctrl+z" : nullptr;
      if (key == nullptr) {
        plain.push_back(c);
        continue;
      }
      if (!plain.empty()) xdotool({"type", std::exchange(plain, {})});
      xdotool({"key", key});
    }
    if (!plain.empty()) xdotool({"type", plain});
  }

  // On the alternate screen, what was drawn since it was entered; else the shell's lines.
  std::string text() override {
    std::ifstream in(output_, std::ios::binary);
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t entered = out.rfind(kEnterAltScreen);
    if (entered != std::string::npos && out.find("\x1b[?1049l", entered) == std::string::npos) {
      return out.substr(entered);
    }
    std::string text;
    for (const std::string& line : shell_lines(out, false)) text += line + "\n";
    return text;
  }

 private:
  bool xdotool(const std::vector<std::string>& args) const {
    return run_child("xdotool", args, "/", env_).status == 0;
  }

  XvfbServer server_;
  std::vector<std::string> env_;
  std::filesystem::path output_;
  std::unique_ptr<ChildProcess> terminal_;
  bool pointer_in_window_ = false;
};

TEST(XtermJobControl, CtrlZLeavesTheShellItsScreenAndNothingElse) {
  ctrl_z_three_times<Xterm>({"Xvfb", "xterm", "xdotool"});
}

}  // namespace
