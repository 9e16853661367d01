// Ctrl-Z in the real program under an interactive shell with job control, started through a
// parent that does not handle it: `sh -c`, a script and the build's run target, on the pty
// harness and in tmux and GNU screen as themselves. The whole job stops once the terminal
// is given back, the shell reads nothing the program left, and `fg` brings the menu back,
// three times over.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pty_session.h"
#include "tests/program/program_run.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"

namespace {

using Ms = std::chrono::milliseconds;

constexpr const char* kProgram = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";
constexpr std::u32string_view kHeading = U"Options Modification Menu";
constexpr std::string_view kPrompt = "$ ";
// Generous: the machine may be busy, and the run target checks the build first.
constexpr Ms kLimit(20000);

// The shell's output as lines of text: what the alternate screen showed, control
// sequences, carriage returns and other controls dropped, so what the line editor echoed
// reads as typed. `alternate`: whether the output starts on the alternate screen.
std::vector<std::string> shell_lines(std::string_view out, bool alternate) {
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

// A multiplexer as itself, its one window an interactive shell that logs every command
// line it runs, as it read it: what the program left in the input shows up there.
class Multiplexer {
 public:
  virtual ~Multiplexer() = default;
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

class Tmux : public Multiplexer {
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

class Screen : public Multiplexer {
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

// The window's last line with text, its trailing blanks gone.
std::string last_line(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line)) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) last = line;
  }
  return last;
}

bool at_prompt(const std::string& text) {
  return last_line(text) == kPrompt.substr(0, kPrompt.size() - 1);
}

bool shows_menu(const std::string& text) {
  return text.find("Options Modification Menu") != std::string::npos;
}

// The command lines the shell's history logged, without their numbers.
std::set<std::string> logged_commands(const std::filesystem::path& log) {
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
void ctrl_z_three_times(const char* program) {
  if (!find_in_path(program)) GTEST_SKIP() << program << " is not installed";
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

TEST(ShellJobControl, CtrlZInTmuxLeavesThePaneToTheShell) {
  ctrl_z_three_times<Tmux>("tmux");
}

TEST(ShellJobControl, CtrlZInScreenLeavesTheWindowToTheShell) {
  ctrl_z_three_times<Screen>("screen");
}

}  // namespace
