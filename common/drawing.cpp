// The video mode set and the mode 13h line drawing of the preview's colour bar.

#include "common/drawing.h"

#include "common/saver_state.h"
#include "platform/bios.h"
#include "platform/pc.h"

namespace {

constexpr std::int16_t MAXXRES = 320;
constexpr std::int16_t MAXYRES = 200;
constexpr std::uint16_t SEGMENT = 0xA000;
constexpr std::uint32_t kWindowLinearBase = 0xA0000;  // where the A000h window starts

// The byte at SEG:OFS, for addresses inside the A000h window.
std::uint8_t& far_byte(Pc& pc, std::uint16_t seg, std::uint16_t ofs) {
  return pc.video_memory[(seg * 16u + ofs - kWindowLinearBase) & 0xFFFFu];
}

constexpr std::uint8_t kBarTop = 185;
constexpr std::uint8_t kBarBottom = 195;
constexpr std::int16_t kBarColours = 256;

std::int16_t add16(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(a + b);
}

// Negates a negative distance and gives the step that walks it.
void distance_and_step(std::int16_t& delta, std::int16_t& step) {
  if (delta < 0) {
    delta = static_cast<std::int16_t>(-delta);
    step = -1;
  } else {
    step = 1;
  }
}

// The distances, steps and error term of a line, the long axis first.
struct LineAxes {
  std::int16_t LGDELTA = 0, SHDELTA = 0, CYCLE = 0, LGSTEP = 0, SHSTEP = 0;
};

// Steps the long coordinate to its end, plotting each pixel before the step; the short
// coordinate steps when the error term passes the long distance. `long_coord` and
// `short_coord` are X and Y in one order or the other.
void walk_long_axis(SaverState& s, const std::int16_t& X, const std::int16_t& Y,
                    std::int16_t& long_coord, std::int16_t long_end, std::int16_t& short_coord,
                    LineAxes& a, std::uint8_t COLOR) {
  while (long_coord != long_end) {
    PLOT(s, X, Y, COLOR);
    a.CYCLE = add16(a.CYCLE, a.SHDELTA);
    if (a.CYCLE > a.LGDELTA) {
      a.CYCLE = static_cast<std::int16_t>(a.CYCLE - a.LGDELTA);
      short_coord = add16(short_coord, a.SHSTEP);
    }
    long_coord = add16(long_coord, a.LGSTEP);
  }
}

}  // namespace

void SETVIOMODE(SaverState& s, std::uint8_t MODENR) {
  REGS regs;
  regs.AH(kVideoSetMode);
  regs.AL(MODENR);
  INTR(s.pc, kIntVideo, regs);
}

void PLOT(SaverState& s, std::int16_t X, std::int16_t Y, std::uint8_t COLOR) {
  if (X < 0 || Y < 0 || X >= MAXXRES || Y >= MAXYRES) return;
  const auto OFFSET = static_cast<std::uint16_t>(Y * MAXXRES + X);
  far_byte(s.pc, SEGMENT, OFFSET) = COLOR;
}

void SWAP(std::int16_t& FIRST, std::int16_t& SECOND) {
  const std::int16_t TEMP = FIRST;
  FIRST = SECOND;
  SECOND = TEMP;
}

void DRAW(SaverState& s, std::int16_t XX1, std::int16_t YY1, std::int16_t XX2, std::int16_t YY2,
          std::uint8_t COLOR) {
  LineAxes a;
  a.LGDELTA = static_cast<std::int16_t>(XX2 - XX1);
  a.SHDELTA = static_cast<std::int16_t>(YY2 - YY1);
  distance_and_step(a.LGDELTA, a.LGSTEP);
  distance_and_step(a.SHDELTA, a.SHSTEP);
  if (a.SHDELTA < a.LGDELTA) {
    a.CYCLE = static_cast<std::int16_t>(a.LGDELTA / 2);
    walk_long_axis(s, XX1, YY1, XX1, XX2, YY1, a, COLOR);
  } else {
    a.CYCLE = static_cast<std::int16_t>(a.SHDELTA / 2);
    SWAP(a.LGDELTA, a.SHDELTA);
    SWAP(a.LGSTEP, a.SHSTEP);
    walk_long_axis(s, XX1, YY1, YY1, YY2, XX1, a, COLOR);
  }
  PLOT(s, XX1, YY1, COLOR);
}

void SHOW_PALETTE(SaverState& s) {
  for (std::int16_t I = 0; I < kBarColours; ++I) {
    DRAW(s, I, kBarTop, I, kBarBottom, static_cast<std::uint8_t>(I));
  }
}
