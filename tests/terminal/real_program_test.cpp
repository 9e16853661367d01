// The real program in a pseudo-terminal: no arguments means the terminal frontend.

#include <gtest/gtest.h>

#include "pty_session.h"
#include "quiveopt/menu.h"
#include "tests/program/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(RealProgram, MenuInExactColoursThenExitRestoresTheTerminal) {
  TempDir dir;
  dir.write("QUIVELON.OPT", record_bytes(sample_options("")));
  PtyOptions options;
  options.directory = dir.str();
  options.colorterm = "truecolor";
  PtySession s(std::vector<std::string>{}, options);
  ASSERT_TRUE(s.wait_for_text(24, U"Enter Password:"));
  s.send("\r");
  ASSERT_TRUE(s.wait_for([](const ScreenModel& m) {
    for (int row = 0; row < 25; ++row) {
      if (m.row_text(row).find(U"Options Modification Menu") != std::u32string::npos) return true;
    }
    return false;
  }));
  int heading_row = 0;
  while (s.screen().row_text(heading_row).find(U"Options Modification Menu") ==
         std::u32string::npos)
    ++heading_row;
  const int col = static_cast<int>(s.screen().row_text(heading_row).find(U"Options"));
  EXPECT_EQ(s.screen().at(heading_row, col).fg, ModelColour::of(kVgaTextColors[HEADING_COLOR]));
  EXPECT_EQ(s.screen().at(heading_row, col).bg, ModelColour::of(kVgaTextColors[0]));
  s.send("9\r");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
  EXPECT_FALSE(s.screen().alt_screen());
  EXPECT_EQ(s.error_output(), "");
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

}  // namespace
