// The real program in a pseudo-terminal: no arguments means the terminal frontend.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_session.h"
#include "quiveopt/menu.h"
#include "tests/program/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

using Ms = std::chrono::milliseconds;

constexpr std::u32string_view kHeading = U"Options Modification Menu";
constexpr std::u32string_view kNotice = U"Too small: need 80x20. Ctrl-\\ quits.";

int heading_row(const ScreenModel& m) {
  return m.row_with(kHeading);
}

// A folder with the options and their picture: the preview can show.
void write_options_and_picture(const TempDir& dir) {
  dir.write("QUIVELON.OPT", record_bytes(sample_options("")));
  const std::string picture(sample_options("").OPT_FILE_NAME.view());
  std::filesystem::copy_file(std::string(QUIVEOPT_BINARY_DIR) + "/quiveopt-data/" + picture,
                             dir.file(picture));
}

// tmux's status line leaves 23 rows of a default 80x24 terminal: the prompt and the menu
// show there, without a request for room.
TEST(RealProgram, TwentyThreeRowsShowThePromptAndTheMenu) {
  TempDir dir;
  dir.write("QUIVELON.OPT", record_bytes(sample_options("")));
  PtyOptions options;
  options.directory = dir.str();
  options.rows = 23;
  PtySession s(std::vector<std::string>{}, options);
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.row_with(U"Enter Password:") >= 0; }));
  s.send("\r");
  EXPECT_TRUE(s.wait_for([](const ScreenModel& m) { return heading_row(m) >= 0; }));
  EXPECT_EQ(s.screen().counts().size_requests, 0u);
  s.send("9\r");
  EXPECT_EQ(s.wait_exit(), 0);
}

// LANG unset: a terminal then decodes no UTF-8 (xterm), so none is sent: the preview is
// coloured spaces.
TEST(RealProgram, InAnAsciiLocaleNothingIsSentThatTheTerminalWouldNotDecode) {
  TempDir dir;
  write_options_and_picture(dir);
  PtyOptions options;
  options.directory = dir.str();
  options.lc_all = "C";
  PtySession s(std::vector<std::string>{}, options);
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return m.row_with(U"Enter Password:") >= 0; }));
  s.send("\r");
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return heading_row(m) >= 0; }));
  s.send("7\r");
  EXPECT_TRUE(s.wait_for([](const ScreenModel& m) { return m.counts().glyphs >= 4000u; }));
  s.send("x");
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return heading_row(m) >= 0; }));
  s.send("9\r");
  EXPECT_EQ(s.wait_exit(), 0);
  std::size_t high = 0;
  for (char c : s.output()) high += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;
  EXPECT_EQ(high, 0u);
}

TEST(RealProgram, MenuInExactColoursThenExitRestoresTheTerminal) {
  struct Case {
    const char* name;
    const char* term;
    const char* colorterm;
    bool tmux;
    ModelTerminal terminal;
    ModelColour::Kind kind;  // how the cells carry their colours
  };
  const std::vector<Case> cases = {
      {"true colour", "xterm-256color", "truecolor", false, ModelTerminal::xterm(),
       ModelColour::Kind::Rgb},
      // The colour table set with OSC 4 to the VGA colours.
      {"xterm, 256 colours", "xterm-256color", "", false, ModelTerminal::xterm(),
       ModelColour::Kind::Indexed},
      {"tmux", "tmux-256color", "", true, ModelTerminal::tmux(), ModelColour::Kind::Indexed},
      // Its replies end with a lone Esc: none of it may reach the password prompt.
      {"rxvt-unicode", "rxvt-unicode-256color", "", false, ModelTerminal::urxvt(),
       ModelColour::Kind::Indexed},
      {"st", "st-256color", "", false, ModelTerminal::st(), ModelColour::Kind::Indexed},
      // Sets are ignored: the cells carry the colours.
      {"konsole", "xterm-256color", "truecolor", false, ModelTerminal::konsole(),
       ModelColour::Kind::Rgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("QUIVELON.OPT", record_bytes(sample_options("")));
    PtyOptions options;
    options.directory = dir.str();
    options.term = c.term;
    options.colorterm = c.colorterm;
    options.tmux = c.tmux;
    options.terminal = c.terminal;
    PtySession s(std::vector<std::string>{}, options);
    ASSERT_TRUE(s.wait_for_text(24, U"Enter Password:"));
    s.send("\r");
    ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return heading_row(m) >= 0; }));
    const int row = heading_row(s.screen());
    const int col = static_cast<int>(s.screen().row_text(row).find(U"Options"));
    const ModelCell& heading = s.screen().at(row, col);
    EXPECT_EQ(heading.fg.kind, c.kind);
    EXPECT_EQ(s.screen().rgb_of(heading.fg), kVgaTextColours[HEADING_COLOR]);
    EXPECT_EQ(s.screen().rgb_of(heading.bg), kVgaTextColours[0]);
    const std::size_t resets = s.screen().counts().palette_resets;
    s.send("9\r");
    EXPECT_EQ(s.wait_exit(), 0);
    // The table is set back where the menu changed it, and left alone where it did not.
    EXPECT_EQ(s.screen().counts().palette_resets > resets, c.kind == ModelColour::Kind::Indexed);
    EXPECT_TRUE(s.screen().table_as_at_start());
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_EQ(s.error_output(), "");
  }
}

TEST(RealProgram, WorksOnTheFilesOfTheDirectoryItIsStartedIn) {
  TempDir dir;
  OPT_RECORD_LAYOUT options_record = sample_options("abc");
  dir.write("quivelon.opt", record_bytes(options_record));
  dir.write("QUIVELON.HLP", "Help line one\r\n");
  PtyOptions options;
  options.directory = dir.str();
  PtySession s(std::vector<std::string>{}, options);
  ASSERT_TRUE(s.wait_for_text(24, U"Enter Password:"));
  s.send("abc\r1");  // the stored password only opens the menu if that file was read
  ASSERT_TRUE(s.wait_for_text(14, U"                      Select option to change:   1"));
  s.send("\r");
  ASSERT_TRUE(s.wait_for_text(16, U"          Help line one"));
  s.send("4\r8\r9\r");
  EXPECT_EQ(s.wait_exit(), 0);
  options_record.OPT_FILE_NAME.at(8) = '4';
  EXPECT_EQ(dir.read("quivelon.opt"), record_bytes(options_record));
  EXPECT_FALSE(dir.exists("QUIVELON.OPT"));  // the existing file kept its name
}

// Refused before anything is written to the terminal or its settings change.
TEST(RealProgram, TerminalThatCannotPlaceTheCursorIsRefused) {
  struct Case {
    const char* term;
    const char* message;
  };
  const Case cases[] = {
      {"dumb",
       "quiveopt: TERM=dumb cannot place the cursor: a full-screen terminal is needed (or use "
       "--window or --headless)\n"},
      {"",
       "quiveopt: TERM is empty: a full-screen terminal is needed (or use --window or "
       "--headless)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TempDir dir;
    dir.write("QUIVELON.OPT", record_bytes(sample_options("")));
    PtyOptions options;
    options.directory = dir.str();
    options.term = c.term;
    PtySession s(std::vector<std::string>{}, options);
    EXPECT_EQ(s.wait_exit(), 1);
    EXPECT_EQ(s.error_output(), c.message);
    EXPECT_EQ(s.output(), "");
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
  }
}

// Behind the too-small notice the program stands still: keys typed blind that would open
// the menu, show the preview, save and end change nothing; Ctrl-\ ends it with 255, and the
// notice is gone from the line the shell gets.
TEST(RealProgram, KeysBehindTheTooSmallNoticeDoNothingButCtrlBackslash) {
  struct Case {
    int cols, rows;
  };
  // 79x21: emacs' ansi-term in an 80x24 xterm.
  for (const Case& c : {Case{80, 19}, Case{79, 21}}) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    TempDir dir;
    write_options_and_picture(dir);
    const std::string options_file = dir.read("QUIVELON.OPT");
    const std::vector<std::string> files = dir.names();
    PtyOptions options;
    options.directory = dir.str();
    options.cols = c.cols;
    options.rows = c.rows;
    PtySession s(std::vector<std::string>{}, options);
    ASSERT_TRUE(s.wait_for_text(0, kNotice));
    const std::size_t glyphs = s.screen().counts().glyphs;
    const std::size_t sets = s.screen().counts().palette_sets;
    // Enter opens the menu, 7 Enter shows the preview, Esc leaves it, 8 Enter saves and
    // 9 Enter ends the program with 0.
    s.send(
        "\r7\r\x1b"
        "8\r9\r");
    ASSERT_TRUE(s.wait_for([&](const ScreenModel&) { return !s.input_left(); }));
    EXPECT_EQ(s.wait_exit(Ms(500)), std::nullopt);
    EXPECT_EQ(s.screen().counts().glyphs, glyphs);  // nothing drawn behind it
    EXPECT_EQ(s.screen().counts().palette_sets, sets);
    EXPECT_EQ(s.screen().row_with(kNotice), 0);
    s.send("\x1c");
    EXPECT_EQ(s.wait_exit(), 255);
    EXPECT_EQ(s.screen().row_with(U"Too small"), -1);
    EXPECT_EQ(s.screen().row_with(U"^C"), -1);  // written behind the notice
    EXPECT_EQ(s.screen().cursor_row(), 0);
    EXPECT_EQ(fresh_line_fault(s.screen()), "");
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    EXPECT_FALSE(s.input_left());
    EXPECT_EQ(dir.read("QUIVELON.OPT"), options_file);
    EXPECT_EQ(dir.names(), files);
  }
}

// Without an alternate screen (emacs' terminals have none, GNU screen's is off by default)
// what the program drew stays: the shell's next line starts at column 1 below it. 9 Enter
// clears the screen first; Ctrl-\ leaves the menu, its "^C" and the footer on row 24.
TEST(RealProgram, WithoutAnAlternateScreenTheShellGetsTheLineBelowTheLastDrawn) {
  struct Terminal {
    const char* term;
    ModelTerminal model;
  };
  struct Exit {
    const char* keys;
    int status;
    std::u32string_view above;  // on the row above the cursor's; empty: the cursor on row 1
  };
  for (const Terminal& t :
       {Terminal{"ansi", ModelTerminal::mute()}, Terminal{"screen", ModelTerminal::xterm()}}) {
    for (const Exit& e : {Exit{"9\r", 0, U""}, Exit{"\x1c", 255, U"QUIVEOPT options port"}}) {
      SCOPED_TRACE(std::string(t.term) + ", status " + std::to_string(e.status));
      TempDir dir;
      write_options_and_picture(dir);
      PtyOptions options;
      options.directory = dir.str();
      options.term = t.term;
      options.terminal = t.model;
      PtySession s(std::vector<std::string>{}, options);
      ASSERT_TRUE(s.wait_for_text(24, U"Enter Password:"));
      s.send("\r");
      ASSERT_TRUE(s.wait_for([](const ScreenModel& m) { return heading_row(m) >= 0; }));
      s.send(e.keys);
      EXPECT_EQ(s.wait_exit(), e.status);
      EXPECT_EQ(fresh_line_fault(s.screen()), "");
      const int row = s.screen().cursor_row();
      if (e.above.empty()) {
        EXPECT_EQ(row, 0);
      } else {
        EXPECT_EQ(row, 24);
        EXPECT_NE(s.screen().row_text(row - 1).find(e.above), std::u32string::npos);
        EXPECT_GE(s.screen().row_with(U"Select option to change:   ^C"), 0);
      }
    }
  }
}

TEST(RealProgram, CtrlBackslashAtThePasswordEndsWith255) {
  TempDir dir;
  dir.write("QUIVELON.OPT", record_bytes(sample_options("")));
  PtyOptions options;
  options.directory = dir.str();
  PtySession s(std::vector<std::string>{}, options);
  ASSERT_TRUE(s.wait_for_text(24, U"Enter Password:"));
  s.send("\x1c");
  EXPECT_EQ(s.wait_exit(), 255);
  EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
  EXPECT_FALSE(s.screen().alt_screen());
}

// The probe alone, from both programs: the report comes once the terminal is given back, as
// it was, with nothing of the terminal's answers left for the shell.
TEST(RealProgram, PrintTerminalReportsAndLeavesTheTerminalAsItWas) {
  struct Case {
    const char* name;
    const char* binary;
    const char* term;
    bool tmux;
    ModelTerminal terminal;
    const char* graphics;  // the report's line
  };
  const std::vector<Case> cases = {
      {"quiveopt, xterm", "/quiveopt/quiveopt", "xterm-256color", false, ModelTerminal::xterm(),
       "graphics: palette (a colour-table change read back)"},
      {"quivelon, rxvt-unicode", "/quivelon/quivelon", "rxvt-unicode-256color", false,
       ModelTerminal::urxvt(), "graphics: palette (a colour-table change read back)"},
      {"quiveopt, tmux", "/quiveopt/quiveopt", "tmux-256color", true, ModelTerminal::tmux(),
       "graphics: palette (tmux applies colour-table changes itself)"},
      {"quivelon, a terminal that answers nothing", "/quivelon/quivelon", "xterm-256color", false,
       ModelTerminal::mute(),
       "graphics: 256 (no pixels, no colour table: cells in the colours chosen)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.binary = std::string(QUIVEOPT_BINARY_DIR) + c.binary;
    options.term = c.term;
    options.tmux = c.tmux;
    options.terminal = c.terminal;
    PtySession s(std::vector<std::string>{"--print-terminal"}, options);
    EXPECT_EQ(s.wait_exit(PtySession::Ms(10000)), 0) << s.error_output();
    s.deliver_owed_answers();
    EXPECT_FALSE(s.input_left()) << "the terminal's answers are left for the shell";
    EXPECT_TRUE(s.screen().table_as_at_start());
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    const std::string& out = s.output();
    const std::size_t report = out.find("term: ");
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b', report), std::string::npos) << "sent after the report";
    EXPECT_NE(out.find(std::string(c.graphics) + "\r\n", report), std::string::npos) << out;
    EXPECT_EQ(s.error_output(), "");
  }
}

// Into a file from a shell, its errors into another: the report goes there, the probe to
// the process's own terminal.
TEST(RealProgram, PrintTerminalIntoAFileAsksTheProcesssOwnTerminal) {
  TempDir dir;
  PtyOptions options;
  options.binary = "/bin/sh";
  const std::string command =
      "exec '" + std::string(QUIVEOPT_BINARY_DIR) + "/quiveopt/quiveopt' --print-terminal > '" +
      dir.file("report").string() + "' 2> '" + dir.file("errors").string() + "'";
  PtySession s(std::vector<std::string>{"-c", command}, options);
  EXPECT_EQ(s.wait_exit(PtySession::Ms(10000)), 0);
  s.deliver_owed_answers();
  EXPECT_FALSE(s.input_left());
  EXPECT_TRUE(s.screen().table_as_at_start());
  EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
  EXPECT_EQ(s.output().find("term: "), std::string::npos);
  EXPECT_NE(s.output().find("\x1b[c"), std::string::npos) << "nothing was asked";
  EXPECT_EQ(dir.read("errors"), "");
  const std::string report = dir.read("report");
  EXPECT_TRUE(report.starts_with("term: xterm-256color\n")) << report;
  EXPECT_NE(report.find("\ngraphics: palette (a colour-table change read back)\n"),
            std::string::npos)
      << report;
}

}  // namespace
