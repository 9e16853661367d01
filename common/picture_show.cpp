#include "common/picture_show.h"

#include <memory>

#include "common/drawing.h"
#include "common/picture.h"
#include "common/saver_state.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/pc.h"

namespace {

constexpr int kHeapOverflow = 203;
constexpr std::int16_t kRollAll = 255;
constexpr std::int16_t kMsPerSpeedStep = 10;

}  // namespace

void take_palette(SaverState& s) {
  if (s.pc.heap_exhausted) throw ProgramExit{kHeapOverflow, "Runtime error 203: out of memory"};
  s.palette_storage = std::make_unique<PALETTE>();
  s.PAL_PTR = s.palette_storage.get();
}

void set_program_path(SaverState& s, std::string_view dos_name) {
  s.PROGRAM_PATH.assign(s.pc.dos.FEXPAND(dos_name));
  const std::size_t length = s.PROGRAM_PATH.size();
  s.PROGRAM_PATH.set_length(length >= dos_name.size() ? length - dos_name.size() : 0);
}

std::uint16_t show_picture(SaverState& s) {
  SETVIOMODE(s, kModeVga256);
  s.PAL_PTR->INIT_PALETTE(s.pc, s.OPT_RECORD.OPT_PALETTE);
  return load_picture(s);
}

void roll_palette_step(SaverState& s) {
  // A negative delay comes only from a negative speed in the file; waited as unsigned it
  // would leave the preview deaf to keys for a minute a step.
  DELAY(s.pc, s.OPT_DELAY < 0 ? 0 : static_cast<std::uint16_t>(s.OPT_DELAY));
  s.PAL_PTR->ROLL_PALETTE(s.pc, kRollAll, s.OPT_RECORD.OPT_DIRECTION != 0);
}

std::int16_t delay_for_speed(std::int16_t speed) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(speed) *
                                   static_cast<unsigned>(kMsPerSpeedStep));
}
