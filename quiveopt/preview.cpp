// Menu item 7: mode 13h, the chosen palette, the picture, the colour bar, then one palette
// step per OPT_DELAY milliseconds until a key other than D, P, "-" or "+".

#include "quiveopt/preview.h"

#include "common/drawing.h"
#include "common/picture_show.h"
#include "platform/bios.h"
#include "platform/pc.h"
#include "quiveopt/program_state.h"

namespace {

std::uint8_t upcase(std::uint8_t ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

// Speed and delay change together here; storing OPT_SPEED alone would leave the palette rolling at
// the old pace.
void set_speed(ProgramState& s, std::int16_t speed) {
  s.OPT_RECORD.OPT_SPEED = speed;
  s.OPT_DELAY = delay_for_speed(speed);
}

void next_palette(ProgramState& s) {
  auto pal = static_cast<std::int16_t>(s.OPT_RECORD.OPT_PALETTE + 1);
  // Past the last palette the count starts again at the first.
  if (pal > kLastPalette) pal = kFirstPalette;
  s.OPT_RECORD.OPT_PALETTE = pal;
  s.PAL_PTR->INIT_PALETTE(s.pc, pal);
}

// A higher number is slower, so this counts up; one step past kSlowestSpeed is set back to it.
void slower(ProgramState& s) {
  const auto speed = static_cast<std::int16_t>(s.OPT_RECORD.OPT_SPEED + 1);
  set_speed(s, speed > kSlowestSpeed ? kSlowestSpeed : speed);
}

void faster(ProgramState& s) {
  const auto speed = static_cast<std::int16_t>(s.OPT_RECORD.OPT_SPEED - 1);
  set_speed(s, speed < kFastestSpeed ? kFastestSpeed : speed);
}

void handle_key(ProgramState& s, std::uint8_t KEYIN) {
  switch (upcase(KEYIN)) {
    case 'D':
      // Any nonzero direction becomes 0, and 0 becomes 1.
      s.OPT_RECORD.OPT_DIRECTION = s.OPT_RECORD.OPT_DIRECTION != 0 ? 0 : 1;
      break;
    case 'P':
      next_palette(s);
      break;
    case '-':
      slower(s);
      break;
    case '+':
      faster(s);
      break;
    default:
      // Any other key only clears the flag; the loop in PICSHOW ends once this step returns.
      s.CONTPROC = false;
  }
}

void roll_step(ProgramState& s) {
  roll_palette_step(s);
  // READKEY waits for a key, so it is called only when one is there. At most one key is handled
  // per step.
  if (KEYPRESSED(s.pc)) handle_key(s, READKEY(s.pc));
}

}  // namespace

void PICSHOW(ProgramState& s) {
  // The key that ended an earlier preview left this false, and the loop would not start.
  s.CONTPROC = true;
  show_picture(s);
  SHOW_PALETTE(s);
  while (s.CONTPROC) roll_step(s);
}
