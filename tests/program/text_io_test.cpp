// WRITEXT, SET_CURSOR and READ_KBD on a bare machine with scripted keys.

#include "quiveopt/text_io.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/headless/headless_frontend.h"
#include "platform/pc.h"
#include "quiveopt/program_state.h"
#include "tests/support/keys.h"

namespace {

constexpr int kRow = 7;
constexpr int kCol = 49;
constexpr std::uint8_t kFieldColour = 2;

// A machine with its program state, fed the keys of a --keys script.
struct Machine {
  // The frontend is attached to the machine only here in the body, after every member, the program
  // state included, has been built.
  explicit Machine(std::string_view script = "")
      : frontend(std::make_unique<HeadlessFrontend>(parse_key_script(script))) {
    pc->frontend = frontend.get();
  }
  // Takes the characters as raw bytes, so a NUL on the screen ends up in the string and counts
  // towards its length.
  std::string cells(int row, int col, int count) const {
    std::string out;
    for (int c = col; c < col + count; ++c) out += static_cast<char>(pc->text.at(row, c).ch);
    return out;
  }
  // A key may still be in the script or already wait in the keyboard buffer without having been
  // read. Adding both gives the keys nobody took.
  std::size_t keys_left() const { return frontend->keys_left() + pc->keyboard.buffer.size(); }
  const TextScreen& text() const { return pc->text; }

  // Members are built in this order: state is made from *pc, and s binds to *state, so pc has to
  // stay first and s last.
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<HeadlessFrontend> frontend;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>(*pc);
  ProgramState& s = *state;
};

TEST(TextIo, WritextLoadsTheRegistersAndLeavesTheCursorBehind) {
  Machine m;
  WRITEXT(m.s, STRING255("Hello"), 3, 70, 0x1E);
  EXPECT_EQ(m.cells(3, 70, 5), "Hello");
  for (int c = 70; c < 75; ++c) EXPECT_EQ(m.text().at(3, c).attr, 0x1E);
  EXPECT_EQ(m.text().cursor_row, 3);
  EXPECT_EQ(m.text().cursor_col, 75);
  const REGS& r = m.s.regs;
  // Function 13h of the BIOS video interrupt writes a string; AL 01 makes it move the cursor
  // along, here from column 70 to 75 for five characters.
  EXPECT_EQ(r.AX, 0x1301);
  EXPECT_EQ(r.BH(), 0);
  EXPECT_EQ(r.BL(), 0x1E);
  EXPECT_EQ(r.CX, 5);
  EXPECT_EQ(r.DH(), 3);
  EXPECT_EQ(r.DL(), 70);
}

TEST(TextIo, WritextOfNothingOnlyPlacesTheCursor) {
  Machine m;
  // This has to be a copy, because text() returns a reference to the live screen and would compare
  // equal to itself.
  const TextScreen before = m.text();
  WRITEXT(m.s, STRING255(), 12, 34, 0x0F);
  EXPECT_EQ(m.text().cells, before.cells);
  EXPECT_EQ(m.text().cursor_row, 12);
  EXPECT_EQ(m.text().cursor_col, 34);
}

TEST(TextIo, SetCursorPassesOnlyTheLowBytes) {
  Machine m;
  // The high bytes 01 and 02 have to vanish: 0x0105 leaves row 5 and 0x0243 leaves column 0x43,
  // which is 67.
  SET_CURSOR(m.s, 0x0105, 0x0243);
  EXPECT_EQ(m.text().cursor_row, 5);
  EXPECT_EQ(m.text().cursor_col, 0x43);
  EXPECT_EQ(m.s.regs.AX, 0x0200);
  EXPECT_EQ(m.s.regs.BH(), 0);
}

TEST(TextIo, ReadKbdTakesKeysUntilEnterOrAFullField) {
  struct Case {
    const char* name;
    std::uint8_t len;
    bool echo;
    const char* script;
    std::string text;       // returned
    std::string field;      // the field's cells and the one behind it
    int cursor_col;         // after the read
    std::size_t keys_left;  // not taken
  };
  // A full field still takes one more key: with length 1 and the script "56x", 5 is stored, 6 is
  // taken and dropped, and x is left over. The strings with a NUL give their length, since the
  // literal would otherwise end there.
  const Case cases[] = {
      {"digit then Enter", 1, true, "5\\r", "5", "5 ", kCol + 1, 0},
      {"a full field drops the next key", 1, true, "56x", "5", "5 ", kCol + 1, 1},
      {"Enter first", 2, true, "\\r", "", "   ", kCol, 0},
      {"F1 fills two places", 2, true, "\\s3B\\r", std::string("\0;", 2), std::string("\0; ", 3),
       kCol + 2, 0},
      {"no echo shows nothing", 13, false, "abcdefghijklmn", "abcdefghijklm", std::string(14, ' '),
       kCol, 0},
      {"backspace is a character", 3, true, "a\\bc\\r", "a\bc", "a c ", kCol + 3, 0},
      {"Esc, Tab and Ctrl-C are characters", 3, true, "\\e\\t\\x03\\r", kEscText + "\t\x03",
       kEscText + "\t\x03 ", kCol + 3, 0},
      {"byte FF is a character", 1, true, "\\xFF\\r", "\xFF", "\xFF ", kCol + 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(c.script);
    const STRING13 got = READ_KBD(m.s, kRow, kCol, c.len, kFieldColour, c.echo);
    EXPECT_EQ(got.str(), c.text);
    EXPECT_EQ(m.cells(kRow, kCol, static_cast<int>(c.field.size())), c.field);
    // The whole field carries the colour, also the places where no key was typed; the cell just
    // behind it has to keep the blank attribute.
    for (int col = kCol; col < kCol + c.len; ++col) {
      EXPECT_EQ(m.text().at(kRow, col).attr, kFieldColour);
    }
    EXPECT_EQ(m.text().at(kRow, kCol + c.len).attr, kBlankAttr);
    EXPECT_EQ(m.text().cursor_row, kRow);
    EXPECT_EQ(m.text().cursor_col, c.cursor_col);
    EXPECT_EQ(m.keys_left(), c.keys_left);
  }
}

TEST(TextIo, ReadKbdBlanksOnlyItsOwnCells) {
  Machine m("\\r");
  // Columns 40 to 59 are filled and the field covers 49 to 53, so nine marks stay on its left and
  // six on its right.
  for (int col = 40; col < 60; ++col) m.pc->text.at(kRow, col) = Cell{'#', 0x4E};
  READ_KBD(m.s, kRow, kCol, 5, kFieldColour, true);
  EXPECT_EQ(m.cells(kRow, 40, 20), "#########     ######");
  EXPECT_EQ(m.text().at(kRow, kCol - 1).attr, 0x4E);
  EXPECT_EQ(m.text().at(kRow, kCol + 5).attr, 0x4E);
}

TEST(TextIo, EchoedBellRingsAndTheNextEchoTakesTheNextColumn) {
  Machine m("\\x07z\\r");
  const STRING13 got = READ_KBD(m.s, kRow, kCol, 2, kFieldColour, true);
  EXPECT_EQ(got.str(), "\az");
  EXPECT_EQ(m.pc->bells, 1u);
  // The bell leaves its cell blank but uses up the column, so z lands in the second one.
  EXPECT_EQ(m.cells(kRow, kCol, 2), " z");
}

TEST(TextIo, CtrlBreakInAFieldEndsTheProgram) {
  Machine m("ab\\k");
  try {
    READ_KBD(m.s, kRow, kCol, 5, kFieldColour, true);
    // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
    FAIL() << "Ctrl-Break did not end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
  }
}

}  // namespace
