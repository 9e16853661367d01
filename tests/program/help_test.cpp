// DISPLAY_HELP with help files of every shape, and a missing one.

#include "quiveopt/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "quiveopt/menu.h"
#include "quiveopt/options_file.h"
#include "tests/program/program_run.h"
#include "tests/support/read_tally.h"

namespace {

constexpr int kFirstRow = 16;
constexpr int kCol = 10;
// DISPLAY_HELP clears this many columns per row, starting at kCol.
const std::string kBlank60(60, ' ');

// "line 01" to "line NN", CR LF after each.
std::string numbered_lines(int count) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    out += "line " + std::string(n < 10 ? "0" : "") + std::to_string(n) + "\r\n";
  }
  return out;
}

// `run` must be declared before `s`, because the state is built on the machine that `run` owns.
// Both last for the whole test, so a call in a loop draws over the rows left by the call before
// it.
struct Help : ::testing::Test {
  ProgramRun run;
  ProgramState s{*run.pc};

  // `lines` needs HF entries of at most 60 characters, since substr throws beyond that. Each one
  // is padded to the full 60, so text left over from earlier help makes the check fail.
  void expect_rows(const std::vector<std::string>& lines) {
    for (int i = 0; i < HF; ++i) {
      SCOPED_TRACE("row " + std::to_string(kFirstRow + i));
      const std::string& line = lines[static_cast<std::size_t>(i)];
      EXPECT_TRUE(run.shows(kFirstRow + i, kCol, line + kBlank60.substr(line.size()), HELP_COLOR))
          << run.text(kFirstRow + i, kCol, 60);
    }
  }
};

TEST_F(Help, ShowsTheFiveLinesOfTheItem) {
  struct Case {
    std::int16_t item;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {1, {"line 01", "line 02", "line 03", "line 04", "line 05"}},
      {3, {"line 11", "line 12", "line 13", "line 14", "line 15"}},
      {7, {"line 31", "line 32", "line 33", "line 34", "line 35"}},
      {8, {"", "", "", "", ""}},
      {9, {"", "", "", "", ""}},
  };
  run.dir.write("QUIVELON.HLP", numbered_lines(45));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    DISPLAY_HELP(s, c.item);
    expect_rows(c.rows);
    EXPECT_EQ(run.pc->dos.pending(), kDosOk);
  }
}

TEST_F(Help, OddFilesNeverDisturbTheRows) {
  struct Case {
    const char* name;
    std::string file;
    std::int16_t item;
    std::vector<std::string> rows;
  };
  // CR ends a line, an LF right after it is dropped, and the last line needs no end. Ctrl-Z ends
  // the file wherever it stands: item 2 skips five lines, shows 6 and 7 and finds nothing more.
  // The "ab" literal is split because "cd" would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"12 lines, item 3", numbered_lines(12), 3, {"line 11", "line 12", "", "", ""}},
      {"CR alone ends a line", "a\rb\rc\rd\re\r", 1, {"a", "b", "c", "d", "e"}},
      {"CR LF and CR mixed", "a\r\nb\rc\r\n\r\ne", 1, {"a", "b", "c", "", "e"}},
      {"Ctrl-Z at the start of line 8, item 2",
       numbered_lines(7) + "\x1Aline 08\r\nline 09\r\n",
       2,
       {"line 06", "line 07", "", "", ""}},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd\r\nef\r\n",
       1,
       {"ab", "", "", "", ""}},
      {"empty file", "", 1, {"", "", "", "", ""}},
      {"control bytes are glyphs", "\x01\x02\x1B\x7F\r\n", 1, {"\x01\x02\x1B\x7F", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.dir.write("QUIVELON.HLP", c.file);
    DISPLAY_HELP(s, c.item);
    expect_rows(c.rows);
    EXPECT_EQ(run.pc->dos.pending(), kDosOk);
  }
}

TEST_F(Help, NoReadableFileBlanksTheRowsAndLeavesNoCode) {
  struct Case {
    const char* name;
    bool directory;
  };
  // The missing file has to come first, because the directory made for the second case stays in
  // place.
  for (const Case& c : {Case{"missing", false}, Case{"a directory of that name", true}}) {
    SCOPED_TRACE(c.name);
    if (c.directory) std::filesystem::create_directory(run.dir.file("QUIVELON.HLP"));
    for (int row = kFirstRow; row < kFirstRow + HF; ++row) {
      // A mark in the first column of each row, so that the blanks expected afterwards must have
      // been written by this call.
      run.pc->text.at(row, kCol) = Cell{'#', 0x4E};
    }
    DISPLAY_HELP(s, 1);
    expect_rows({"", "", "", "", ""});
    // The failed open must not leave its code behind, or the program's next check of IORESULT
    // would blame the wrong operation.
    EXPECT_EQ(run.pc->dos.IORESULT(), kDosOk);
  }
}

TEST_F(Help, ALineIsShownUpToALoneLineFeed) {
  // Only CR ends a line, so the first line is "a", LF, "b". It is shown up to the LF, "b" is lost,
  // and "c" is the second line, not the third.
  run.dir.write("QUIVELON.HLP", "a\nb\r\nc\r\n");
  DISPLAY_HELP(s, 1);
  expect_rows({"a", "c", "", "", ""});
}

// 35 lines "help line N" with `end` after each, every one padded to `width`.
std::string help_text(std::string_view end, std::size_t width = 0) {
  std::string out;
  for (int n = 1; n <= 35; ++n) {
    std::string line = "help line " + std::to_string(n);
    // Taking the larger of the two sizes means that a line is padded but never cut.
    line.resize(std::max(line.size(), width), '=');
    out += line + std::string(end);
  }
  return out;
}

TEST(HelpFile, OddOnesLeaveTheMenuInPlace) {
  struct Case {
    const char* name;
    std::string file;  // empty: no file
    bool directory;
    bool read_only;
    int items_shown;  // items 1 to this one show their first line
  };
  const Case cases[] = {
      {"LF line ends", help_text("\n"), false, false, 1},  // all one line
      {"CR line ends", help_text("\r"), false, false, 7},
      {"lines of 300 characters", help_text("\r\n", 300), false, false, 7},
      {"Ctrl-Z in line 4", help_text("\r\n").insert(40, "\x1A"), false, false, 1},
      {"no file", "", false, false, 0},
      {"a directory of that name", "", true, false, 0},
      {"read-only", help_text("\r\n"), false, true, 7},
  };
  // The same keys without any help file give the menu that each odd file must leave unchanged.
  ProgramRun plain;
  plain.run("\\r1\\r5\\r");
  for (const Case& c : cases) {
    for (int item = 1; item <= 7; ++item) {
      SCOPED_TRACE(std::string(c.name) + ", item " + std::to_string(item));
      ProgramRun run;
      if (!c.file.empty()) run.dir.write("QUIVELON.HLP", c.file);
      if (c.directory) std::filesystem::create_directory(run.dir.file("QUIVELON.HLP"));
      if (c.read_only)
        std::filesystem::permissions(run.dir.file("QUIVELON.HLP"), std::filesystem::perms(0444));
      run.run("\\r1\\r5\\r" + std::to_string(item) + "\\r");
      for (int row = 0; row <= 14; ++row) {
        // Row 14 holds the selection and row item + 3 the item's own field. Both depend on the
        // item chosen last, so they differ from the plain run.
        if (row == 14 || row == item + 3) continue;  // the fields being read
        EXPECT_EQ(run.text(row), plain.text(row)) << "row " << row;
      }
      EXPECT_EQ(run.text(24), plain.text(24));
      const std::string first = "help line " + std::to_string((item - 1) * 5 + 1);
      EXPECT_EQ(run.text(16, 10, static_cast<int>(first.size())) == first, item <= c.items_shown);
    }
  }
}

// 70 characters from column 10 reach the right edge at column 79. The next call blanks columns 10
// to 69 only, so the last ten x's stay beside the shorter line.
TEST_F(Help, ALongLineIsWrittenWholeAndOnlySixtyColumnsAreBlanked) {
  run.dir.write("QUIVELON.HLP", std::string(70, 'x') + "\r\n" + numbered_lines(10));
  DISPLAY_HELP(s, 1);
  EXPECT_TRUE(run.shows(kFirstRow, kCol, std::string(70, 'x'), HELP_COLOR));
  run.dir.write("QUIVELON.HLP", "short\r\n");
  DISPLAY_HELP(s, 1);
  EXPECT_TRUE(run.shows(kFirstRow, kCol, "short" + kBlank60.substr(5), HELP_COLOR));
  EXPECT_TRUE(run.shows(kFirstRow, 70, std::string(10, 'x'), HELP_COLOR));
}

TEST_F(Help, OnlyTheFirst255CharactersOfALineAreTaken) {
  // The fourth line is empty and its row is 19, where the long line ends. The y's survive there
  // only if all five rows are blanked before the first line is written. The 45 characters beyond
  // 255 are skipped, so "second" is still the next line.
  run.dir.write("QUIVELON.HLP", std::string(300, 'y') + "\r\nsecond\r\n\r\n\r\n\r\n");
  DISPLAY_HELP(s, 1);
  // 255 characters from row 16, column 10: 70 + 80 + 80 + 25, ending at row 19, column 24.
  EXPECT_EQ(run.pc->text.at(19, 24).ch, 'y');
  EXPECT_EQ(run.pc->text.at(19, 25).ch, ' ');
  EXPECT_TRUE(run.shows(kFirstRow + 1, kCol, "second", HELP_COLOR));
}

// A help file of any size costs what a small one does: its lines, then 4 GiB of zeros
// (sparse), show the same rows for a read of the same bytes, and a file of zeros alone is
// read no further than 64 KiB. Items 8 and 9 read nothing.
TEST_F(Help, AFileOfFourGigabytesCostsWhatASmallOneDoes) {
  constexpr std::uint64_t kCap = 64 * 1024;
  // Longer than one read of the file, so the lines end before the file does.
  const std::string small = numbered_lines(35) + std::string(600, '-') + "\r\n";
  // The cast makes the shift 64 bits wide, since 4 << 30 does not fit an int.
  const std::uintmax_t kHuge = std::uintmax_t{4} << 30;
  ReadTally tally;
  run.pc->dos.set_host_fs(tally);
  for (std::int16_t item = 1; item <= 9; ++item) {
    SCOPED_TRACE(item);
    run.dir.write("QUIVELON.HLP", small);
    // The tally adds up until cleared, so it is cleared before each call that is measured.
    tally.clear();
    DISPLAY_HELP(s, item);
    const std::uint64_t small_cost = tally.bytes();
    std::vector<std::string> rows;
    for (int row = kFirstRow; row < kFirstRow + HF; ++row) rows.push_back(run.text(row, kCol, 60));

    // Growing the file appends zeros after the same text. A reader that looked for the end of the
    // file would now read far more than before.
    std::filesystem::resize_file(run.dir.file("QUIVELON.HLP"), kHuge);
    tally.clear();
    DISPLAY_HELP(s, item);
    EXPECT_EQ(tally.bytes(), small_cost);
    for (int i = 0; i < HF; ++i) EXPECT_EQ(run.text(kFirstRow + i, kCol, 60), rows[i]);

    // Emptying the file first leaves nothing but zeros, with no CR or Ctrl-Z to stop at. Only the
    // limit can end the read.
    run.dir.write("QUIVELON.HLP", "");
    std::filesystem::resize_file(run.dir.file("QUIVELON.HLP"), kHuge);
    tally.clear();
    DISPLAY_HELP(s, item);
    EXPECT_EQ(tally.bytes(), item <= 7 ? kCap : 0u);
    EXPECT_EQ(run.pc->dos.pending(), kDosOk);
  }
}

TEST(HelpFile, HasFiveShortPlainLinesPerItem) {
  const std::string path = std::string(QUIVEOPT_SOURCE_DIR) + "/data/QUIVELON.HLP";
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> lines;
  std::size_t start = 0;
  // `start` moves past each CR LF, so it equals the file size at the end only if the last line is
  // terminated too.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
    SCOPED_TRACE(lines.back());
    EXPECT_LE(lines.back().size(), 60u);
    // A byte of 0x80 or above fails whether char is signed or not: it is negative in one case and
    // above 0x7E in the other.
    for (char c : lines.back()) EXPECT_TRUE(c >= 0x20 && c <= 0x7E);
  }
  EXPECT_EQ(start, text.size()) << "the last line has no CR LF";
  ASSERT_EQ(lines.size(), 35u);
  // The preview's lines name its four keys and the way back.
  std::string preview;
  // Indices 30 to 34 are the lines item 7 shows. Patterns that begin with a newline must open a
  // later line than the first; "+ " has none because no newline comes before the first line.
  for (std::size_t i = 30; i < 35; ++i) preview += lines[i] + "\n";
  for (std::string_view key : {"\nD ", "\nP ", "\n- ", "+ ", "other key"}) {
    EXPECT_NE(preview.find(key), std::string::npos) << key;
  }
}

TEST(HelpFile, AMissingOneLeavesSaveAndPreviewWorking) {
  ProgramRun run;
  // Picks picture 4, saves, opens the preview and leaves it with Esc after 300 ms, ending at the
  // menu. The record started zeroed, so the saved file may differ from zeros in the picture name
  // alone.
  const RunOutcome r = run.run("\\r1\\r4\\r8\\r7\\r\\w300;\\e");
  EXPECT_EQ(r.state, RunState::Waiting);
  OPT_RECORD_LAYOUT want{};
  want.OPT_FILE_NAME.assign("QUIV0004.PIC");
  EXPECT_EQ(run.options_file(), record_bytes(want));
  EXPECT_TRUE(run.shows(4, INPUT_START, "4   ", INPUT_COLOR));
}

}  // namespace
