// The palette object: selection, the load of entries 16-255 into the DAC and the roll.
// Entries 0-15 belong to the adapter's defaults and are never read or written here.

#include "palmngr/palette.h"

#include <algorithm>

#include "platform/pc.h"

namespace {

constexpr std::uint8_t kFirstLoaded = 16;
constexpr std::int16_t kLoadedCount = 240;

}  // namespace

void PALETTE::INIT_PALETTE(Pc& pc, std::int16_t PAL) {
  switch (PAL) {
    case 0:
      return;
    case 1:
      INITPALETTE1();
      break;
    case 2:
      INITPALETTE2();
      break;
    case 3:
      INITPALETTE3();
      break;
    case 4:
      INITPALETTE4();
      break;
    case 5:
      INITPALETTE5();
      break;
    case 6:
      INITPALETTE6();
      break;
    case 7:
      INITPALETTE7(pc);
      break;
    default:  // no generator: the table goes out as it stands
      break;
  }
  SETPALETTE(pc);
}

void PALETTE::SETPALETTE(Pc& pc) const {
  pc.PORT_OUT(kDacWriteIndex, kFirstLoaded);
  for (std::size_t i = kFirstLoaded; i < COLOR.size(); ++i) {
    pc.PORT_OUT(kDacData, COLOR[i].RED);
    pc.PORT_OUT(kDacData, COLOR[i].GRN);
    pc.PORT_OUT(kDacData, COLOR[i].BLU);
  }
}

void PALETTE::ROLL_PALETTE(Pc& pc, std::int16_t NUM, bool DIR) {
  // A range below one entry would reach outside the table; it rolls nothing instead.
  NUM = std::clamp<std::int16_t>(NUM, 1, kLoadedCount);
  RGB* const first = &COLOR[kFirstLoaded];
  RGB* const last = first + NUM - 1;
  RGB TMP;
  if (DIR) {
    TMP = *first;
    std::copy(first + 1, last + 1, first);
    *last = TMP;
  } else {
    TMP = *last;
    PALETTEREGISTER HOLD_HUE;
    std::copy(first, last, HOLD_HUE.begin());
    std::copy(HOLD_HUE.begin(), HOLD_HUE.begin() + (NUM - 1), first + 1);
    *first = TMP;
  }
  SETPALETTE(pc);
}
