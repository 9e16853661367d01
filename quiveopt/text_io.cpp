/*
 * Writes text, places the cursor and reads a menu field through INT 10h. READ_KBD uses the other
 * two to clear its field and echo keys. They share one register block in ProgramState, so values
 * in it do not last from one call to the next.
 */
#include "quiveopt/text_io.h"

#include "platform/bios.h"
#include "platform/keyboard.h"
#include "quiveopt/program_state.h"

namespace {

constexpr std::uint16_t kWriteStringCharsOnly = 0x1301;  // AH 13h, AL 01h: move the cursor
constexpr std::uint16_t kSetCursor = 0x0200;
constexpr std::uint8_t kPage0 = 0;
constexpr std::string_view kFieldBlanks = "              ";  // 14: one more than any field

}  // namespace

void WRITEXT(ProgramState& s, STRING255 TEXTSTR, std::uint8_t LINE, std::uint8_t COL,
             std::uint8_t COLOR) {
  REGS& r = s.regs;
  r.AX = kWriteStringCharsOnly;
  r.BH(kPage0);
  r.BL(COLOR);
  r.CX = static_cast<std::uint16_t>(TEXTSTR.size());
  r.DH(LINE);
  r.DL(COL);
  // TEXTSTR is this call's own copy, so the pointer is good only until the return and is cleared
  // after the interrupt.
  r.es_bp = TEXTSTR.data();
  INTR(s.pc, kIntVideo, r);
  r.es_bp = nullptr;  // the copy it pointed at ends here
}

void SET_CURSOR(ProgramState& s, std::int16_t LINE, std::int16_t COL) {
  REGS& r = s.regs;
  r.AX = kSetCursor;
  r.BH(kPage0);
  r.DH(static_cast<std::uint8_t>(LINE));
  r.DL(static_cast<std::uint8_t>(COL));
  INTR(s.pc, kIntVideo, r);
}

STRING13 READ_KBD(ProgramState& s, std::int16_t LINE, std::int16_t COL, std::uint8_t LEN,
                  std::uint8_t COLOR, bool ECHO) {
  s.TSTR.assign(kFieldBlanks);
  // Cuts the 14 blanks to the field's width: LEN 2 clears two cells.
  s.TSTR.set_length(LEN);
  const auto line = static_cast<std::uint8_t>(LINE);
  SET_CURSOR(s, LINE, COL);
  WRITEXT(s, s.TSTR, line, static_cast<std::uint8_t>(COL), COLOR);
  // Writing the blanks moved the cursor behind them; this brings it back to the first cell.
  SET_CURSOR(s, LINE, COL);

  STRING13 text;
  auto echo_col = static_cast<std::uint8_t>(COL);
  for (;;) {
    STRING255 key;
    key.append(READKEY(s.pc));
    // The length is tested after the key is read: with LEN 2, two keys are kept and a third ends
    // the entry.
    if (key.at(1) == kKeyEnter.ch || text.size() >= LEN) break;
    if (ECHO) WRITEXT(s, key, line, echo_col++, COLOR);
    text.append(key.at(1));
  }
  return text;
}
