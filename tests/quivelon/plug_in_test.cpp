// --tmux and --screen: the settings for a table of records and folder names, read back by
// the real tmux and the real /bin/sh; names with control characters refused.

#include "quivelon/plug_in.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/quivelon/saver_binary.h"
#include "tests/quivelon/saver_run.h"
#include "tests/quivelon/tmux_server.h"
#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"

namespace {

// Folder names that tmux.conf, a screenrc or the shell would otherwise take apart.
const std::vector<std::string> kFolderNames = {
    "plain",  "with space",  "it's",          "\"double\"", "$HOME",
    "~tilde", "back\\slash", "semi;colon #",  "{brace}",    "caf\xc3\xa9",
    "`tick`", "star*?",      "'; rm -rf x '",
};

// A stand-in for the saver that prints its arguments one a line.
std::string write_argument_printer(const TempDir& dir, const std::string& folder) {
  // The file name has a space of its own, so the program's path needs quoting even when the folder
  // is called "plain". Creating the parent also creates the folder that the test later passes as
  // the saver's folder.
  const std::filesystem::path path = dir.path() / folder / "print args";
  std::filesystem::create_directories(path.parent_path());
  dir.write((std::filesystem::path(folder) / "print args").string(),
            "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done\n");
  // The shell starts the script by its path, which needs the execute permission.
  chmod(path.c_str(), 0755);
  return path.string();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Only text closed by a newline becomes a line; a rest without one is dropped, so "a\nb" gives
  // just "a".
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST(PlugIn, QuotesForTheShellAndForScreen) {
  EXPECT_EQ(shell_quote("a b"), "'a b'");
  // An apostrophe cannot stand inside single quotes, so the quoting closes, adds an escaped
  // apostrophe and opens again.
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
  EXPECT_EQ(shell_quote(""), "''");
  // Inside tmux's double quotes the dollar, tilde, double quote and backslash get a backslash,
  // while apostrophes pass unchanged. A command already quoted for the shell therefore survives
  // this second layer.
  EXPECT_EQ(tmux_quote("'a' $b ~c \"d\" \\e"), "\"'a' \\$b \\~c \\\"d\\\" \\\\e\"");
}

TEST(PlugIn, TmuxReadsTheSettingsAndTheShellRunsTheSaverWithItsFolder) {
  if (!find_in_path("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  const TmuxServer tmux;
  // An ordinary delay, the smallest positive one and the largest an int can hold.
  for (const std::int32_t activate : {300, 1, INT_MAX}) {
    for (const std::string& folder : kFolderNames) {
      SCOPED_TRACE(folder + " " + std::to_string(activate));
      const PlugInPlace place{write_argument_printer(tmux.dir(), folder),
                              (tmux.dir().path() / folder).string(), activate};
      tmux.dir().write("settings.conf", tmux_settings(place));
      const ChildExit source = tmux.command({"source-file", tmux.dir().file("settings.conf")});
      ASSERT_EQ(source.status, 0) << source.err;
      EXPECT_EQ(trimmed(tmux.command({"show", "-gv", "lock-after-time"}).out),
                std::to_string(activate));
      // Here tmux has removed its own layer of quoting; what remains is the command as the shell
      // will get it.
      const std::string command = trimmed(tmux.command({"show", "-gv", "lock-command"}).out);
      const ChildExit ran = run_child("/bin/sh", {"-c", command}, "/");
      EXPECT_EQ(ran.status, 0) << command << ran.err;
      // Comparing the full list catches a folder name that was split, expanded or run: each would
      // change the number of lines or their text.
      EXPECT_EQ(lines(ran.out), (std::vector<std::string>{"-C", place.folder})) << command;
    }
  }
}

TEST(PlugIn, ANonPositiveDelayTurnsTheIdleStartOffAndSaysWhy) {
  for (const std::int32_t activate : {0, -1, INT_MIN}) {
    const PlugInPlace place{"/usr/bin/quivelon", "/home/me", activate};
    const std::vector<std::string> tmux = lines(tmux_settings(place));
    // A remark, the idle time and the command: the command is still printed when the idle start is
    // off, so the saver can be started by hand.
    ASSERT_EQ(tmux.size(), 3u);
    // rfind with position 0 can match only at the very start, which makes it a test for the
    // beginning of the line.
    EXPECT_EQ(
        tmux[0].rfind("# The options' activate delay is " + std::to_string(activate) + " s", 0), 0u)
        << tmux[0];
    // For tmux a time of 0 means never lock, while screen wants the word off.
    EXPECT_EQ(tmux[1], "set -g lock-after-time 0");
    const std::vector<std::string> screen = lines(screen_settings(place));
    ASSERT_EQ(screen.size(), 3u);
    EXPECT_EQ(screen[0].rfind("# The options' activate delay is", 0), 0u) << screen[0];
    EXPECT_EQ(screen[1], "idle off");
  }
}

TEST(PlugIn, ScreenSettingsStartTheBlankerModeInTheFolder) {
  const PlugInPlace place{"/opt/it's/quivelon", "/home/a b", 120};
  EXPECT_EQ(screen_settings(place),
            "# quivelon after 120 s without input (the options' activate delay); the blanker "
            "command starts it at once\n"
            "idle 120 blanker\n"
            "blankerprg '/opt/it'\\''s/quivelon' --screen-blanker -C '/home/a b'\n");
}

TEST(PlugIn, TheBinaryPrintsForTheOptionsOfItsFolder) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "it's here";
  std::filesystem::create_directory(folder);
  OPT_RECORD_LAYOUT r = record(1, 1, 0, 5);
  // record() sets 60 and the starter options have 300, so 42 in the output can only come from this
  // file.
  r.OPT_ACTIVATE = 42;
  dir.write("it's here/QUIVELON.OPT", record_bytes(r));
  const ChildExit tmux = run_child(kSaver, {"-C", folder.string(), "--tmux"}, "/");
  EXPECT_EQ(tmux.status, 0) << tmux.err;
  EXPECT_EQ(tmux.err, "");
  const PlugInPlace place{kSaver, folder.string(), 42};
  EXPECT_EQ(tmux.out, tmux_settings(place));
  // This time there is no -C: the saver has to take its working folder and print the same full
  // path.
  const ChildExit screen = run_child(kSaver, {"--screen"}, folder.string());
  EXPECT_EQ(screen.status, 0) << screen.err;
  EXPECT_EQ(screen.out, screen_settings(place));
}

TEST(PlugIn, WithoutAnOptionsFileTheStarterDelayAndANote) {
  TempDir dir;
  const ChildExit r = run_child(kSaver, {"-C", ".", "--tmux"}, dir.str());
  // A missing options file is no failure: the settings go to the output and the note to the error
  // stream, so a redirected output stays usable.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("set -g lock-after-time 300\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("no options file"), std::string::npos) << r.err;
}

TEST(PlugIn, RefusesAFolderNameWithAControlCharacter) {
  TempDir dir;
  // 7F is in the list because it is a control character that lies outside the range below 20 hex.
  for (const std::string name : {"new\nline", "esc\x1b]0;x\x07", "tab\there", "del\x7f", "\x01"}) {
    const std::filesystem::path folder = dir.path() / name;
    std::filesystem::create_directory(folder);
    for (const char* flag : {"--tmux", "--screen"}) {
      SCOPED_TRACE(flag);
      // The argument is only a dot, so the bad name is found only if the saver checks the full
      // path that the dot stands for.
      const ChildExit r = run_child(kSaver, {"-C", ".", flag}, folder.string());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      const std::vector<std::string> err = lines(r.err);
      ASSERT_EQ(err.size(), 2u) << r.err;  // the missing options' note, then the refusal
      EXPECT_EQ(err[1].rfind("quivelon: the folder name holds a control character: ", 0), 0u);
      // The refusal must not send the raw bytes to a terminal. The newline is not searched for,
      // since it ends each line; the count of two lines above covers it.
      EXPECT_EQ(r.err.find_first_of("\x1b\x07\t\x7f\x01"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
