// The real programs in a pseudo-terminal that answers late, ended by signals that come
// close together or after a storm of stops and continues: the first ending signal decides
// the status, the exit still reads every answer the terminal owed (nothing is left for the
// shell), and no storm leaves a program stopped unless its last word was a stop.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "quiveopt/program_state.h"
#include "tests/support/keys.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal/pty_session.h"

namespace {

using Ms = std::chrono::milliseconds;

constexpr const char* kSaver = QUIVEOPT_BINARY_DIR "/quivelon/quivelon";
constexpr std::u32string_view kBanner = U"QUIVELON-V 2.1";
constexpr int kBannerRow = 1;
constexpr std::u32string_view kPrompt = U"Enter Password:";
constexpr int kPromptRow = 24;
constexpr std::size_t kTextColourEntries = 16;
// Each answer this late: an exit's drain is under way when the next signal comes.
constexpr Ms kAnswerDelay(150);
constexpr int kStormSignals = 300;
constexpr Ms kStormGap(10);

// Two rows of the worked example's format, enough to show and roll.
constexpr std::string_view kPicture{
    "\x03QV1\x08\x00\x03\x00\x00\x00\x01\x00\x02\x05\x03\x20\x03\x21\x02\x04\x01\x30\x01\x31", 24};

// Rolling: the colours of the picture keep reaching the terminal's table.
bool rolls(const ScreenModel& m) {
  return m.palette().size() > kTextColourEntries &&
         m.row_text(kBannerRow).find(kBanner) == std::u32string::npos;
}

void enter_preview(PtySession& s) {
  ASSERT_TRUE(s.wait_for_text(kPromptRow, kPrompt));
  s.send("\r");  // the empty password
  ASSERT_TRUE(s.wait_for_text(kBannerRow, kBanner));
  s.send("7\r");
  ASSERT_TRUE(s.wait_for(rolls));
}

void saver_rolls(PtySession& s) {
  ASSERT_TRUE(s.wait_for(rolls));
}

struct Target {
  const char* name;
  std::string binary;  // empty: the options program
  std::function<void(PtySession&)> enter;
};

const std::vector<Target> kTargets = {{"preview", "", enter_preview},
                                      {"saver", kSaver, saver_rolls}};

struct Folder {
  Folder() {
    // A step every 10 ms: the colour table keeps changing.
    dir.write("QUIVELON.OPT",
              record_bytes(options_record({.palette = 2, .activate = 0, .speed = 1})));
    dir.write("QUIV0001.PIC", kPicture);
  }
  PtyOptions options(const Target& target, Ms answer_delay = Ms(0)) const {
    PtyOptions o;
    o.directory = dir.str();
    o.binary = target.binary;
    o.answer_delay = answer_delay;
    return o;
  }
  TempDir dir;
};

// The state letter of /proc/PID/stat: R, S, T (stopped) ...
char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

// Reads output (and answers) for `time`.
void keep_answering(PtySession& s, Ms time) {
  s.wait_for([](const ScreenModel&) { return false; }, time);
}

void expect_nothing_left(PtySession& s) {
  s.deliver_owed_answers();
  EXPECT_FALSE(s.input_left()) << "the terminal's answers are left for the shell";
  EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
  EXPECT_FALSE(s.screen().alt_screen());
}

// The exit's colour-table reset goes out just before its drain.
bool exit_under_way(const ScreenModel& m) {
  return m.counts().palette_resets > 0;
}

TEST(TerminalSignals, TheFirstEndingSignalDecidesAndTheDrainStillReadsEveryAnswer) {
  struct Case {
    const char* name;
    std::vector<int> signals;
    bool close_together;  // 1 ms apart; else the later ones once the exit is under way
  };
  const std::vector<Case> cases = {
      {"SIGHUP with the terminal still there", {SIGHUP}, false},
      {"SIGINT then SIGQUIT 1 ms apart", {SIGINT, SIGQUIT}, true},
      {"SIGQUIT then SIGINT", {SIGQUIT, SIGINT}, false},
      {"SIGTERM then SIGHUP", {SIGTERM, SIGHUP}, false},
      {"SIGHUP then SIGTERM", {SIGHUP, SIGTERM}, false},
      {"SIGTERM, SIGINT, SIGQUIT, SIGHUP", {SIGTERM, SIGINT, SIGQUIT, SIGHUP}, false},
  };
  for (const Target& target : kTargets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(target.name) + ", " + c.name);
      const Folder folder;
      PtySession s({}, folder.options(target, kAnswerDelay));
      target.enter(s);
      if (testing::Test::HasFatalFailure()) return;
      s.screen().reset_counts();
      s.signal(c.signals.front());
      if (c.close_together) {
        std::this_thread::sleep_for(Ms(1));
      } else if (c.signals.size() > 1) {
        ASSERT_TRUE(s.wait_for(exit_under_way));
      }
      for (std::size_t i = 1; i < c.signals.size(); ++i) s.signal(c.signals[i]);
      EXPECT_EQ(s.wait_exit(), 128 + c.signals.front());
      expect_nothing_left(s);
    }
  }
}

TEST(TerminalSignals, AStormOfStopsAndContinuesEndsAsItsLastSignalSays) {
  struct Case {
    const char* name;
    bool ends_stopped;
  };
  const std::vector<Case> cases = {{"ending with SIGCONT", false}, {"ending with SIGTSTP", true}};
  for (const Target& target : kTargets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(target.name) + ", " + c.name);
      const Folder folder;
      // Each stop reads the terminal's answers first: late answers let signals pile up.
      PtySession s({}, folder.options(target, kAnswerDelay));
      target.enter(s);
      if (testing::Test::HasFatalFailure()) return;
      for (int i = 0; i < kStormSignals; ++i) {
        s.signal(i % 2 == 0 ? SIGTSTP : SIGCONT);
        keep_answering(s, kStormGap);
      }
      if (c.ends_stopped) {
        s.signal(SIGTSTP);
        EXPECT_TRUE(s.wait_stopped());
        EXPECT_FALSE(s.screen().alt_screen());
      }
      s.signal(SIGCONT);
      // Whatever it still does of the storm, it comes to rest running, the terminal taken
      // back.
      EXPECT_TRUE(s.wait_for([](const ScreenModel& m) { return m.alt_screen() && rolls(m); }));
      keep_answering(s, Ms(200));
      EXPECT_NE(process_state(s.pid()), 'T');
      s.signal(SIGTERM);
      EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
      expect_nothing_left(s);
    }
  }
}

}  // namespace
