// INT 10h: mode set, cursor, write string.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/bios.h"
#include "platform/pc.h"

namespace {

// Exercises the video interrupt by filling registers, calling INTR and looking at the Pc's text
// cells, cursor, video memory and DAC. Text mode and mode 13h have separate buffers in the same
// Pc, so several tests prepare one and check it after the other was set or written to. The two
// helpers serve most of this: one sends a string through the interrupt, the other reads a row back
// as characters without attributes.
std::string row_text(const Pc& pc, int row) {
  std::string s;
  for (int c = 0; c < kTextCols; ++c) s += static_cast<char>(pc.text.at(row, c).ch);
  return s;
}

// AH = 13h is the BIOS write-string function, and AL = 01h takes one attribute for the whole
// string from BL and leaves the cursor behind the last character. es_bp points into text itself,
// which has to live until INTR returns.
void write_string(Pc& pc, int row, int col, std::uint8_t attr, const std::string& text) {
  REGS r;
  r.AX = 0x1301;
  r.BL(attr);
  r.CX = static_cast<std::uint16_t>(text.size());
  r.DH(static_cast<std::uint8_t>(row));
  r.DL(static_cast<std::uint8_t>(col));
  r.es_bp = reinterpret_cast<const std::uint8_t*>(text.data());
  INTR(pc, kIntVideo, r);
}

TEST(Regs, BytesOverlayWordsLittleEndian) {
  REGS r;
  r.AX = 0x1301;
  r.DX = 0xABCD;
  EXPECT_EQ(r.AH(), 0x13);
  EXPECT_EQ(r.AL(), 0x01);
  EXPECT_EQ(r.DH(), 0xAB);
  EXPECT_EQ(r.DL(), 0xCD);
  r.BH(0x12);
  r.BL(0x34);
  // Setting one half leaves the other alone: 12h above 34h makes 1234h.
  EXPECT_EQ(r.BX, 0x1234);
  r.CL(0xFF);
  EXPECT_EQ(r.CX, 0x00FF);
}

TEST(Machine, StartsInTextModeBlankWithDefaultDac) {
  auto pc = std::make_unique<Pc>();
  EXPECT_EQ(pc->mode, kModeText);
  for (const Cell& c : pc->text.cells) ASSERT_EQ(c, (Cell{' ', 0x07}));
  EXPECT_EQ(pc->text.cursor_row, 0);
  EXPECT_EQ(pc->text.cursor_col, 0);
  EXPECT_EQ(pc->dac.stored, kVgaDefaultDac);
  EXPECT_EQ(pc->clrscr_attr, 0x07);
}

TEST(DefaultDac, HoldsTheAdapterTable) {
  struct Case {
    int index;
    DacEntry rgb;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},     {1, {0, 0, 42}},   {6, {42, 21, 0}},    {8, {21, 21, 21}},
      {15, {63, 63, 63}}, {16, {0, 0, 0}},   {23, {24, 24, 24}},  {31, {63, 63, 63}},
      {32, {0, 0, 63}},   {36, {63, 0, 63}}, {40, {63, 0, 0}},    {44, {63, 63, 0}},
      {48, {0, 63, 0}},   {52, {0, 63, 63}}, {55, {0, 16, 63}},   {56, {31, 31, 63}},
      {80, {45, 45, 63}}, {104, {0, 0, 28}}, {128, {14, 14, 28}}, {152, {20, 20, 28}},
      {176, {0, 0, 16}},  {200, {8, 8, 16}}, {224, {11, 11, 16}}, {247, {11, 12, 16}},
      {248, {0, 0, 0}},   {255, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(kVgaDefaultDac[static_cast<std::size_t>(c.index)], c.rgb);
  }
  // The DAC holds six bits a colour, these entries eight: 63 becomes 255, 42 becomes 170 and 21
  // becomes 85, so entry 6, {42, 21, 0}, is {170, 85, 0}.
  EXPECT_EQ(kVgaTextColours[6], (Rgb8{170, 85, 0}));
  EXPECT_EQ(kVgaTextColours[9], (Rgb8{85, 85, 255}));
}

TEST(ModeSet, EachModeClearsItsOwnBufferAndKeepsTheOther) {
  auto pc = std::make_unique<Pc>();
  write_string(*pc, 3, 4, 0x1E, "kept");
  pc->video_memory[100] = 7;
  pc->dac.out(kDacWriteIndex, 5);
  // One byte of the three that a DAC entry takes, so the mode set meets a write that is only
  // begun.
  pc->dac.out(kDacData, 1);

  REGS r;
  r.AX = 0x0013;
  INTR(*pc, kIntVideo, r);
  EXPECT_EQ(pc->mode, kModeVga256);
  for (std::uint8_t b : pc->video_memory) ASSERT_EQ(b, 0);
  EXPECT_EQ(pc->dac.stored, kVgaDefaultDac);
  EXPECT_EQ(pc->text.at(3, 4), (Cell{'k', 0x1E}));  // unseen, but kept

  // The last byte of the 64K, past the 64,000 that the 320 by 200 picture shows; the return to
  // text must leave it alone.
  pc->video_memory[65535] = 9;
  r.AX = 0x0003;
  INTR(*pc, kIntVideo, r);
  EXPECT_EQ(pc->mode, kModeText);
  EXPECT_EQ(pc->text.at(3, 4), (Cell{' ', 0x07}));
  EXPECT_EQ(pc->video_memory[65535], 9);
  EXPECT_EQ(pc->text.cursor_row, 0);
  EXPECT_EQ(pc->text.cursor_col, 0);
}

TEST(WriteString, ControlBytesActAsTheBiosDoes) {
  struct Case {
    const char* name;
    int row, col;
    std::string text;
    std::string expect_row;  // the row's first characters afterwards
    int cursor_row, cursor_col;
  };
  // Backspace moves without erasing: in "ab\bc" the c lands on the b, which gives "ac". Line feed
  // moves down only, so after "ab" at columns 0 and 1 the "cd" goes to columns 2 and 3 of the next
  // row.
  const Case cases[] = {
      {"plain", 2, 5, "abc", "     abc", 2, 8},
      {"bell shows nothing", 2, 0, "a\ab", "ab", 2, 2},
      {"backspace moves left", 2, 0, "ab\bc", "ac", 2, 2},
      {"backspace stops at column 0", 2, 0, "\b\bx", "x", 2, 1},
      {"carriage return", 2, 0, "abc\rX", "Xbc", 2, 1},
      {"line feed keeps column", 2, 0, "ab\ncd", "ab", 3, 4},
      {"empty writes nothing", 2, 7, "", "        ", 2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = std::make_unique<Pc>();
    write_string(*pc, c.row, c.col, 0x0F, c.text);
    // Only as many columns as the expected text has are compared.
    EXPECT_EQ(row_text(*pc, c.row).substr(0, c.expect_row.size()), c.expect_row);
    EXPECT_EQ(pc->text.cursor_row, c.cursor_row);
    EXPECT_EQ(pc->text.cursor_col, c.cursor_col);
  }
}

TEST(WriteString, BellReachesTheFrontendCount) {
  auto pc = std::make_unique<Pc>();
  write_string(*pc, 0, 0, 0x07, "\a\a");
  EXPECT_EQ(pc->bells, 2u);
}

TEST(WriteString, WrapsAtColumn80AndScrollsPastRow24) {
  auto pc = std::make_unique<Pc>();
  // A marker in row 0, which has to be gone once the screen has scrolled by one.
  write_string(*pc, 0, 0, 0x07, "top");
  write_string(*pc, 24, 78, 0x1F, "xyz");
  // "xy" filled the last row; "z" needed a new row, so everything moved up one.
  EXPECT_EQ(row_text(*pc, 0).substr(0, 3), "   ");
  EXPECT_EQ(pc->text.at(23, 78), (Cell{'x', 0x1F}));
  EXPECT_EQ(pc->text.at(23, 79), (Cell{'y', 0x1F}));
  EXPECT_EQ(pc->text.at(24, 0), (Cell{'z', 0x1F}));
  EXPECT_EQ(pc->text.cursor_row, 24);
  EXPECT_EQ(pc->text.cursor_col, 1);
}

TEST(WriteString, ChangesNoCellInMode13h) {
  auto pc = std::make_unique<Pc>();
  bios_set_mode(*pc, kModeVga256);
  // A copy, not a reference; otherwise the cells would be compared with themselves.
  const auto before = pc->text.cells;
  write_string(*pc, 1, 1, 0x0F, "hidden");
  EXPECT_EQ(pc->text.cells, before);
  for (std::uint8_t b : pc->video_memory) ASSERT_EQ(b, 0);
}

TEST(SetCursor, TakesRowAndColumnFromDhDl) {
  auto pc = std::make_unique<Pc>();
  REGS r;
  r.AX = 0x0200;
  // DH = 0Eh is row 14 and DL = 31h is column 49.
  r.DX = 0x0E31;
  INTR(*pc, kIntVideo, r);
  EXPECT_EQ(pc->text.cursor_row, 14);
  EXPECT_EQ(pc->text.cursor_col, 49);
}

TEST(Intr, OtherFunctionsAndInterruptsDoNothing) {
  auto pc = std::make_unique<Pc>();
  REGS r;
  // Under INT 10h this would set mode 13h; sent to interrupt 21h it must leave the mode alone.
  r.AX = 0x0013;
  INTR(*pc, 0x21, r);
  // AH = 06h, a video function that is not among those handled, is passed over.
  r.AX = 0x0600;
  INTR(*pc, kIntVideo, r);
  EXPECT_EQ(pc->mode, kModeText);
}

TEST(Clrscr, BlanksInTheStartAttributeAndHomesTheCursor) {
  auto pc = std::make_unique<Pc>();
  write_string(*pc, 5, 5, 0x4E, "text");
  // Differs from both the 4Eh just written and the default 07h, so the blanks can only have taken
  // it from here.
  pc->clrscr_attr = 0x1F;
  CLRSCR(*pc);
  for (const Cell& c : pc->text.cells) ASSERT_EQ(c, (Cell{' ', 0x1F}));
  EXPECT_EQ(pc->text.cursor_row, 0);
  EXPECT_EQ(pc->text.cursor_col, 0);
}

}  // namespace
