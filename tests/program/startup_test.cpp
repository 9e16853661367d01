// Start-up, the password gate, the main loop and the exit codes, run whole.

#include <gtest/gtest.h>

#include <filesystem>

#include "quiveopt/menu.h"
#include "quiveopt/quiveopt.h"
#include "tests/program/program_run.h"

namespace {

// Runs the whole program from start to exit and checks the exit code, the message for the host and
// the state of the screen. Each test sets up the machine first (options file, heap, marked cells
// or current directory), since the run reads them as it starts. The key script then decides how
// far it gets: a refused password, the menu, the preview or Ctrl-Break. A script without an exit
// leaves the run Waiting, with the screen as the last key left it.
TEST(Startup, EndsWithTheRightCode) {
  struct Case {
    const char* name;
    const char* password;  // stored in the options file
    const char* script;
    bool heap_exhausted;
    int exit_code;
    const char* message;  // printed once the host is restored
  };
  // Exit and a wrong password share code 0, so only the message tells them apart. Ctrl-Break gives
  // 255 without a message wherever it is pressed, and a failed allocation gives 203.
  const Case cases[] = {
      {"Exit", "", "\\r9\\r", false, 0, ""},
      {"wrong password", "abc", "abd\\r", false, 0, "quiveopt: wrong password"},
      {"preview then Exit", "", "\\r7\\r\\e9\\r", false, 0, ""},
      {"Ctrl-Break at the password", "abc", "ab\\k", false, 255, ""},
      {"Ctrl-Break at the selection", "", "\\r\\k", false, 255, ""},
      {"Ctrl-Break in a field", "", "\\r4\\r1\\k", false, 255, ""},
      {"Ctrl-Break in the preview", "", "\\r7\\r\\w50;\\k", false, 255, ""},
      {"no heap for the palette", "", "\\r9\\r", true, 203, "Runtime error 203: out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    run.write_options(sample_options(c.password));
    run.pc->heap_exhausted = c.heap_exhausted;
    const RunOutcome r = run.run(c.script);
    EXPECT_EQ(r.state, RunState::Exited);
    // Stops the case here if there is no exit code, because the next line dereferences the
    // optional.
    ASSERT_TRUE(r.exit_code.has_value());
    EXPECT_EQ(*r.exit_code, c.exit_code);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(Startup, HeapFailureStopsBeforeTheScreenIsCleared) {
  ProgramRun run;
  run.pc->heap_exhausted = true;
  // A marked cell in a colour of its own. It must survive, which shows that the allocation fails
  // before anything touches the screen.
  run.pc->text.at(5, 5) = Cell{'#', 0x4E};
  const RunOutcome r = run.run("\\r");
  EXPECT_EQ(r.exit_code, 203);
  EXPECT_NE(r.message.find("203"), std::string::npos);
  EXPECT_EQ(run.pc->text.at(5, 5), (Cell{'#', 0x4E}));
}

TEST(Startup, WrongPasswordLeavesOnlyThePromptInTheStartAttribute) {
  ProgramRun run;
  run.write_options(sample_options("abc"));
  run.pc->text.at(3, 3) = Cell{'#', 0x4E};
  // The start attribute is the one under the cursor, without its blink bit.
  run.pc->text.at(0, 0).attr = 0x9E;
  const RunOutcome r = run.run("xyz\\r");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.message, "quiveopt: wrong password");
  const std::string prompt = "Enter Password:";
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextCols; ++col) {
      const bool in_prompt = row == 24 && col >= 1 && col <= static_cast<int>(prompt.size());
      // The blink bit is 80h, so the start attribute 9Eh becomes 1Eh. Every cell outside the
      // prompt must be a space in that colour, the marked one at row 3 too.
      const Cell want =
          in_prompt ? Cell{static_cast<std::uint8_t>(prompt[col - 1]), 15} : Cell{' ', 0x1E};
      // An assertion and not an expectation, so a wrong screen reports its first bad cell and not
      // a line for each one.
      ASSERT_EQ(run.pc->text.at(row, col), want) << "row " << row << " col " << col;
    }
  }
  EXPECT_EQ(run.pc->text.cursor_row, 24);
  EXPECT_EQ(run.pc->text.cursor_col, 16);
}

TEST(Startup, CtrlBreakAtThePromptWritesCaretCAndALineEnd) {
  ProgramRun run;
  const RunOutcome r = run.run("\\k");
  EXPECT_EQ(r.exit_code, 255);
  // The line end below the bottom row scrolls the screen up by one.
  EXPECT_TRUE(run.shows(23, 1, "Enter Password:", 15));
  // The prompt fills columns 1 to 15, so the cursor stood at 16 and the two characters land there,
  // one row higher after the scroll.
  EXPECT_TRUE(run.shows(23, 16, "^C", kBlankAttr));
  EXPECT_TRUE(run.row_blank(24));
  EXPECT_EQ(run.pc->text.cursor_row, 24);
  EXPECT_EQ(run.pc->text.cursor_col, 0);
}

TEST(Startup, CtrlBreakInThePreviewKeepsGraphicsMode) {
  ProgramRun run;
  const RunOutcome r = run.run("\\r7\\r\\w50;\\k");
  EXPECT_EQ(r.exit_code, 255);
  // Ctrl-Break ends the program without a return to text mode, unlike leaving the preview with
  // Esc.
  EXPECT_EQ(run.pc->mode, kModeVga256);
}

TEST(Startup, PreviewReturnsToAFreshMenuWithTheValuesItLeft) {
  ProgramRun run;
  run.write_options(sample_options());  // palette 5
  // Each p in the preview moves the palette on by one, so 5 becomes 7, and the redrawn menu must
  // show that value.
  const RunOutcome r = run.run("\\r7\\rpp\\e");
  EXPECT_EQ(r.state, RunState::Waiting);
  EXPECT_EQ(run.pc->mode, kModeText);
  EXPECT_TRUE(run.shows(1, 1, "QUIVELON-V 2.1", HEADING_COLOR));
  EXPECT_TRUE(run.shows(5, INPUT_START, "7   ", INPUT_COLOR));
  // The help of item 7 went with the mode set.
  for (int row = 16; row <= 20; ++row) EXPECT_TRUE(run.row_blank(row)) << row;
}

TEST(Startup, ExitClearsTheScreenAndLeavesTheFileAsItWas) {
  ProgramRun run;
  const std::string before = record_bytes(sample_options());
  run.write_options(sample_options());
  // The 8 here answers item 1 and is a picture number, not the Save item. The script changes
  // picture, palette and speed and exits without saving, so the file must keep its old bytes.
  const RunOutcome r = run.run("\\r1\\r8\\r2\\r1\\r4\\r20\\r9\\r");
  EXPECT_EQ(r.exit_code, 0);
  for (int row = 0; row < kTextRows; ++row) EXPECT_TRUE(run.row_blank(row)) << row;
  EXPECT_EQ(run.pc->text.cursor_row, 0);
  EXPECT_EQ(run.pc->text.cursor_col, 0);
  EXPECT_EQ(run.options_file(), before);
}

TEST(Startup, CtrlCIsAnOrdinaryPasswordCharacter) {
  ProgramRun run;
  run.write_options(sample_options("\x03"));
  // The key with character 03h goes into the entry like a letter. Ctrl-Break is another key,
  // written \k in these scripts, and ends the program.
  const RunOutcome r = run.run("\\x03\\r");
  EXPECT_EQ(r.state, RunState::Waiting);
  EXPECT_TRUE(run.shows(14, MENU_START, "Select option to change:", TEXT_COLOR));
}

TEST(Startup, DataFilesAreLookedForInTheCurrentDirectory) {
  // Options in the current directory are used even though the name differs in case.
  ProgramRun run;
  const std::filesystem::path work = run.dir.file("work");
  std::filesystem::create_directory(work);
  OPT_RECORD_LAYOUT elsewhere = sample_options();
  // The two files differ in palette, 2 in the parent and 6 in the working directory, so the number
  // on the menu tells which one was read.
  elsewhere.OPT_PALETTE = 2;
  run.write_options(elsewhere);  // in the parent: must not be read
  OPT_RECORD_LAYOUT here = sample_options();
  here.OPT_PALETTE = 6;
  run.dir.write("work/quivelon.opt", record_bytes(here));
  run.pc->dos.set_current_directory(work.string(), kProgramName);
  run.run("\\r");
  EXPECT_TRUE(run.shows(5, INPUT_START, "6   ", INPUT_COLOR));
}

TEST(Startup, ARootLikeDriveFindsItsFilesToo) {
  // A directory name DOS cannot write makes the current directory drive C:'s root.
  ProgramRun run;
  const std::filesystem::path odd = run.dir.file("a*b");
  std::filesystem::create_directory(odd);
  run.pc->dos.set_current_directory(odd.string(), kProgramName);
  // The program sees only the drive's root and nothing of the folder's name, yet loading and
  // saving must still reach the real folder.
  ASSERT_EQ(run.program_name(), "C:\\QUIVEOPT.EXE");
  run.dir.write("a*b/QUIVELON.OPT", record_bytes(sample_options()));
  run.run("\\r8\\r");
  // The palette 5 comes from the file. A load that missed it would show the value of the zeroed
  // record instead.
  EXPECT_TRUE(run.shows(5, INPUT_START, "5   ", INPUT_COLOR));
  EXPECT_EQ(run.dir.read("a*b/QUIVELON.OPT"), record_bytes(sample_options()));
}

}  // namespace
