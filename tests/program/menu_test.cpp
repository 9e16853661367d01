// The options menu: its screen, the number conversion and every item, run whole.

#include "quiveopt/menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "quiveopt/help.h"
#include "tests/program/program_run.h"

namespace {

// A stretch of cells in one row that share an attribute; `text` must fit in the row.
struct Text {
  int row;
  int col;
  std::string text;
  std::uint8_t attr;
};

// The menu as it stands for the sample options, before any selection.
std::vector<Text> sample_menu() {
  // Values carry three trailing blanks in the input attribute, because the menu writes them that
  // way and the attribute of blank cells is compared too.
  std::vector<Text> menu = {
      {1, 1, "QUIVELON-V 2.1", 13},
      {1, 61, std::string(kMakerLine), 13},
      {24, 50, std::string(kAuthorLine), 13},
      {2, 22, " Options Modification Menu", 13},
      {4, 22, "1 - Fractal Number (1-9):", 15},
      {5, 22, "2 - Palette Number (1-7):", 15},
      {6, 22, "3 - Direction -In or Out:", 15},
      {7, 22, "4 - Speed (1-20=slowest):", 15},
      {8, 22, "5 - Activate Delay (sec):", 15},
      {9, 22, "6 - Change Password", 15},
      {10, 22, "7 - Preview", 15},
      {11, 22, "8 - Save changes", 15},
      {12, 22, "9 - Exit", 15},
      {4, 49, "3   ", 2},
      {5, 49, "5   ", 2},
      {6, 49, "Out   ", 2},
      {7, 49, "7   ", 2},
      {8, 49, "300   ", 2},
      {14, 22, "Select option to change:", 15},
      {14, 49, "  ", 2},
  };
  return menu;
}

// The whole screen expected from `texts` on blank cells.
TextScreen screen_of(const std::vector<Text>& texts) {
  // Cells not covered by any text keep their default value, so stray output anywhere on the screen
  // is caught.
  TextScreen t;
  for (const Text& x : texts) {
    for (std::size_t i = 0; i < x.text.size(); ++i) {
      t.at(x.row, x.col + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(x.text[i]), x.attr};
    }
  }
  return t;
}

void expect_screen(const ProgramRun& run, const TextScreen& want) {
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextCols; ++col) {
      const Cell& got = run.pc->text.at(row, col);
      const Cell& exp = want.at(row, col);
      EXPECT_TRUE(got == exp) << "row " << row << " col " << col << ": '" << got.ch << "'/"
                              << int{got.attr} << " instead of '" << exp.ch << "'/"
                              << int{exp.attr};
    }
  }
}

TEST(Menu, ShowsEveryLineInItsPlaceAndColour) {
  ProgramRun run;
  run.write_options(sample_options());
  run.run("\\r");
  expect_screen(run, screen_of(sample_menu()));
  EXPECT_EQ(run.pc->text.cursor_row, 14);
  EXPECT_EQ(run.pc->text.cursor_col, 49);
  // Start column plus length is the column after the last character. At most 79 means that the
  // text stops by column 78 and leaves the last column free.
  EXPECT_LE(61 + kMakerLine.size(), 79u);
  EXPECT_LE(50 + kAuthorLine.size(), 79u);
}

TEST(Menu, FirstRunShowsTheZeroedRecord) {
  ProgramRun run;
  run.run("\\r");
  // The picture digit comes from a zero byte of the record. The length of 4 is given because a
  // string built from the bare literal would stop at that zero and be empty.
  EXPECT_TRUE(run.shows(4, 49, std::string("\0   ", 4), 2));
  EXPECT_TRUE(run.shows(5, 49, "0   ", 2));
  EXPECT_TRUE(run.shows(6, 49, "In   ", 2));
  EXPECT_TRUE(run.shows(7, 49, "0   ", 2));
  EXPECT_TRUE(run.shows(8, 49, "0   ", 2));
}

TEST(Menu, ItemsChangeTheValueTheyShow) {
  struct Case {
    const char* name;
    const char* keys;  // after the password
    int row;
    std::string value;  // at column 49, in attribute 2
  };
  // Each case starts from the sample options in a new run. "In" is expected with four blanks
  // because it is drawn over "Out", whose last letter must vanish. "$" starts a hexadecimal
  // number, so $A is 10, and $FFFF stays positive at 65535. A delay that is not a number is stored
  // as 0, while an unusable picture, palette or speed is asked for again.
  const Case cases[] = {
      {"picture 0 is read again, then 5", "1\\r0\\r5\\r", 4, "5   "},
      {"picture takes one character", "1\\r56\\r", 4, "5   "},
      {"picture rejects a letter", "1\\rx\\r9\\r", 4, "9   "},
      {"palette 8 is read again, then 3", "2\\r8\\r3\\r", 5, "3   "},
      {"palette 1", "2\\r1\\r", 5, "1   "},
      {"direction i", "3\\ri\\r", 6, "In    "},
      {"direction I", "3\\rI\\r", 6, "In    "},
      {"direction o", "3\\ri\\r3\\ro\\r", 6, "Out   "},
      {"direction x", "3\\ri\\r3\\rx\\r", 6, "Out   "},
      {"direction 1", "3\\ri\\r3\\r1\\r", 6, "Out   "},
      {"direction Enter keeps Out", "3\\r\\r", 6, "Out   "},
      {"direction Enter keeps In", "3\\ri\\r3\\r\\r", 6, "In    "},
      {"speed 21 is read again, then 20", "4\\r21\\r20\\r", 7, "20   "},
      {"speed $A", "4\\r$A\\r", 7, "10   "},
      {"speed 0 is read again", "4\\r0\\r1\\r", 7, "1   "},
      {"activate 99999", "5\\r99999\\r", 8, "99999   "},
      {"activate then shorter", "5\\r99999\\r5\\r12\\r", 8, "12   "},
      {"activate abc stores 0", "5\\rabc\\r", 8, "0   "},
      {"activate Enter stores 0", "5\\r\\r", 8, "0   "},
      {"activate -5", "5\\r-5\\r", 8, "-5   "},
      {"activate $FFFF", "5\\r$FFFF\\r", 8, "65535   "},
      {"selection with a space", " 2\\r4\\r", 5, "4   "},
      {"selection with a plus", "+2\\r4\\r", 5, "4   "},
      {"selection with a zero", "02\\r4\\r", 5, "4   "},
      {"selection in hex", "$2\\r4\\r", 5, "4   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    run.write_options(sample_options());
    const RunOutcome r = run.run(std::string("\\r") + c.keys);
    EXPECT_EQ(r.state, RunState::Waiting);
    EXPECT_TRUE(run.shows(c.row, INPUT_START, c.value, INPUT_COLOR)) << run.text(c.row, 49, 10);
    // Back at the selection, with a blank field.
    EXPECT_EQ(run.pc->text.cursor_row, 14);
    EXPECT_EQ(run.pc->text.cursor_col, 49);
    EXPECT_TRUE(run.shows(14, INPUT_START, "  ", INPUT_COLOR));
  }
}

TEST(Menu, ARejectedEntryKeepsTheFieldOpen) {
  struct Case {
    const char* name;
    const char* keys;
    int row;     // of the field still being read
    int length;  // of that field
  };
  // A number may have a space before it, as " 2" does in the test above, but not after it, so "7 "
  // is refused. "-1" fits the two-character field and fails on its range.
  const Case cases[] = {
      {"selection 0", "0\\r", 14, 2},
      {"selection 10", "10\\r", 14, 2},
      {"selection x", "x\\r", 14, 2},
      {"selection Enter", "\\r", 14, 2},
      {"selection 7 and a space", "7 \\r", 14, 2},
      {"picture 0", "1\\r0\\r", 4, 1},
      {"palette 8", "2\\r8\\r", 5, 1},
      {"speed 21", "4\\r21\\r", 7, 2},
      {"speed -1", "4\\r-1\\r", 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    run.write_options(sample_options());
    run.run(std::string("\\r") + c.keys);
    EXPECT_EQ(run.pc->text.cursor_row, c.row);
    EXPECT_EQ(run.pc->text.cursor_col, 49);
    // The refused text must be wiped over the full length of the field, with the cursor back at
    // its start.
    EXPECT_TRUE(run.shows(c.row, INPUT_START, std::string(c.length, ' '), INPUT_COLOR));
  }
}

// Writes the key as a script escape such as \x1B, so that 0 and the control keys can be scripted
// like the others. Four characters and the ending zero fit the buffer for keys 0 to 255.
std::string key_escape(int key) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", key);
  return text;
}

TEST(Menu, EveryKeyValueAtEveryPromptDoesWhatThatPromptMakesOfIt) {
  for (int key = 0; key < 256; ++key) {
    SCOPED_TRACE(key);
    const std::string k = key_escape(key);
    const bool digit = key >= '0' && key <= '9';
    const bool enter = key == 13;
    {
      // A one-key password: the key (0 brings its scan code 0 along) passes.
      ProgramRun run;
      // Enter ends the entry instead of joining it, so the matching password is empty; the second
      // Enter then goes to the menu and is refused. Key 0 is read as two bytes, so its password is
      // two zeros.
      const std::string entry = enter      ? ""
                                : key == 0 ? std::string(2, '\0')
                                           : std::string(1, char(key));
      run.write_options(sample_options(entry));
      EXPECT_EQ(run.run(k + "\\r").state, RunState::Waiting);
    }
    {
      ProgramRun run;
      run.write_options(sample_options());
      const RunOutcome r = run.run("\\r" + k + "\\r");
      if (key >= '1' && key <= '6') {
        // Items 1 to 6 have their fields on rows 4 to 9, so "1" leads to row 4.
        EXPECT_EQ(run.pc->text.cursor_row, key - '0' + 3);  // in the item's field
      } else if (key == '7') {
        EXPECT_EQ(run.pc->mode, kModeVga256);
      } else if (key == '9') {
        EXPECT_EQ(r.exit_code, 0);
      } else {
        EXPECT_EQ(run.pc->text.cursor_row, 14);  // 8 saves; the rest are read again
      }
    }
    {
      ProgramRun run;
      run.write_options(sample_options());  // Out
      run.run("\\r3\\r" + k + "\\r");
      EXPECT_TRUE(run.shows(6, INPUT_START, key == 'i' || key == 'I' ? "In " : "Out", INPUT_COLOR));
    }
    {
      ProgramRun run;
      run.write_options(sample_options());
      run.run("\\r5\\r" + k + "\\r");
      // A lone "-", "$" or space is not a number and gives 0, as Enter does.
      const std::string value = digit ? std::string(1, char(key)) : "0";
      EXPECT_TRUE(run.shows(8, INPUT_START, value + "   ", INPUT_COLOR));
    }
    {
      ProgramRun run;
      run.write_options(sample_options());
      run.run("\\r1\\r" + k + "\\r");
      const bool taken = key >= '1' && key <= '9';
      // A digit from 1 to 9 returns the cursor to the selection row; after anything else it is
      // still in the picture field.
      EXPECT_EQ(run.pc->text.cursor_row, taken ? 14 : 4);
      if (taken) {
        EXPECT_TRUE(run.shows(4, INPUT_START, std::string(1, char(key)) + "   ", INPUT_COLOR));
      }
    }
  }
}

TEST(Menu, ARejectedSelectionKeepsThePreviousHelp) {
  ProgramRun run;
  run.dir.write("QUIVELON.HLP", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n");
  run.write_options(sample_options());
  // Item 1 puts its help on the screen and takes a 5, then selection 0 is refused. The help must
  // be redrawn for accepted selections alone.
  run.run("\\r1\\r5\\r0\\r");
  EXPECT_TRUE(run.shows(16, 10, "one", HELP_COLOR));
  EXPECT_TRUE(run.shows(20, 10, "five", HELP_COLOR));
}

// The waits between the palette steps of each preview, in order.
std::vector<std::vector<std::uint64_t>> preview_step_waits(const HeadlessFrontend& fe) {
  std::vector<std::vector<std::uint64_t>> previews;
  // `last` is the previous frame of the current preview, or null outside one. A text-mode frame
  // resets it, so the next graphics frame opens a new list. Frames at 0, 70 and 140 ms give two
  // waits of 70.
  const PresentedFrame* last = nullptr;
  for (const PresentedFrame& f : fe.frames()) {
    if (f.mode != kModeVga256) {
      last = nullptr;
      continue;
    }
    if (last == nullptr) {
      previews.emplace_back();
    } else {
      previews.back().push_back(f.clock_ms - last->clock_ms);
    }
    last = &f;
  }
  return previews;
}

TEST(Menu, SpeedChangedBeforeAPreviewTakesEffectOnTheNextMenu) {
  ProgramRun run;
  // Must be set before run(), or there would be no frames to measure.
  run.record_frames = true;
  run.write_options(sample_options());  // speed 7
  // Speed 20 is entered, then a preview runs for a second, Esc returns to the menu, and a second
  // preview runs for three seconds.
  run.run("\\r4\\r20\\r7\\r\\w1000;\\e\\w100;7\\r\\w3000;\\e");
  EXPECT_TRUE(run.shows(7, INPUT_START, "20   ", INPUT_COLOR));
  const auto previews = preview_step_waits(*run.frontend);
  ASSERT_EQ(previews.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    // Without this check an empty list would pass the loop below.
    ASSERT_GT(previews[p].size(), 3u);
    // The first preview still waits 7 * 10 ms, because entering a speed does not change the delay
    // already set. Drawing the menu again sets it, so the second waits 20 * 10 ms.
    for (std::uint64_t wait : previews[p]) EXPECT_EQ(wait, p == 0 ? 70u : 200u);
  }
}

}  // namespace
