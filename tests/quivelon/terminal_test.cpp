// The saver in a pseudo-terminal, on the terminal frontend as the options program uses it,
// and as GNU screen's blanker.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/quivelon/saver_binary.h"
#include "tests/quivelon/saver_run.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal/pty_session.h"

namespace {

using Ms = std::chrono::milliseconds;

// Anything that asks a terminal for an answer: the colour query, DA1, cursor position,
// size reports.
const std::vector<std::string> kQueries = {"\x1b]4;16;?", "\x1b[c", "\x1b[6n", "\x1b[18t",
                                           "\x1b[14t"};

struct SaverFolder {
  TempDir dir;
  explicit SaverFolder(int picture = 4) {
    dir.write("QUIVELON.OPT", record_bytes(record(picture, 2, 0, 1)));
    dir.write(picture_name(picture), shipped_file(picture_name(picture)));
  }
  PtyOptions options(int cols = 80, int rows = 25) const {
    PtyOptions o;
    o.binary = kSaver;
    o.directory = dir.str();
    o.cols = cols;
    o.rows = rows;
    return o;
  }
};

bool asked_anything(const std::string& output) {
  for (const std::string& q : kQueries) {
    if (output.find(q) != std::string::npos) return true;
  }
  return false;
}

// Cells drawn in the entries the picture's colours roll through.
int palette_coloured_cells(const ScreenModel& m) {
  int n = 0;
  for (int row = 0; row < m.rows(); ++row) {
    for (int col = 0; col < m.cols(); ++col) {
      const ModelColour& bg = m.at(row, col).bg;
      n += bg.kind == ModelColour::Kind::Indexed && bg.index >= 16;
    }
  }
  return n;
}

TEST(SaverInTerminal, PaletteModeRollsTheColourTableUntilAKey) {
  const SaverFolder folder;
  PtySession s(std::vector<std::string>{}, folder.options());
  // The probe sets and restores entries first: wait for the picture and a few steps.
  constexpr std::size_t kStep = 240;  // entries one roll step sets
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) {
    return palette_coloured_cells(m) > 1000 && m.counts().palette_sets >= 3 * kStep;
  }));
  const std::size_t glyphs = s.screen().counts().glyphs;
  const std::size_t sets = s.screen().counts().palette_sets;
  ASSERT_TRUE(s.wait_for(
      [&](const ScreenModel& m) { return m.counts().palette_sets >= sets + 3 * kStep; }));
  EXPECT_EQ(s.screen().counts().glyphs, glyphs);  // the picture is drawn once; colours roll
  EXPECT_GT(palette_coloured_cells(s.screen()), 1000);
  s.send("x");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_GE(s.screen().counts().palette_resets, 1u);
  EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
  EXPECT_EQ(s.error_output(), "");
}

TEST(SaverInTerminal, ColourModeRedrawsTheRollingPicture) {
  const SaverFolder folder;
  PtySession s(std::vector<std::string>{"--graphics=truecolor"}, folder.options());
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().glyphs >= 4000; }));
  const std::size_t glyphs = s.screen().counts().glyphs;
  ASSERT_TRUE(s.wait_for([&](const ScreenModel& m) { return m.counts().glyphs >= 2 * glyphs; }));
  EXPECT_EQ(s.screen().counts().palette_sets, 0u);
  s.send("\x1b[A");  // an arrow key: any key ends it
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

// Without an alternate screen (emacs' terminals have none, GNU screen's is off by default)
// the picture stays: the shell's next line starts at column 1 below it, not mid-picture. A
// picture as tall as the terminal scrolls up a line; a wider terminal's is as tall too.
TEST(SaverInTerminal, WithoutAnAlternateScreenTheShellGetsTheLineBelowThePicture) {
  struct Case {
    const char* term;
    ModelTerminal model;
    int cols;
  };
  for (const Case& c :
       {Case{"ansi", ModelTerminal::mute(), 80}, Case{"screen", ModelTerminal::xterm(), 80},
        Case{"screen", ModelTerminal::xterm(), 120}}) {
    SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.cols));
    const SaverFolder folder;
    PtyOptions options = folder.options(c.cols, 24);
    options.term = c.term;
    options.terminal = c.model;
    PtySession s(std::vector<std::string>{}, options);
    ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().glyphs >= 1500; }));
    s.send("x");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(fresh_line_fault(s.screen()), "");
    EXPECT_EQ(s.screen().cursor_row(), 23);
  }
}

// Ctrl-Z, Ctrl-C and Ctrl-\ are keys to the saver, and end it as any key does: a saver
// stopped under tmux's lock command would leave the client locked.
TEST(SaverInTerminal, ControlKeysEndItAsAnyKeyDoes) {
  for (const char* key : {"\x1a", "\x03", "\x1c"}) {
    SCOPED_TRACE(static_cast<int>(key[0]));
    const SaverFolder folder;
    PtySession s(std::vector<std::string>{"--graphics=truecolor"}, folder.options());
    ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().glyphs >= 4000; }));
    s.send(key);
    EXPECT_EQ(s.wait_exit(), 0);  // not stopped
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
  }
}

// A terminal that reports 65535x65535 costs what a large one does: the picture takes at
// most its 266x100 cells, the rest is erased, never written cell by cell, so the frames stay
// small and a SIGTERM is taken at once (drawing 4 billion cells took seconds and gigabytes).
TEST(SaverInTerminal, AHugeReportedSizeCostsWhatALargeOneDoes) {
  const SaverFolder folder;
  const Pty pty = open_pty(65535, 65535);
  const pid_t pid = spawn_on_pty(pty, kSaver, {"--colors=256", "--graphics=256"}, folder.dir.path(),
                                 ChildOptions{{"TERM=xterm-256color", "COLORTERM"}});
  close(pty.slave);
  ASSERT_GT(pid, 0);
  std::size_t bytes = 0;
  const auto read_for = [&](Ms span) {
    const auto until = std::chrono::steady_clock::now() + span;
    std::array<char, 65536> buffer{};
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{pty.master, POLLIN, 0};
      if (poll(&p, 1, 10) == 1) {
        const ssize_t n = read(pty.master, buffer.data(), buffer.size());
        if (n <= 0) return;
        bytes += static_cast<std::size_t>(n);
      }
    }
  };
  read_for(Ms(1500));  // the probe gives up (nothing answers), then pictures roll
  EXPECT_GT(bytes, 266u * 100u);
  // Thirty pictures a second of 266x100 cells at most; a picture over every reported cell
  // would be gigabytes.
  EXPECT_LT(bytes, 30u * 266u * 100u * 40u);
  kill(pid, SIGTERM);
  const auto sent = std::chrono::steady_clock::now();
  int raw = 0;
  while (waitpid(pid, &raw, WNOHANG) == 0 && std::chrono::steady_clock::now() - sent < Ms(5000)) {
    read_for(Ms(10));
  }
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + SIGTERM) << raw;
  if (waitpid(pid, &raw, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(pty.master);
}

TEST(SaverInTerminal, TellsWhatIsMissingAfterTheTerminalIsBack) {
  TempDir empty;
  PtyOptions o;
  o.binary = kSaver;
  o.directory = empty.str();
  PtySession s(std::vector<std::string>{"-C", "."}, o);
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().glyphs > 0; }));
  s.send(" ");
  EXPECT_EQ(s.wait_exit(), 0);
  const std::string err = s.error_output();
  EXPECT_NE(err.find("no options file"), std::string::npos) << err;
  EXPECT_NE(err.find("cannot open the picture QUIV0001.PIC"), std::string::npos) << err;
}

TEST(SaverInTerminal, BlankerModeAsksNothingKeepsTheColourTableAndEndsOnSighup) {
  for (const bool hang_up : {false, true}) {
    SCOPED_TRACE(hang_up ? "hang-up" : "SIGHUP");
    const SaverFolder folder;
    // Smaller than 80x25: still no request for another size.
    PtySession s(std::vector<std::string>{"--screen-blanker"}, folder.options(60, 20));
    ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().glyphs >= 1000; }));
    const std::size_t glyphs = s.screen().counts().glyphs;
    ASSERT_TRUE(s.wait_for([&](const ScreenModel& m) { return m.counts().glyphs >= 2 * glyphs; }));
    if (hang_up) {
      s.hang_up();
    } else {
      s.signal(SIGHUP);
    }
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_FALSE(asked_anything(s.output()));
    EXPECT_EQ(s.screen().counts().size_requests, 0u);
    EXPECT_EQ(s.screen().counts().palette_sets, 0u);
    EXPECT_EQ(s.screen().counts().palette_resets, 0u);
    EXPECT_EQ(s.output().find("\x1b[38;2"), std::string::npos);  // 256 colours, not RGB
  }
}

TEST(SaverInTerminal, OtherSignalsStillEndTheBlankerAsSignals) {
  const SaverFolder folder;
  PtySession s(std::vector<std::string>{"--screen-blanker"}, folder.options());
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().glyphs > 0; }));
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
}

}  // namespace
