// The real program in a pseudo-terminal, in the menu and in the preview, ended by each
// signal a session meets and by a lost terminal, and shaken by a storm of resizes: the
// terminal's modes come back exactly, the alternate screen is left, a changed colour table
// is reset, a signal ends with 128 plus its number, and the options file stays as it was.

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "quiveopt/program_state.h"
#include "tests/support/keys.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal/pty_session.h"

namespace {

constexpr std::u32string_view kBanner = U"QUIVELON-V 2.1";
constexpr int kBannerRow = 1;
constexpr std::u32string_view kPrompt = U"Enter Password:";
constexpr int kPromptRow = 24;
constexpr int kResizes = 60;

std::string options_file() {
  // A step every 10 ms: the colour table keeps changing.
  return record_bytes(options_record({.palette = 2, .activate = 0, .speed = 1}));
}

// Two rows of the worked example's format, enough for the preview to decode.
constexpr std::string_view kPicture{
    "\x03QV1\x08\x00\x03\x00\x00\x00\x01\x00\x02\x05\x03\x20\x03\x21\x02\x04\x01\x30\x01\x31", 24};

struct Session {
  Session() {
    dir.write("QUIVELON.OPT", options_file());
    dir.write("QUIV0001.PIC", kPicture);
  }
  PtyOptions options() const {
    PtyOptions o;
    o.directory = dir.str();
    return o;
  }
  TempDir dir;
};

struct Place {
  const char* name;
  std::function<void(PtySession&)> enter;
};

// Keys typed before the program has the terminal in raw mode would be flushed: wait for
// the prompt first.
void enter_menu(PtySession& s) {
  ASSERT_TRUE(s.wait_for_text(kPromptRow, kPrompt));
  s.send("\r");  // the empty password
  ASSERT_TRUE(s.wait_for_text(kBannerRow, kBanner));
}

// The picture replaces the menu and the preview's colours reach the terminal's table
// (beyond the 16 entries the menu's text colours may take).
constexpr std::size_t kTextColourEntries = 16;

void enter_preview(PtySession& s) {
  enter_menu(s);
  s.send("7\r");
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) {
    return m.palette().size() > kTextColourEntries &&
           m.row_text(kBannerRow).find(kBanner) == std::u32string::npos;
  }));
}

const std::vector<Place> kPlaces = {{"menu", enter_menu}, {"preview", enter_preview}};

void expect_terminal_restored(PtySession& s) {
  EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
  EXPECT_FALSE(s.screen().alt_screen());
  EXPECT_TRUE(s.screen().cursor_visible());
  if (s.screen().counts().palette_sets > 0) {
    EXPECT_GE(s.screen().counts().palette_resets, 1u);
  }
}

TEST(TerminalFaults, EverySignalRestoresTheTerminalInTheMenuAndThePreview) {
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  int sessions = 0;
  for (const Place& place : kPlaces) {
    for (int signo : signals) {
      SCOPED_TRACE(std::string(place.name) + ", signal " + std::to_string(signo));
      Session t;
      PtySession s({}, t.options());
      place.enter(s);
      if (testing::Test::HasFatalFailure()) return;
      s.signal(signo);
      EXPECT_EQ(s.wait_exit(), 128 + signo);
      expect_terminal_restored(s);
      EXPECT_EQ(t.dir.read("QUIVELON.OPT"), options_file());
      ++sessions;
    }
  }
  std::cout << "[ terminal faults ] " << sessions << " signalled sessions restored\n";
}

TEST(TerminalFaults, ALostTerminalEndsTheProgramAsAHangUp) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    Session t;
    PtySession s({}, t.options());
    place.enter(s);
    if (testing::Test::HasFatalFailure()) return;
    s.hang_up();
    EXPECT_EQ(s.wait_exit(), 128 + SIGHUP);
    EXPECT_EQ(t.dir.read("QUIVELON.OPT"), options_file());
  }
}

// Sizes above and below 80x25, back and forth, then the program goes on and ends normally.
TEST(TerminalFaults, AStormOfResizesLeavesTheProgramWorking) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    Session t;
    PtySession s({}, t.options());
    place.enter(s);
    if (testing::Test::HasFatalFailure()) return;
    for (int i = 0; i < kResizes; ++i) {
      if (i % 3 == 0) s.resize(60, 20);
      if (i % 3 == 1) s.resize(132, 43);
      if (i % 3 == 2) s.resize(80, 25);
    }
    s.resize(100, 30);
    if (std::string(place.name) == "preview") s.send(kEscText);
    EXPECT_TRUE(s.wait_for_text(kBannerRow + (30 - 25) / 2, kBanner));  // centred
    s.send("9\r");
    EXPECT_EQ(s.wait_exit(), 0);
    expect_terminal_restored(s);
  }
}

// Enter typed while the notice shows is dropped: once there is room the prompt is back as it
// was, and only a key typed then acts.
TEST(TerminalFaults, ATerminalSmallerThan80x25WaitsForRoom) {
  Session t;
  PtyOptions small = t.options();
  small.cols = 79;
  small.rows = 24;
  PtySession s({}, small);
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for_text(kPromptRow, kPrompt));
  s.resize(79, 24);
  s.send("\r");
  EXPECT_FALSE(s.wait_for_text(kBannerRow, kBanner, PtySession::Ms(300)));
  ASSERT_TRUE(s.wait_for([&](const ScreenModel&) { return !s.input_left(); }));
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for_text(kPromptRow, kPrompt));
  EXPECT_FALSE(s.wait_for_text(kBannerRow, kBanner, PtySession::Ms(300)));
  s.send("\r");
  EXPECT_TRUE(s.wait_for_text(kBannerRow, kBanner));
  s.send("9\r");
  EXPECT_EQ(s.wait_exit(), 0);
  expect_terminal_restored(s);
}

}  // namespace
