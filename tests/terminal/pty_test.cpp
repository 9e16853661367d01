// The terminal frontend on a real pseudo-terminal: what it draws, the keys it delivers,
// and the terminal it leaves behind on every way out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/terminal/pixel_probe.h"
#include "pty_session.h"
#include "tests/support/child_process.h"
#include "tests/support/keys.h"
#include "tests/support/test_program.h"

namespace {

using terminal::ColourDepth;
using terminal::GraphicsMode;

// The low four bits, 0xE = 14, are the foreground and the high digit, 1, the background: the
// colour tests look up kVgaTextColours[14] and [1] for cells drawn with it.
constexpr std::uint8_t kHelloAttr = 0x1E;  // yellow on blue
constexpr char kCtrlBackslash[] = "\x1c";

// The text goes by pointer and length, so it needs no closing zero. Row, column and length are
// narrowed to 8, 8 and 16 bits, so callers must keep them in range.
void write_text(Pc& pc, int row, int col, std::string_view text, std::uint8_t attr = 0x07) {
  bios_write_string(pc, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col), attr,
                    reinterpret_cast<const std::uint8_t*>(text.data()),
                    static_cast<std::uint16_t>(text.size()));
}

// Shows "Hello" and writes what READKEY returns, in hex, on row 1 until 'q'.
int echo_keys(Pc& pc) {
  // Five letters from column 10 fill columns 10 to 14. The tests rely on this when they look at
  // cells (3, 10) and (3, 14) and wait for the cursor at column 15.
  write_text(pc, 3, 10, "Hello", kHelloAttr);
  std::string seen;
  for (;;) {
    const std::uint8_t k = READKEY(pc);
    if (k == 'q') return 0;
    char hex[4];
    // Two hex digits, a space and the closing zero fill the four bytes exactly, since k is never
    // above FF. A key without a character takes two reads, so the up arrow shows as "00 48 ".
    std::snprintf(hex, sizeof hex, "%02X ", k);
    seen += hex;
    write_text(pc, 1, 0, seen);
  }
}

// Mode 13h with a picture, then `steps` palette steps 10 ms apart, then waits for a key.
int run_palette_steps(Pc& pc, int steps) {
  bios_set_mode(pc, kModeVga256);
  // Pixels use entries 16 to 255 and leave the first 16 alone: pixel 0 is 16, pixel 239 is 255 and
  // pixel 240 is 16 again.
  for (std::size_t i = 0; i < kScreenBytes; ++i)
    pc.video_memory[i] = static_cast<std::uint8_t>(16 + i % 240);
  for (int s = 0; s < steps; ++s) {
    // The index is set once a step. Every three data writes fill one entry and the DAC then moves
    // on to the next by itself, so the loops below must write all 240 entries in order.
    pc.PORT_OUT(kDacWriteIndex, 16);
    for (int i = 16; i < 256; ++i) {
      // Each step raises every component by one, so a step can be told from its colours: entry 16
      // gets 16, 17, 18 in step 0 and 17, 18, 19 in step 1.
      for (int c = 0; c < 3; ++c) pc.PORT_OUT(kDacData, static_cast<std::uint8_t>(i + s + c));
    }
    DELAY(pc, 10);
  }
  write_text(pc, 0, 0, "steps done");  // mode 13h shows no text: a marker for nothing
  // Keeps the picture up until the test has looked at it and sends a key.
  READKEY(pc);
  return 0;
}

// The name must match an entry in the registration list below; the number becomes the second
// argument of run_palette_steps.
PtyProgram palette_steps(int steps) {
  return {"palette_steps", steps};
}

// Shows "busy", then keeps the program from every wait for 300 ms.
void show_busy_then_spin(Pc& pc) {
  write_text(pc, 0, 0, "busy");
  // The test types only after it has seen "busy", so the text has to reach the terminal before the
  // loop below. This is the one wait in which that can happen.
  DELAY(pc, 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
  }
}

int busy_then_echo_keys(Pc& pc, int) {
  show_busy_then_spin(pc);
  return echo_keys(pc);
}

// Busy first, then reads `keys` keys and says how many came in the order typed.
int busy_then_count_keys(Pc& pc, int keys) {
  // The keys arrive during the spin, before the first READKEY, so they have to be held somewhere
  // until the loop below asks for them.
  show_busy_then_spin(pc);
  int in_order = 0;
  for (int i = 0; i < keys; ++i) {
    // The expected key is worked out from its position. Two neighbours swapped lower the count by
    // two; a lost key leaves the loop waiting for one more, so the count is never written and the
    // test's wait fails.
    if (READKEY(pc) == static_cast<std::uint8_t>('a' + i % 26)) ++in_order;
  }
  write_text(pc, 1, 0, "in order: " + std::to_string(in_order));
  READKEY(pc);
  return 0;
}

int hello_then_heap_stop(Pc& pc, int) {
  write_text(pc, 3, 10, "Hello");
  READKEY(pc);
  // Thrown only after a key, so that the test sees "Hello" first. The restore test expects 203 as
  // the exit status and the text in the error output.
  throw ProgramExit{203, "Runtime error 203"};
}

int hello_then_exception(Pc& pc, int) {
  write_text(pc, 3, 10, "Hello");
  READKEY(pc);
  // Not a ProgramExit, so it carries no status of its own: the restore test expects status 1 and
  // "broken" in the error output.
  throw std::runtime_error("broken");
}

int hello_and_eight_bells(Pc& pc, int) {
  write_text(pc, 3, 10, "Hello");
  // All eight bells go out in one write, far faster than the limit the bell test checks.
  write_text(pc, 0, 0, "\a\a\a\a\a\a\a\a");
  READKEY(pc);
  return 0;
}

// The variable is there for its initialiser, which registers the programs during static
// initialisation. A test picks a program by these names, so a renamed entry must be renamed in its
// PtyProgram too.
const bool kProgramsRegistered = register_pty_programs({
    {"echo_keys", [](Pc& pc, int) { return echo_keys(pc); }},
    {"palette_steps", run_palette_steps},
    {"busy_then_echo_keys", busy_then_echo_keys},
    {"busy_then_count_keys", busy_then_count_keys},
    {"hello_then_heap_stop", hello_then_heap_stop},
    {"hello_then_exception", hello_then_exception},
    {"hello_and_eight_bells", hello_and_eight_bells},
});

const PtyProgram kEchoKeys{"echo_keys"};

// Finds the word anywhere on row 3 of the terminal. Where the screen is shown one row higher, as
// in the 24-row test, this never holds and another wait is needed.
bool shows_hello(const ScreenModel& m) {
  return m.row_text(3).find(U"Hello") != std::u32string::npos;
}

// Call it after wait_exit: while the program runs, the terminal is still in the program's state
// and these checks would fail.
void expect_restored(PtySession& s) {
  EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
  EXPECT_FALSE(s.screen().alt_screen());
  EXPECT_TRUE(s.screen().cursor_visible());
  EXPECT_TRUE(s.screen().table_as_at_start());  // every colour we set is set back
}

// Entries above the 16 the text colours may take: set only by palette-mode pictures.
constexpr int kPictureEntry = 200;

// Entry 200 lies within the 16 to 255 that run_palette_steps loads, so one set of it is enough to
// show that a picture's colours went out.
bool picture_colours_sent(const ScreenModel& m) {
  return m.counts().sets_of_entry.count(kPictureEntry) > 0;
}

TEST(PtyTerminal, TextCellsInEachColourMode) {
  struct Case {
    const char* name;
    ColourDepth colours;
    ModelTerminal terminal;
    ModelColour fg, bg;
    bool exact;  // the colours show as the VGA's, through the colour table if need be
  };
  // Index 227 is 16 + 36*5 + 6*5 + 1, in the standard 256-colour cube (255, 255, 95), near the VGA
  // yellow (255, 255, 85) but not equal; index 19 is likewise (0, 0, 175) against (0, 0, 170).
  // Only a changed table makes them exact. With 16 colours and no table, VGA 14 and 1 become 11
  // and 4, because the two numberings swap the red and blue bits.
  const std::vector<Case> cases = {
      {"truecolor", ColourDepth::TrueColour, ModelTerminal::xterm(),
       ModelColour::of({0xFF, 0xFF, 0x55}), ModelColour::of({0, 0, 0xAA}), true},
      {"256, table set", ColourDepth::Colour256, ModelTerminal::xterm(), ModelColour::indexed(227),
       ModelColour::indexed(19), true},
      {"256, no table", ColourDepth::Colour256, ModelTerminal::silent(), ModelColour::indexed(227),
       ModelColour::indexed(19), false},
      {"256, sets ignored", ColourDepth::Colour256, ModelTerminal::konsole(),
       ModelColour::indexed(227), ModelColour::indexed(19), false},
      {"16, table set", ColourDepth::Colour16, ModelTerminal::xterm(), ModelColour::indexed(227),
       ModelColour::indexed(19), true},
      {"16, no table", ColourDepth::Colour16, ModelTerminal::silent(), ModelColour::indexed(11),
       ModelColour::indexed(4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.terminal = c.terminal;
    PtySession s(TerminalConfig{c.colours, std::nullopt}, kEchoKeys, options);
    ASSERT_TRUE(s.wait_for(shows_hello));
    EXPECT_TRUE(s.screen().alt_screen());
    EXPECT_EQ(s.screen().at(3, 10).fg, c.fg);
    EXPECT_EQ(s.screen().at(3, 14).bg, c.bg);
    // Comparing the result with the flag tests both ways: where exact is false, a colour that does
    // match fails the case as well.
    EXPECT_EQ(s.screen().rgb_of(s.screen().at(3, 10).fg) == kVgaTextColours[14], c.exact);
    EXPECT_EQ(s.screen().rgb_of(s.screen().at(3, 14).bg) == kVgaTextColours[1], c.exact);
    // A frame can come in several reads; the cursor is placed after every cell.
    EXPECT_TRUE(s.wait_for([](const ScreenModel& m) {
      return m.counts().glyphs >= 80u * 25u && m.cursor_row() == 3 && m.cursor_col() == 15;
    }));
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    expect_restored(s);
  }
}

TEST(PtyTerminal, KeysReachTheProgramAsBiosKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string read;
  };
  // A key without a character reads as 00 and then its scan code: 48 and 50 for up and down, 3B
  // for F1, 76 for Ctrl-PgDn, 2D for Alt-X. Both bytes a terminal may send for Backspace, 7F and
  // 08, read as 08. The two UTF-8 bytes C3 A9 are one character, 82 in code page 437.
  const std::vector<Case> cases = {
      {"characters and Enter", "ab\r", U"61 62 0D "},
      {"arrows", kEscText + "[A" + kEscText + "OB", U"00 48 00 50 "},
      {"F1 and Ctrl-PgDn", kEscText + "OP" + kEscText + "[6;5~", U"00 3B 00 76 "},
      {"Backspace both ways", "\x7f\b", U"08 08 "},
      {"Ctrl-C is a character", "\x03", U"03 "},
      {"UTF-8 to code page 437", "\xc3\xa9", U"82 "},
      {"a lone Esc", kEscText, U"1B "},
      {"Alt-X", kEscText + "x", U"00 2D "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s(TerminalConfig{}, kEchoKeys);
    ASSERT_TRUE(s.wait_for(shows_hello));
    s.send(c.bytes);
    // This shows only that the expected text came. The comparison below it reads one column
    // further, where the first digit of a surplus key would stand.
    EXPECT_TRUE(s.wait_for_text(1, c.read));
    // Only these keys: the replies to the start-up queries never reach the program.
    EXPECT_EQ(s.screen().row_text(1).substr(0, c.read.size() + 1), c.read + U' ');
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

TEST(PtyTerminal, KeysTypedWhileTheProgramIsBusyWaitInOrder) {
  PtySession s(TerminalConfig{}, PtyProgram{"busy_then_echo_keys"});
  ASSERT_TRUE(s.wait_for_text(0, U"busy"));
  // Sent as soon as "busy" shows, while the program is still spinning and reads nothing.
  s.send("xyz");
  EXPECT_TRUE(s.wait_for_text(1, U"78 79 7A "));
  s.send("q");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PtyTerminal, MoreKeysThanTheBiosBufferHoldsAreKeptInOrder) {
  constexpr int kKeys = 300;  // the BIOS buffer holds 128
  PtySession s(TerminalConfig{}, PtyProgram{"busy_then_count_keys", kKeys});
  ASSERT_TRUE(s.wait_for_text(0, U"busy"));
  std::string keys;
  // The same sequence that busy_then_count_keys expects: the 27th key, i = 26, is 'a' again.
  for (int i = 0; i < kKeys; ++i) keys.push_back(static_cast<char>('a' + i % 26));
  s.send(keys);
  EXPECT_TRUE(s.wait_for_text(1, U"in order: 300"));
  s.send("q");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PtyTerminal, PaletteModeDrawsOnceThenOnlyRedefinesColours) {
  constexpr int kSteps = 30;
  PtySession s(TerminalConfig{ColourDepth::Colour256, GraphicsMode::Palette},
               palette_steps(kSteps));
  // The program waits for a key once its steps are done; the last step's colours show.
  const Rgb8 last_16{dac_to_8bit(16 + kSteps - 1), dac_to_8bit(17 + kSteps - 1),
                     dac_to_8bit(18 + kSteps - 1)};
  // The last step, s = 29, writes 45, 46 and 47 to entry 16. The count comes first because at()
  // throws for an entry that has not been set yet.
  ASSERT_TRUE(s.wait_for([&](const ScreenModel& m) {
    return m.palette().count(16) && m.palette().at(16) == last_16;
  }));
  EXPECT_FALSE(s.screen().cursor_visible());
  EXPECT_EQ(s.screen().counts().glyphs, 66u * 25u);  // one picture, never redrawn
  const std::size_t sets = s.screen().counts().sets_of_entry.at(kPictureEntry);
  EXPECT_GE(sets, 2u);
  // Several steps may be merged into one update, so the number of sets has bounds, not a fixed
  // value. Two at least show that the colours changed after the picture was first coloured; the
  // most is one for each of the 30 steps and one more.
  EXPECT_LE(sets, static_cast<std::size_t>(kSteps + 1));
  // One colour per OSC 4: every entry of every step is a sequence of its own.
  EXPECT_EQ(s.screen().counts().palette_sets, s.screen().counts().palette_entries);
  // The picture takes 66 of the 80 columns, and (80 - 66) / 2 = 7 is its left edge. Its first
  // pixel has the value 16, and the cell names that entry directly.
  EXPECT_EQ(s.screen().at(0, 7).fg, ModelColour::indexed(16));
  s.send("q");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_GE(s.screen().counts().palette_resets, 1u);
  expect_restored(s);
}

TEST(PtyTerminal, PaletteModeWhereTheReadBackMatchesOrInsideTmux) {
  struct Case {
    const char* name;
    ModelTerminal terminal;
    bool tmux;
    bool palette;
  };
  // The silent terminal is listed twice: outside tmux it gets no palette mode, inside tmux it
  // does. A failed read-back therefore rules the mode out only where tmux is not in between.
  const std::vector<Case> cases = {
      {"xterm", ModelTerminal::xterm(), false, true},
      {"a silent terminal", ModelTerminal::silent(), false, false},
      {"konsole: answers, ignores sets", ModelTerminal::konsole(), false, false},
      {"st: one colour a sequence", ModelTerminal::st(), false, true},
      {"rxvt-unicode: replies end in Esc", ModelTerminal::urxvt(), false, true},
      {"tmux: replies without an index", ModelTerminal::tmux(), true, true},
      {"tmux that cannot read back", ModelTerminal::silent(), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.terminal = c.terminal;
    options.tmux = c.tmux;
    PtySession s(TerminalConfig{ColourDepth::Colour256, std::nullopt}, palette_steps(3), options);
    // A full picture is 66 by 25 cells with or without palette mode, so one wait serves every
    // case. The next check counts on the colours having been sent no later than these cells.
    ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().glyphs >= 66u * 25u; }));
    EXPECT_EQ(picture_colours_sent(s.screen()), c.palette);
    EXPECT_EQ(s.screen().at(0, 7).fg == ModelColour::indexed(16), c.palette);
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(s.screen().table_as_at_start());
  }
}

TEST(PtyTerminal, AutoDrawsInSixelWhereTheTerminalListsItAndThePictureFits) {
  const auto with_registers = [](int count) {
    ModelTerminal t = ModelTerminal::sixel(10, 20);
    t.colour_registers = count;
    return t;
  };
  struct Case {
    const char* name;
    ModelTerminal terminal;
    bool sixel;
    std::vector<int> register_changes;  // asked for 256, then set back
  };
  // At 80 by 25, cells of 10x20 pixels give 800x500, enough for 640x480; cells of 8x8 give only
  // 640x200. A known count of 16 registers is raised to 256 and later put back, while an unknown
  // count, 0, is left alone.
  const std::vector<Case> cases = {
      {"sixel, 10x20 cells: 640x480 fits", ModelTerminal::sixel(10, 20), true, {}},
      {"sixel, 8x8 cells: 640x192 does not", ModelTerminal::sixel(8, 8), false, {}},
      {"no sixel in DA1", ModelTerminal::xterm(), false, {}},
      {"16 registers: 256 asked for", with_registers(16), true, {256, 16}},
      {"registers never told: taken at DA1's word", with_registers(0), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.terminal = c.terminal;
    PtySession s(TerminalConfig{ColourDepth::Colour256, std::nullopt}, palette_steps(3), options);
    // Searches the raw output, not the screen model: ESC P opens the control string that carries
    // sixel data.
    const auto sixel_sent = [&s](const ScreenModel&) {
      return s.output().find("\x1bP") != std::string::npos;
    };
    // A picture ends the wait as soon as it comes, so its limit can be long. Where none is
    // expected the whole time has to pass, hence the shorter 1.5 seconds.
    EXPECT_EQ(s.wait_for(sixel_sent, PtySession::Ms(c.sixel ? 5000 : 1500)), c.sixel);
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    // Only what was changed is set back (foot 1.13 dies of a reset after an image).
    EXPECT_EQ(s.screen().register_changes(), c.register_changes);
    EXPECT_FALSE(s.input_left()) << "the terminal's answers are left for the shell";
  }
}

TEST(PtyTerminal, TheTerminalIsRestoredOnEveryWayOut) {
  struct Case {
    const char* name;
    PtyProgram program;
    std::function<void(PtySession&)> act;
    int status;
    std::string message;
  };
  const auto wait_then = [](const std::function<void(PtySession&)>& act) {
    // The action is captured by value because the returned function runs long after the parameter
    // it came from is gone. The functions return nothing, as ASSERT_TRUE requires.
    return [act](PtySession& s) {
      ASSERT_TRUE(s.wait_for(shows_hello));
      act(s);
    };
  };
  // In mode 13h there is no "Hello" to wait for, so the picture's colours show that the program is
  // under way.
  const auto in_graphics = [](PtySession& s) {
    ASSERT_TRUE(s.wait_for(picture_colours_sent));
    s.signal(SIGTERM);
  };
  // A signal ends the program with 128 plus its number, as a shell reports it: 143 for SIGTERM,
  // 129 for SIGHUP. The 100000 steps of 10 ms would last at least 1000 seconds, so the last signal
  // arrives long before they are done.
  const std::vector<Case> cases = {
      {"normal end", kEchoKeys, wait_then([](PtySession& s) { s.send("q"); }), 0, ""},
      {"Ctrl-Break", kEchoKeys, wait_then([](PtySession& s) { s.send(kCtrlBackslash); }), 255, ""},
      {"heap stop", PtyProgram{"hello_then_heap_stop"},
       wait_then([](PtySession& s) { s.send("k"); }), 203, "Runtime error 203"},
      {"exception", PtyProgram{"hello_then_exception"},
       wait_then([](PtySession& s) { s.send("k"); }), 1, "broken"},
      {"SIGTERM", kEchoKeys, wait_then([](PtySession& s) { s.signal(SIGTERM); }), 128 + SIGTERM,
       ""},
      {"SIGHUP", kEchoKeys, wait_then([](PtySession& s) { s.signal(SIGHUP); }), 128 + SIGHUP, ""},
      {"SIGINT", kEchoKeys, wait_then([](PtySession& s) { s.signal(SIGINT); }), 128 + SIGINT, ""},
      {"SIGQUIT", kEchoKeys, wait_then([](PtySession& s) { s.signal(SIGQUIT); }), 128 + SIGQUIT,
       ""},
      {"SIGTERM in a delay in mode 13h", palette_steps(100000), in_graphics, 128 + SIGTERM, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s(TerminalConfig{ColourDepth::Colour256, GraphicsMode::Palette}, c.program);
    c.act(s);
    EXPECT_EQ(s.wait_exit(), c.status);
    expect_restored(s);
    // A reset is asked for only if the program changed the colour table at all.
    if (s.screen().counts().palette_sets > 0) {
      EXPECT_GE(s.screen().counts().palette_resets, 1u);
    }
    const std::string err = s.error_output();
    // The ways out without a message must leave the error output empty; the others need only
    // contain theirs.
    if (c.message.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

TEST(PtyTerminal, BellsRingTheTerminalAtMostFourASecond) {
  PtySession s(TerminalConfig{}, PtyProgram{"hello_and_eight_bells"});
  ASSERT_TRUE(s.wait_for(shows_hello));
  EXPECT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().bells == 4; }));
  s.send("q");
  EXPECT_EQ(s.wait_exit(), 0);
  // Looked at again after the exit, so that bells held back and sent later would be noticed.
  EXPECT_EQ(s.screen().counts().bells, 4u);
  EXPECT_EQ(s.screen().counts().raw_controls, 0u);
}

TEST(PtyTerminal, ALostTerminalEndsAsAfterAHangUp) {
  PtySession s(TerminalConfig{}, kEchoKeys);
  ASSERT_TRUE(s.wait_for(shows_hello));
  s.hang_up();
  // The same status as in the SIGHUP case above. The restored state is not checked, since the
  // terminal is gone.
  EXPECT_EQ(s.wait_exit(), 128 + SIGHUP);
}

// Keys typed behind the notice are dropped, not kept for later: once the terminal is
// large enough, only what is typed then reaches the program.
TEST(PtyTerminal, ASmallTerminalAsksForRoomAndShowsTheNoticeUntilResized) {
  PtyOptions options;
  // One row fewer than the 20 that the notice asks for.
  options.rows = 19;
  PtySession s(TerminalConfig{}, kEchoKeys, options);
  ASSERT_TRUE(s.wait_for_text(0, U"Too small: need 80x20. Ctrl-\\ quits."));
  EXPECT_EQ(s.screen().counts().size_requests, 1u);
  EXPECT_FALSE(shows_hello(s.screen()));
  s.send("a");
  // The program must have taken the "a" before the resize. Still waiting in the terminal's input,
  // it would be read once there is room, as if typed then.
  ASSERT_TRUE(s.wait_for([&](const ScreenModel&) { return !s.input_left(); }));
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for(shows_hello));
  s.send("b");
  ASSERT_TRUE(s.wait_for_text(1, U"62 "));
  // A kept "a" would give "61 62 ". The blank in the fourth column shows that no further key
  // followed.
  EXPECT_EQ(s.screen().row_text(1).substr(0, 4), U"62  ");
  EXPECT_EQ(s.screen().counts().size_requests, 1u);
  s.send("q");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PtyTerminal, TwentyFourRowsShowTheMenuRowsWithoutAskingForRoom) {
  PtyOptions options;
  options.rows = 24;
  PtySession s(TerminalConfig{}, kEchoKeys, options);
  // Row 0 is blank: rows 1-24 show, "Hello" on row 3 at the terminal's row 2.
  ASSERT_TRUE(s.wait_for_text(2, U"Hello"));
  s.send("a");
  EXPECT_TRUE(s.wait_for_text(0, U"61 "));
  EXPECT_EQ(s.screen().counts().size_requests, 0u);
  s.send("q");
  EXPECT_EQ(s.wait_exit(), 0);
}

// SIGTSTP (kill -TSTP, or Ctrl-Z typed) gives the terminal back and stops; SIGCONT (fg)
// takes it again and draws everything; so does SIGCONT after a SIGSTOP, which cannot be
// caught.
TEST(PtyTerminal, JobControlGivesTheTerminalBackAndTakesItAgain) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> stop;
    bool caught;  // the program gave the terminal back itself
  };
  const std::vector<Case> cases = {
      {"SIGTSTP", [](PtySession& s) { s.signal(SIGTSTP); }, true},
      {"Ctrl-Z", [](PtySession& s) { s.send("\x1a"); }, true},
      {"SIGSTOP", [](PtySession& s) { s.signal(SIGSTOP); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s(TerminalConfig{ColourDepth::Colour256, GraphicsMode::Palette}, kEchoKeys);
    ASSERT_TRUE(s.wait_for(shows_hello));
    // The settings while the program runs, kept to check that it puts the same ones back after
    // SIGCONT.
    const termios raw = s.settings();
    c.stop(s);
    ASSERT_TRUE(s.wait_stopped());
    if (c.caught) {
      EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
      EXPECT_FALSE(s.screen().alt_screen());
      EXPECT_TRUE(s.screen().cursor_visible());
      EXPECT_TRUE(s.screen().table_as_at_start());
    } else {
      // A program stopped by SIGSTOP could not give the settings back, so the test does it in its
      // place. Otherwise the comparison with raw below would hold even if the program did nothing
      // on SIGCONT.
      s.reset_settings();
    }
    s.screen().resize(80, 25);  // forget what was shown
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_for(shows_hello));
    EXPECT_TRUE(s.screen().alt_screen());
    EXPECT_TRUE(same_settings(s.settings(), raw));
    // The text colours are in the table again.
    EXPECT_EQ(s.screen().rgb_of(s.screen().at(3, 10).fg), kVgaTextColours[14]);
    s.send("k");
    EXPECT_TRUE(s.wait_for_text(1, U"6B "));  // Ctrl-Z never reached the program
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    expect_restored(s);
  }
}

// Where Ctrl-Z is not job control (the saver), it is character 26; Ctrl-C stays a
// character either way.
TEST(PtyTerminal, CtrlZIsAKeyWhereItDoesNotSuspend) {
  TerminalConfig config;
  config.ctrl_z_suspends = false;
  PtySession s(config, kEchoKeys);
  ASSERT_TRUE(s.wait_for(shows_hello));
  // Both bytes are sent together, and both must come through as characters, in this order.
  s.send("\x1a\x03");
  EXPECT_TRUE(s.wait_for_text(1, U"1A 03 "));
  s.send("q");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PtyTerminal, AResizeInGraphicsRedrawsThePicture) {
  PtySession s(TerminalConfig{ColourDepth::Colour256, GraphicsMode::Palette}, palette_steps(1));
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().glyphs == 66u * 25u; }));
  s.resize(160, 50);
  // The first picture's 1650 cells stay in the count, and the new one adds 133 * 50 = 6650, so
  // exactly 8300 means one full redraw.
  ASSERT_TRUE(
      s.wait_for([](const ScreenModel& m) { return m.counts().glyphs == 66u * 25u + 133u * 50u; }));
  // The left edge again: (160 - 133) / 2 is 13, rounded down.
  EXPECT_EQ(s.screen().at(0, 13).fg, ModelColour::indexed(16));
  s.send("q");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PtyTerminal, WithoutATerminalItSaysSoAndEndsWithStatus1) {
  // Started as a plain child process, without a PtySession, so no pseudo-terminal is set up for
  // it.
  const ChildExit e = run_child(pty_program_binary(), {}, std::filesystem::current_path(),
                                pty_program_environment(TerminalConfig{}, kEchoKeys));
  EXPECT_EQ(e.status, 1);
  // Exactly one line break: the message is a single line.
  EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
  EXPECT_NE(e.err.find("terminal"), std::string::npos) << e.err;
}

}  // namespace
