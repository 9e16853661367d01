// The real program loads its window as a module found relative to its own file, and only
// when it opens a window; a module that cannot be loaded is one line on stderr.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/process_info.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuiltProgram = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";
const fs::path kBuiltModule = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt-window.so";
constexpr auto kLimit = std::chrono::seconds(10);

// A copy of the program at `dir`/bin, away from the module built beside the original.
fs::path copied_program(const TempDir& dir) {
  fs::create_directories(dir.file("bin"));
  fs::path copy = dir.file("bin") / "quiveopt";
  fs::copy_file(kBuiltProgram, copy);
  return copy;
}

bool maps_window(const std::string& maps) {
  return maps.find("libSDL2") != std::string::npos &&
         maps.find("quiveopt-window.so") != std::string::npos;
}

TEST(WindowModule, WhatCannotBeLoadedIsOneLine) {
  struct Case {
    const char* name;
    const char* module_content;  // null: no module file at all
    const char* says;
  };
  const Case cases[] = {
      {"no module", nullptr, "quiveopt-window.so is missing"},
      {"not a shared object", "not a library", "quiveopt-window.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path program = copied_program(dir);
    if (c.module_content) dir.write("bin/quiveopt-window.so", c.module_content);
    // A display named, so the program goes as far as loading the module.
    const ChildExit e =
        run_child(program, {"-C", ".", "--window"}, dir.path(), {"SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err.rfind("quiveopt: cannot load the window: ", 0), 0u) << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << e.err;
  }
}

// Installed, the module lies in ../lib/quiveopt/ from the program's directory.
TEST(WindowModule, IsFoundInTheInstalledTree) {
  TempDir dir;
  const fs::path program = copied_program(dir);
  fs::create_directories(dir.file("lib/quiveopt"));
  fs::copy_file(kBuiltModule, dir.file("lib/quiveopt/quiveopt-window.so"));
  // SDL leaks on a failed start; the leak is not ours to report.
  const ChildExit e = run_child(program, {"-C", ".", "--window"}, dir.path(),
                                {"SDL_VIDEODRIVER=no-such-driver", "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.err.find("quiveopt: cannot open a window: "), std::string::npos) << e.err;
}

// Until the program is stopped: the maps it has when `ready` holds, or when time runs out.
std::string maps_when(pid_t pid, int master, const std::function<bool(const std::string&)>& ready,
                      std::string* output = nullptr) {
  const auto end = std::chrono::steady_clock::now() + kLimit;
  std::string maps;
  while (std::chrono::steady_clock::now() < end) {
    if (master >= 0) {
      pollfd p{master, POLLIN, 0};
      char buf[4096];
      while (poll(&p, 1, 10) > 0) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        if (output) output->append(buf, static_cast<std::size_t>(n));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    maps = maps_of(pid);
    if (ready(maps)) break;
  }
  return maps;
}

TEST(WindowModule, ATerminalStartMapsNoWindow) {
  TempDir dir;
  const auto [pid, master] = start_on_pty(kBuiltProgram, {"-C", "."}, dir.path());
  ASSERT_GT(pid, 0);
  std::string output;
  const std::string maps = maps_when(
      pid, master, [&](const std::string&) { return output.find("Password") != std::string::npos; },
      &output);
  EXPECT_NE(output.find("Password"), std::string::npos);
  for (const char* library : {"libSDL2", "quiveopt-window.so", "quiveopt-x11.so", "libX11"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(master);
}

TEST(WindowModule, OpeningAWindowLoadsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  // Without a terminal but with a display the window opens by itself.
  const Case cases[] = {{"--window", {"-C", ".", "--window"}}, {"no terminal", {"-C", "."}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A SIGTERM now ends the run by exit, where LeakSanitizer reports the leaks of the
    // system libraries the offscreen driver unloads; they are not ours to report.
    ChildProcess child(kBuiltProgram, c.args, dir.path(),
                       {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_TRUE(maps_window(maps_when(child.pid(), -1, maps_window)));
    child.signal(SIGTERM);
    // The signals are caught from before the module loads: mapped, the run always ends as
    // a run ends on SIGTERM.
    const ChildExit e = child.wait();
    EXPECT_EQ(e.status, 128 + SIGTERM) << e.err;
    EXPECT_EQ(e.signal, 0);
  }
}

// Each end signal, in the real program: the run stops at once, whatever it waits for, and
// the window ends with 128 + the signal.
TEST(WindowModule, AnEndSignalEndsTheWindowWith128PlusIt) {
  for (const int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signo);
    TempDir dir;
    // -C: the empty folder is the data folder, as the other cases take it.
    ChildProcess child(kBuiltProgram, {"--window", "-C", "."}, dir.path(),
                       {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(maps_window(maps_when(child.pid(), -1, maps_window)));
    child.signal(signo);
    const std::optional<ChildExit> e = child.wait(kLimit);
    ASSERT_TRUE(e) << "still running";
    EXPECT_EQ(e->status, 128 + signo) << e->err;
    EXPECT_EQ(e->signal, 0);
  }
}

}  // namespace
