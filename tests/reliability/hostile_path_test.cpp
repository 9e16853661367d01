// A folder whose name holds escape sequences, and an options file under it that cannot be
// read: the real program in a pseudo-terminal says so on its way out, with the path
// written out, so the terminal's title, colour table and bell stay as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/safe_text.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal/pty_session.h"

namespace {

constexpr char kTitle[] = "\x1b]0;PWNED\x07";
constexpr char kColour[] = "\x1b]4;1;rgb:12/34/56\x1b\\";
constexpr char kIconTitle[] = "\x1b]2;PWNED2\x1b\\";
constexpr std::u32string_view kPrompt = U"Enter Password:";
constexpr int kPromptRow = 24;

TEST(HostilePath, TheMessageNamingItChangesNothingInTheTerminal) {
  TempDir dir;
  const std::string folder = std::string("opts") + kTitle + kColour + kIconTitle + "\x9d" + "end";
  // A directory where the options file should be: there, but it cannot be read.
  std::filesystem::create_directories(dir.file(folder) / "QUIVELON.OPT");
  PtyOptions options;
  options.directory = dir.file(folder).string();
  options.errors_to_terminal = true;
  PtySession session(std::vector<std::string>{}, options);
  ASSERT_TRUE(session.wait_for_text(kPromptRow, kPrompt));
  const std::size_t bells = session.screen().counts().bells;
  session.send("\r");                 // the gate stays shut: the options could not be read
  ASSERT_EQ(session.wait_exit(), 1);  // a file that cannot be used

  const std::string& out = session.output();
  const std::string shown = safe_text(dir.file(folder).string());
  EXPECT_NE(out.find("cannot read the options file " + shown + "/QUIVELON.OPT"), std::string::npos)
      << out.substr(out.rfind("quiveopt:") == std::string::npos ? 0 : out.rfind("quiveopt:"));
  for (const char* raw : {kTitle, kColour, kIconTitle, "\x9d"}) {
    EXPECT_EQ(out.find(raw), std::string::npos) << "a sequence from the path reached the terminal";
  }
  EXPECT_EQ(session.screen().title(), "");
  EXPECT_TRUE(session.screen().table_as_at_start()) << "the colour table was left changed";
  EXPECT_EQ(session.screen().counts().bells, bells);
}

}  // namespace
