#pragma once
// The palette manager: one 256-colour table whose entries 16-255 are built by one of
// seven generators, loaded into the DAC and rotated one place per animation step.
// Plain statically bound methods: no constructor or destructor semantics beyond a zeroed
// table at creation.

#include <array>
#include <cstdint>

struct Pc;

struct RGB {
  std::uint8_t RED;
  std::uint8_t GRN;
  std::uint8_t BLU;
};
using PRGB = RGB*;
using PALETTEREGISTER = std::array<RGB, 256>;

struct PALETTE {
  PALETTEREGISTER COLOR;
  PRGB PTR_RGB;

  void INIT_PALETTE(Pc& pc, std::int16_t PAL);
  void INITPALETTE1();
  void INITPALETTE2();
  void INITPALETTE3();
  void INITPALETTE4();
  void INITPALETTE5();
  void INITPALETTE6();
  void INITPALETTE7(Pc& pc);
  void SETPALETTE(Pc& pc) const;
  void ROLL_PALETTE(Pc& pc, std::int16_t NUM, bool DIR);
};
using PPALETTE = PALETTE*;

static_assert(sizeof(RGB) == 3);
