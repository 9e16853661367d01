// Ctrl-Z in the real program under an interactive shell with job control, started through a
// parent that does not handle it: `sh -c`, a script and the build's run target, on the pty
// harness and in tmux and GNU screen as themselves. The whole job stops once the terminal
// is given back, the shell reads nothing the program left, and `fg` brings the menu back,
// three times over.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pty_session.h"
#include "shell_window.h"
#include "tests/program/program_run.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace job_control;

constexpr std::u32string_view kHeading = U"Options Modification Menu";

class ShellSession {
 public:
  explicit ShellSession(const std::string& directory) : s_({"--norc", "-i"}, options(directory)) {}

  PtySession& pty() { return s_; }
  // The output from now on.
  void mark() {
    from_ = s_.output().size();
    from_alternate_ = s_.screen().alt_screen();
  }
  std::string_view since_mark() const { return std::string_view(s_.output()).substr(from_); }
  std::vector<std::string> lines() const { return shell_lines(since_mark(), from_alternate_); }
  bool prompt_is_last() const { return lines().back() == kPrompt; }

  bool wait_for_output(const std::function<bool()>& done) {
    return s_.wait_for([&](const ScreenModel&) { return done(); }, kLimit);
  }
  bool wait_for_prompt() {
    return wait_for_output([this] { return prompt_is_last(); });
  }
  bool wait_for_menu() {
    return s_.wait_for(
        [](const ScreenModel& m) { return m.alt_screen() && m.row_with(kHeading) >= 0; }, kLimit);
  }
  // Types `command` at the prompt; whether its echo is the line alone, nothing before it
  // that the shell read as typed, and its output is `answer`.
  void run(const std::string& command, const std::string& answer) {
    mark();
    s_.send(command + "\r");
    ASSERT_TRUE(wait_for_output([this] { return lines().size() >= 3 && prompt_is_last(); }))
        << since_mark();
    const std::vector<std::string> shown = lines();
    EXPECT_EQ(shown.front(), command) << "left for the shell before the command";
    EXPECT_EQ(shown[1], answer);
  }

 private:
  static PtyOptions options(const std::string& directory) {
    PtyOptions o;
    o.binary = "/bin/bash";
    o.directory = directory;
    o.errors_to_terminal = true;
    o.env = {"PS1=" + std::string(kPrompt), "HISTFILE=/dev/null", "PROMPT_COMMAND"};
    return o;
  }

  PtySession s_;
  std::size_t from_ = 0;
  bool from_alternate_ = false;
};

std::string build_run_command() {
  const std::string source = QUIVEOPT_SOURCE_DIR;
  const std::string binary = QUIVEOPT_BINARY_DIR;
  // As the README says it, where this build is the default preset's.
  if (binary == source + "/build/default") {
    return "cd '" + source + "' && cmake --build --preset default --target run";
  }
  return "cmake --build '" + binary + "' --target run";
}

TEST(ShellJobControl, CtrlZStopsTheWholeJobAndLeavesTheShellNothing) {
  struct Case {
    const char* name;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"sh -c", std::string("sh -c '") + kProgram + "; true'"},
      {"a script", "./menu.sh"},
      {"the run target", build_run_command()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("QUIVELON.OPT", record_bytes(sample_options("")));
    dir.write("menu.sh", std::string("#!/bin/sh\n") + kProgram + "\necho ended\n");
    chmod(dir.file("menu.sh").c_str(), 0755);
    ShellSession shell(dir.str());
    ASSERT_TRUE(shell.wait_for_prompt()) << shell.pty().output();
    shell.mark();
    shell.pty().send(c.command + "\r");
    ASSERT_TRUE(shell.pty().wait_for(
        [](const ScreenModel& m) { return m.row_with(U"Enter Password:") >= 0; }, kLimit))
        << shell.since_mark();
    shell.pty().send("\r");
    ASSERT_TRUE(shell.wait_for_menu());
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE("Ctrl-Z " + std::to_string(round));
      shell.mark();
      shell.pty().send("\x1a");
      ASSERT_TRUE(shell.wait_for_output([&shell] {
        return shell.since_mark().find("Stopped") != std::string_view::npos &&
               shell.prompt_is_last();
      })) << shell.since_mark();
      EXPECT_FALSE(shell.pty().screen().alt_screen());
      EXPECT_TRUE(shell.pty().screen().cursor_visible());
      ASSERT_NO_FATAL_FAILURE(shell.run("echo clean", "clean"));
      shell.pty().screen().resize(80, 25);  // forget what was shown
      shell.pty().send("fg\r");
      ASSERT_TRUE(shell.wait_for_menu()) << shell.since_mark();
    }
    shell.mark();
    shell.pty().send("9\r");
    ASSERT_TRUE(shell.wait_for_prompt()) << shell.since_mark();
    EXPECT_FALSE(shell.pty().screen().alt_screen());
    ASSERT_NO_FATAL_FAILURE(shell.run("echo $?", "0"));
    shell.pty().send("exit\r");
    EXPECT_EQ(shell.pty().wait_exit(kLimit), 0);
  }
}

// `bg` lets the program run on without the terminal; `fg` of a running job sends no
// SIGCONT, yet the program takes the terminal again and redraws.
TEST(ShellJobControl, ABackgroundJobDrawsNothingAndComesBackAtFg) {
  TempDir dir;
  dir.write("QUIVELON.OPT", record_bytes(sample_options("")));
  ShellSession shell(dir.str());
  ASSERT_TRUE(shell.wait_for_prompt()) << shell.pty().output();
  shell.pty().send(std::string("sh -c '") + kProgram + "; true'\r");
  ASSERT_TRUE(shell.pty().wait_for(
      [](const ScreenModel& m) { return m.row_with(U"Enter Password:") >= 0; }, kLimit));
  shell.pty().send("\r");
  ASSERT_TRUE(shell.wait_for_menu());
  shell.mark();
  shell.pty().send("\x1a");
  ASSERT_TRUE(shell.wait_for_prompt()) << shell.since_mark();
  ASSERT_NO_FATAL_FAILURE(shell.run("bg", std::string("[1]+ sh -c '") + kProgram + "; true' &"));
  ASSERT_NO_FATAL_FAILURE(shell.run("echo clean", "clean"));
  EXPECT_FALSE(shell.pty().screen().alt_screen());
  shell.pty().screen().resize(80, 25);  // forget what was shown
  shell.pty().send("fg\r");
  ASSERT_TRUE(shell.wait_for_menu()) << shell.since_mark();
  shell.mark();
  shell.pty().send("9\r");
  ASSERT_TRUE(shell.wait_for_prompt()) << shell.since_mark();
  shell.pty().send("exit\r");
  EXPECT_EQ(shell.pty().wait_exit(kLimit), 0);
}

class Tmux : public ShellWindow {
 public:
  Tmux(const TempDir& dir, const std::filesystem::path& log) : socket_(dir.file("tmux.sock")) {
    tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-c", dir.str(),
          "bash --rcfile " + write_shell_rc(dir, log) + " -i"});
  }
  ~Tmux() override { tmux({"kill-server"}); }
  void type(const std::string& text) override { tmux({"send-keys", "-l", text}); }
  std::string text() override { return tmux({"capture-pane", "-p"}); }

 private:
  std::string tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-S", socket_.string()});
    return run_child("tmux", args, ".", {"TMUX"}).out;
  }
  std::filesystem::path socket_;
};

class Screen : public ShellWindow {
 public:
  Screen(const TempDir& dir, const std::filesystem::path& log)
      : dir_(dir), env_({"SCREENDIR=" + dir.file("screen").string(), "STY"}) {
    std::filesystem::create_directory(dir.file("screen"));
    std::filesystem::permissions(dir.file("screen"), std::filesystem::perms::owner_all);
    // Without altscreen, screen keeps what a full-screen program showed after it ends.
    dir.write("screenrc", "startup_message off\naltscreen on\n");
    run_child("screen",
              {"-c", dir.file("screenrc").string(), "-dmS", kName, "bash", "--rcfile",
               write_shell_rc(dir, log), "-i"},
              dir.str(), env_);
  }
  ~Screen() override { command({"quit"}); }
  void type(const std::string& text) override { command({"stuff", text}); }
  std::string text() override {
    const std::filesystem::path copy = dir_.file("hardcopy-" + std::to_string(++copies_));
    command({"hardcopy", copy.string()});
    // The session writes it when it gets to the command.
    for (int i = 0; i < 100 && !std::filesystem::exists(copy); ++i) {
      std::this_thread::sleep_for(Ms(20));
    }
    std::ifstream in(copy);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  static constexpr const char* kName = "quiveopt-job-control";
  void command(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-S", kName, "-p", "0", "-X"});
    run_child("screen", args, dir_.str(), env_);
  }
  const TempDir& dir_;
  std::vector<std::string> env_;
  int copies_ = 0;
};

TEST(ShellJobControl, CtrlZInTmuxLeavesThePaneToTheShell) {
  ctrl_z_three_times<Tmux>({"tmux"});
}

TEST(ShellJobControl, CtrlZInScreenLeavesTheWindowToTheShell) {
  ctrl_z_three_times<Screen>({"screen"});
}

}  // namespace
