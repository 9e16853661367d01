/*
 * Carries out the video interrupt and the keyboard, delay and random calls on the state held in
 * Pc. INTR picks a video service by AH and unpacks the registers for it, ignoring other interrupts
 * and services. Text goes through bios_write_string, which moves the shared cursor and scrolls the
 * screen as it goes. Keys, waits and the time of day come from the frontend.
 */
#include "platform/bios.h"

#include <algorithm>

#include "platform/pc.h"

namespace {

constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kWriteCharsMoveCursor = 0x01;

void scroll_up(TextScreen& t) {
  std::copy(t.cells.begin() + kTextCols, t.cells.end(), t.cells.begin());
  std::fill(t.cells.end() - kTextCols, t.cells.end(), Cell{' ', kBlankAttr});
}

void next_row(TextScreen& t) {
  if (t.cursor_row >= kTextRows - 1) {
    t.cursor_row = kTextRows - 1;
    scroll_up(t);
  } else {
    ++t.cursor_row;
  }
}

}  // namespace

void bios_set_mode(Pc& pc, std::uint8_t mode) {
  pc.mode = mode;
  if (mode == kModeVga256) {
    pc.video_memory.fill(0);
  } else {
    pc.text.blank(kBlankAttr);
    pc.text.cursor_row = pc.text.cursor_col = 0;
  }
  // Runs for text and graphics modes alike, so a program's own colours have to be loaded after the
  // mode is set, not before.
  pc.dac.load_defaults();
}

void bios_set_cursor(Pc& pc, std::uint8_t row, std::uint8_t col) {
  pc.text.cursor_row = row;
  pc.text.cursor_col = col;
}

void bios_write_string(Pc& pc, std::uint8_t row, std::uint8_t col, std::uint8_t attr,
                       const std::uint8_t* text, std::uint16_t count) {
  TextScreen& t = pc.text;
  // Only the row is clamped. A column past the edge stays until the first printable character
  // wraps it to the next row, and a count of 0 just places the cursor.
  t.cursor_row = std::min<std::uint8_t>(row, kTextRows - 1);
  t.cursor_col = col;
  // Mode 13h has no text cells to show the characters in.
  const bool visible = pc.mode != kModeVga256;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t ch = text[i];
    switch (ch) {
      case kBell:
        ++pc.bells;
        if (pc.frontend) pc.frontend->bell(pc);
        break;
      case kBackspace:
        if (t.cursor_col > 0) --t.cursor_col;
        break;
      case kLineFeed:
        next_row(t);
        break;
      case kCarriageReturn:
        t.cursor_col = 0;
        break;
      default:
        if (t.cursor_col >= kTextCols) {
          t.cursor_col = 0;
          next_row(t);
        }
        if (visible) t.at(t.cursor_row, t.cursor_col) = Cell{ch, attr};
        // Wraps as soon as the last column is filled, so a character put in the bottom right cell
        // scrolls the screen at once.
        if (++t.cursor_col >= kTextCols) {
          t.cursor_col = 0;
          next_row(t);
        }
    }
  }
}

void INTR(Pc& pc, std::uint8_t intno, REGS& regs) {
  if (intno != kIntVideo) return;
  switch (regs.AH()) {
    case kVideoSetMode:
      bios_set_mode(pc, regs.AL());
      break;
    case kVideoSetCursor:
      bios_set_cursor(pc, regs.DH(), regs.DL());
      break;
    case kVideoWriteString:
      if (regs.AL() == kWriteCharsMoveCursor && regs.es_bp != nullptr) {
        bios_write_string(pc, regs.DH(), regs.DL(), regs.BL(), regs.es_bp, regs.CX);
      }
      break;
    default:
      break;
  }
}

void CLRSCR(Pc& pc) {
  pc.text.blank(pc.clrscr_attr);
  pc.text.cursor_row = pc.text.cursor_col = 0;
}

bool KEYPRESSED(Pc& pc) {
  // The second half of an extended key counts as waiting input, although the key has already left
  // the buffer.
  if (pc.keyboard.scan_pending) return true;
  if (pc.keyboard.buffer.empty() && pc.frontend) pc.frontend->poll_keys(pc);
  return !pc.keyboard.buffer.empty();
}

std::uint8_t READKEY(Pc& pc) {
  Keyboard& kb = pc.keyboard;
  if (kb.scan_pending) {
    kb.scan_pending = false;
    return kb.pending_scan;
  }
  while (kb.buffer.empty()) pc.frontend->wait_for_key(pc);
  const Key key = kb.buffer.pop();
  if (key.ctrl_break) {
    static constexpr std::uint8_t kCaret[] = {'^', 'C', kCarriageReturn, kLineFeed};
    bios_write_string(pc, pc.text.cursor_row, pc.text.cursor_col, kBlankAttr, kCaret,
                      sizeof kCaret);
    throw ProgramExit{255, {}};
  }
  // A zero character announces an extended key: its scan code is kept for the next call, which
  // returns it before looking at the buffer.
  if (key.ch == 0) {
    kb.scan_pending = true;
    kb.pending_scan = key.scan;
  }
  return key.ch;
}

void DELAY(Pc& pc, std::uint16_t ms) {
  pc.frontend->delay(pc, ms == 0 ? 1u : ms);
}

void Randomize(Pc& pc) {
  pc.random.randomize(pc.frontend->time_of_day_ms());
}

std::uint16_t Random(Pc& pc, std::uint16_t n) {
  return pc.random.next(n);
}
