// Menu item 7: mode 13h, the chosen palette, the picture, the colour bar, then one palette
// step per OPT_DELAY milliseconds until a key other than D, P, "-" or "+".

#include "quiveopt/preview.h"

#include "platform/bios.h"
#include "platform/pc.h"
#include "quiveopt/drawing.h"
#include "quiveopt/picture.h"
#include "quiveopt/program_state.h"

namespace {

constexpr std::int16_t kRollAll = 255;
constexpr std::int16_t kLastPalette = 7;
constexpr std::int16_t kFastest = 1;
constexpr std::int16_t kSlowest = 20;
constexpr std::int16_t kMsPerSpeedStep = 10;

std::uint8_t upcase(std::uint8_t ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

void set_speed(ProgramState& s, std::int16_t speed) {
  s.OPT_RECORD.OPT_SPEED = speed;
  s.OPT_DELAY = delay_for_speed(speed);
}

void next_palette(ProgramState& s) {
  auto pal = static_cast<std::int16_t>(s.OPT_RECORD.OPT_PALETTE + 1);
  if (pal > kLastPalette) pal = 1;
  s.OPT_RECORD.OPT_PALETTE = pal;
  s.PAL_PTR->INIT_PALETTE(s.pc, pal);
}

void slower(ProgramState& s) {
  const auto speed = static_cast<std::int16_t>(s.OPT_RECORD.OPT_SPEED + 1);
  set_speed(s, speed > kSlowest ? kSlowest : speed);
}

void faster(ProgramState& s) {
  const auto speed = static_cast<std::int16_t>(s.OPT_RECORD.OPT_SPEED - 1);
  set_speed(s, speed < kFastest ? kFastest : speed);
}

void handle_key(ProgramState& s, std::uint8_t KEYIN) {
  switch (upcase(KEYIN)) {
    case 'D':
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
      s.CONTPROC = false;
  }
}

void roll_step(ProgramState& s) {
  roll_palette_step(s);
  if (KEYPRESSED(s.pc)) handle_key(s, READKEY(s.pc));
}

}  // namespace

void PICSHOW(ProgramState& s) {
  s.CONTPROC = true;
  show_picture(s);
  SHOW_PALETTE(s);
  while (s.CONTPROC) roll_step(s);
}

std::uint16_t show_picture(ProgramState& s) {
  SETVIOMODE(s, kModeVga256);
  s.PAL_PTR->INIT_PALETTE(s.pc, s.OPT_RECORD.OPT_PALETTE);
  return load_picture(s);
}

void roll_palette_step(ProgramState& s) {
  // A negative delay comes only from a negative speed in the file; waited as unsigned it
  // would leave the preview deaf to keys for a minute a step.
  DELAY(s.pc, s.OPT_DELAY < 0 ? 0 : static_cast<std::uint16_t>(s.OPT_DELAY));
  s.PAL_PTR->ROLL_PALETTE(s.pc, kRollAll, s.OPT_RECORD.OPT_DIRECTION != 0);
}

std::int16_t delay_for_speed(std::int16_t speed) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(speed) *
                                   static_cast<unsigned>(kMsPerSpeedStep));
}
