// A terminal that answers late or slowly: whatever the program asked, it reads every answer
// before it gives the terminal back, so nothing is left on the tty for the shell to read.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/terminal/terminal.h"
#include "pty_session.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using std::chrono::milliseconds;
using terminal::ColourDepth;

bool text_or_picture_shown(const ScreenModel& m) {
  return m.counts().glyphs >= 66u * 25u;
}

// Mode 13h with a picture whose colours change every 10 ms until a key, as the saver's.
int roll_until_key(Pc& pc, int) {
  bios_set_mode(pc, kModeVga256);
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    pc.video_memory[i] = static_cast<std::uint8_t>(16 + i % 240);
  }
  for (int step = 0; !KEYPRESSED(pc); ++step) {
    pc.PORT_OUT(kDacWriteIndex, 16);
    for (int i = 16; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) pc.PORT_OUT(kDacData, static_cast<std::uint8_t>(i + step + c));
    }
    DELAY(pc, 10);
  }
  return 0;
}

const bool kProgramsRegistered = register_pty_programs({{"roll_until_key", roll_until_key}});

struct LateCase {
  const char* name;
  milliseconds delay;
  milliseconds byte_gap;
  PtyProgram program;
};

void PrintTo(const LateCase& c, std::ostream* os) {
  *os << c.name;
}

class LateReplies : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateReplies, NothingIsLeftForTheShellAfterTheExit) {
  const LateCase& c = GetParam();
  PtyOptions options;
  options.answer_delay = c.delay;
  options.answer_byte_gap = c.byte_gap;
  PtySession s(TerminalConfig{ColourDepth::Colour256, std::nullopt}, c.program, options);
  ASSERT_TRUE(s.wait_for(text_or_picture_shown, PtySession::Ms(10000)));
  s.send("q");
  EXPECT_EQ(s.wait_exit(PtySession::Ms(10000)), 0);
  s.deliver_owed_answers();
  EXPECT_FALSE(s.input_left()) << "the terminal's answers are left for the shell";
}

// Text, and mode 13h rolling, whose every colour-table update or picture asks DA1.
const PtyProgram kText{"echo_keys"};
const PtyProgram kRolling{"roll_until_key"};
INSTANTIATE_TEST_SUITE_P(
    Terminals, LateReplies,
    ::testing::Values(LateCase{"at_once_text", milliseconds(0), milliseconds(0), kText},
                      LateCase{"at_once_rolling", milliseconds(0), milliseconds(0), kRolling},
                      LateCase{"late_300ms_text", milliseconds(300), milliseconds(0), kText},
                      LateCase{"late_300ms_rolling", milliseconds(300), milliseconds(0), kRolling},
                      // After the probe has given up.
                      LateCase{"late_600ms_text", milliseconds(600), milliseconds(0), kText},
                      LateCase{"late_600ms_rolling", milliseconds(600), milliseconds(0), kRolling},
                      LateCase{"a_byte_a_ms_text", milliseconds(0), milliseconds(1), kText},
                      LateCase{"a_byte_a_ms_rolling", milliseconds(0), milliseconds(1), kRolling}),
    [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

// A terminal that answers nothing is paced by the clock, not waited for a second a frame,
// and nothing is waited for at the exit.
TEST(SilentTerminal, PicturesKeepComingAndTheExitDoesNotWait) {
  PtyOptions options;
  options.terminal = ModelTerminal::mute();
  PtySession s(TerminalConfig{ColourDepth::Colour256, std::nullopt}, PtyProgram{"roll_until_key"},
               options);
  ASSERT_TRUE(s.wait_for(text_or_picture_shown, PtySession::Ms(10000)));
  const std::size_t one_picture = s.screen().counts().glyphs;
  // Paced by its answers it would get one a second (three, until three missed answers in a
  // row bring the clock): by the clock, ten come within a third of a second.
  EXPECT_TRUE(
      s.wait_for([&](const ScreenModel& m) { return m.counts().glyphs >= 10 * one_picture; },
                 PtySession::Ms(2500)));
  s.send("q");
  EXPECT_EQ(s.wait_exit(PtySession::Ms(5000)), 0);
  EXPECT_FALSE(s.input_left());
}

// dvtm's entry says 8 colours and it answers nothing: the picture and any text keep to the
// eight, so nothing is drawn in colours the terminal would show as white.
TEST(SilentTerminal, EightColoursWhereItsEntrySaysEight) {
  PtyOptions options;
  options.terminal = ModelTerminal::mute();
  options.term = "dvtm";
  PtySession s(TerminalConfig{}, PtyProgram{"roll_until_key"}, options);
  ASSERT_TRUE(s.wait_for(text_or_picture_shown, PtySession::Ms(10000)));
  s.send("q");
  EXPECT_EQ(s.wait_exit(PtySession::Ms(5000)), 0);
  for (std::string_view more_colours : {"38;5;", "48;5;", "38;2;", "48;2;"}) {
    EXPECT_EQ(s.output().find(more_colours), std::string::npos) << more_colours;
  }
  std::set<int> shown;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const ModelCell& cell = s.screen().at(row, col);
      for (const ModelColour& colour : {cell.fg, cell.bg}) {
        ASSERT_NE(colour.kind, ModelColour::Kind::Rgb);
        shown.insert(colour.index);
      }
    }
  }
  EXPECT_GT(shown.size(), 2u);  // a picture, in
  EXPECT_LT(*shown.rbegin(), 8);
}

// On a slow or late line the probe gives up at its limit; the answers that come after are
// dropped, and the password typed after the prompt is taken exactly.
TEST(LateRepliesAtThePrompt, ThePasswordTypedIsTakenExactly) {
  struct Case {
    const char* name;
    milliseconds delay;
    milliseconds byte_gap;
  };
  const Case cases[] = {{"0.6 s late", milliseconds(600), milliseconds(0)},
                        {"1 ms a byte", milliseconds(0), milliseconds(1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("QUIVELON.OPT", record_bytes(options_record({.password = "abc"})));
    PtyOptions options;
    options.directory = dir.str();
    options.answer_delay = c.delay;
    options.answer_byte_gap = c.byte_gap;
    PtySession s(std::vector<std::string>{}, options);
    open_the_menu_and_leave(s, "abc");
  }
}

}  // namespace
