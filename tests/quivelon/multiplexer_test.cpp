// The saver plugged into the real tmux and the real GNU screen with the settings it
// prints, each with a client in a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/quivelon/saver_binary.h"
#include "tests/quivelon/saver_run.h"
#include "tests/quivelon/tmux_server.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"
#include "tests/terminal/pty_session.h"

namespace {

using Ms = std::chrono::milliseconds;

// UTF-32, because row_with searches the screen model by code points.
constexpr std::u32string_view kMark = U"PANE-MARK";

bool shows(const ScreenModel& m, std::u32string_view text) {
  return m.row_with(text) >= 0;
}

// Command output ends in a line break, which must not become part of the terminal name passed to
// lock-client.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The options' folder, named so that every layer of quoting is needed.
struct OptionsFolder {
  // Declared before `path`, whose initialiser reads it.
  TempDir dir;
  // The quote, the space and the dollar sign each break a setting that is quoted too little for
  // the shell or for the multiplexer's own parser.
  std::string path = (dir.path() / "it's a $folder").string();
  OptionsFolder() {
    std::filesystem::create_directory(path);
    dir.write("it's a $folder/QUIVELON.OPT", record_bytes(record(5, 3, 1, 1)));
    dir.write("it's a $folder/QUIV0005.PIC", shipped_file(picture_name(5)));
  }
};

TEST(SaverInTmux, RunsAsTheLockCommandAndGivesThePaneBack) {
  if (!find_in_path("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  const OptionsFolder folder;
  const TmuxServer tmux;
  tmux.command({"send-keys", "-t", "t", "clear; echo PANE-MARK", "Enter"});
  // Run from "/", so the printed settings must themselves carry the folder for the saver to find
  // its options later.
  const ChildExit settings = run_child(kSaver, {"-C", folder.path, "--tmux"}, "/");
  ASSERT_EQ(settings.status, 0) << settings.err;
  tmux.dir().write("saver.conf", settings.out);
  ASSERT_EQ(tmux.command({"source-file", tmux.dir().file("saver.conf")}).status, 0);

  PtyOptions client;
  client.binary = "/usr/bin/tmux";
  PtySession s(std::vector<std::string>{"-S", tmux.socket(), "attach", "-t", "t"}, client);
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return shows(m, kMark); }));
  // lock-client names a client by its terminal, which is known only once the client has attached.
  const std::string tty = trimmed(tmux.command({"list-clients", "-F", "#{client_tty}"}).out);
  ASSERT_EQ(tmux.command({"lock-client", "-t", tty}).status, 0);

  // The saver draws in the client's own terminal and rolls its colour table.
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().palette_sets >= 10; }))
      << s.error_output();
  EXPECT_FALSE(shows(s.screen(), kMark));
  // Taken while the saver runs: more than ten further palette changes show that the colours keep
  // rolling and were not just set once at the start.
  const std::size_t sets = s.screen().counts().palette_sets;
  ASSERT_TRUE(
      s.wait_for([&](const ScreenModel& m) { return m.counts().palette_sets > sets + 10; }));
  s.send("x");
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return shows(m, kMark); })) << s.error_output();
  EXPECT_GE(s.screen().counts().palette_resets, 1u);
  EXPECT_EQ(s.error_output(), "");  // the options were found: no note
}

// GNU screen with a socket folder of the test's own.
class ScreenSession {
 public:
  // The environment is the whole process's, so both run_child and the pseudo-terminal session pass
  // it on. The folder is only named here; each test creates it before screen starts.
  ScreenSession() { setenv("SCREENDIR", dir_.file("sockets").c_str(), 1); }
  // The quit has to come before the variable is unset, or screen would look for the session
  // elsewhere. dir_ is destroyed after this body, so the sockets are still there.
  ~ScreenSession() {
    command({"-X", "quit"});
    unsetenv("SCREENDIR");
  }
  // The session name must match the "-S saver" with which the tests start screen.
  ChildExit command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"-S", "saver"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child("/usr/bin/screen", argv, dir_.str());
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

TEST(SaverInScreen, RunsAsTheBlankerWithoutQueriesAndAKeyEndsIt) {
  if (!find_in_path("screen"))
    GTEST_SKIP() << "GNU screen is not installed (Debian package screen)";
  const OptionsFolder folder;
  const ScreenSession screen;
  const ChildExit settings = run_child(kSaver, {"-C", folder.path, "--screen"}, "/");
  ASSERT_EQ(settings.status, 0) << settings.err;
  // The start-up page would otherwise stand in front of the shell's output.
  screen.dir().write("screenrc", "startup_message off\n" + settings.out);
  std::filesystem::create_directory(screen.dir().file("sockets"));
  // GNU screen insists on mode 700 for its socket folder.
  std::filesystem::permissions(screen.dir().file("sockets"), std::filesystem::perms::owner_all);

  PtyOptions client;
  client.binary = "/usr/bin/screen";
  PtySession s(std::vector<std::string>{"-c", screen.dir().file("screenrc"), "-S", "saver", "sh",
                                        "-c", "echo PANE-MARK; exec sleep 60"},
               client);
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return shows(m, kMark); })) << s.error_output();
  // Marks where the saver's output will begin, so that what screen sent its client while starting
  // is not searched below.
  const std::size_t before = s.output().size();
  const std::size_t size_requests = s.screen().counts().size_requests;
  ASSERT_EQ(screen.command({"-X", "blanker"}).status, 0);

  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return !shows(m, kMark); }));
  const std::size_t glyphs = s.screen().counts().glyphs;
  // 4000 further glyphs are enough to tell a drawn picture from a screen that was merely cleared.
  ASSERT_TRUE(s.wait_for([&](const ScreenModel& m) { return m.counts().glyphs > glyphs + 4000; }));
  const std::string drawn = s.output().substr(before);
  // Changing or asking for palette entries, device attributes, the cursor position, and resetting
  // the palette: replies would have nowhere to go from a blanker. substr(1) keeps the raw escape
  // byte out of the failure text.
  for (const std::string_view query : {"\x1b]4;", "\x1b[c", "\x1b[6n", "\x1b]104"}) {
    EXPECT_EQ(drawn.find(query), std::string::npos) << "sent " << query.substr(1);
  }
  EXPECT_EQ(s.screen().counts().size_requests, size_requests);
  EXPECT_NE(drawn.find("\x1b[48;5;"), std::string::npos);  // the picture in 256 colours
  s.send("x");
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return shows(m, kMark); }));
}

// In a GNU screen window as it comes (altscreen off) the picture stays after the saver ends:
// the shell's next output starts at column 1 below it, as screen's own copy of the window
// shows.
TEST(SaverInScreen, WithoutAltscreenTheNextOutputStartsAtColumnOne) {
  if (!find_in_path("screen"))
    GTEST_SKIP() << "GNU screen is not installed (Debian package screen)";
  const OptionsFolder folder;
  const ScreenSession screen;
  screen.dir().write("screenrc", "startup_message off\n");
  std::filesystem::create_directory(screen.dir().file("sockets"));
  std::filesystem::permissions(screen.dir().file("sockets"), std::filesystem::perms::owner_all);
  // Screen's copy of the window, its 24 lines written whole; empty where none came.
  int copies = 0;
  // A new name for each copy keeps an older one from being taken for the present window. Screen
  // writes the file on its own time, so it is polled for up to about five seconds until all 24
  // line ends are there.
  const auto window = [&] {
    const std::string name = "window" + std::to_string(++copies);
    if (screen.command({"-X", "hardcopy", screen.dir().file(name).string()}).status != 0) {
      return std::string();
    }
    for (int i = 0; i < 500; ++i) {
      if (screen.dir().exists(name)) {
        std::string copy = screen.dir().read(name);
        if (std::count(copy.begin(), copy.end(), '\n') == 24) return copy;
      }
      std::this_thread::sleep_for(Ms(10));
    }
    return std::string();
  };
  const auto wait_until = [&](const std::function<bool(const std::string&)>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      const std::string shown = window();
      // Empty means that no copy came. It must not reach `done`, since a condition such as "READY
      // is gone" would hold for it.
      if (!shown.empty() && done(shown)) return std::optional<std::string>(shown);
      std::this_thread::sleep_for(Ms(20));
    }
    return std::optional<std::string>();
  };
  // The saver starts once the shell's line shows; the next output follows it.
  const std::string script =
      "echo READY; while [ ! -e go ]; do sleep 0.02; done; \"$0\" -C \"$1\"; printf NEXT; "
      "exec sleep 60";
  // -D -m starts the session detached without forking, so the ChildProcess is screen itself. The
  // last two arguments become $0 and $1 of the script, which spares the folder's name a further
  // round of quoting.
  ChildProcess session("/usr/bin/screen",
                       {"-D", "-m", "-c", screen.dir().file("screenrc"), "-S", "saver", "sh", "-c",
                        script, kSaver, folder.path},
                       screen.dir().path());
  ASSERT_TRUE(
      wait_until([](const std::string& w) { return w.find("READY") != std::string::npos; }));
  // The shell's loop looks for this name in its working folder, which is the one screen was
  // started in.
  screen.dir().write("go", "");
  // The saver's screen has replaced the shell's line.
  ASSERT_TRUE(
      wait_until([](const std::string& w) { return w.find("READY") == std::string::npos; }));
  std::this_thread::sleep_for(Ms(300));  // a few roll steps
  // "stuff" types the key into the window, as no client is attached to press it.
  ASSERT_EQ(screen.command({"-X", "stuff", "x"}).status, 0);
  const std::optional<std::string> shown =
      wait_until([](const std::string& w) { return w.find("NEXT") != std::string::npos; });
  ASSERT_TRUE(shown);
  const std::size_t next = shown->find("NEXT");
  // NEXT is at column 1 if it opens the copy or follows a line break: "\nNEXT" passes, while "\n
  // NEXT" fails because a blank comes before it.
  EXPECT_TRUE(next == 0 || (*shown)[next - 1] == '\n') << *shown;
}

}  // namespace
