#pragma once
// One emulated PC: all machine state of a run. Create one per run; nothing is global.

#include <cstdint>
#include <memory>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/vga.h"
#include "platform/video.h"

struct Pc {
  Pc();

  std::uint8_t mode = kModeText;  // BIOS video mode
  TextScreen text;
  VideoMemory video_memory{};  // A000h:0000 .. A000h:FFFF
  Dac dac;
  Keyboard keyboard;
  Dos dos;
  RandomSource random;
  Frontend* frontend = nullptr;
  // CLRSCR's attribute: the one found at the cursor at start, blink bit cleared.
  std::uint8_t clrscr_attr = kBlankAttr;
  // Makes the one heap allocation of the program fail (the 203 stop), for tests.
  bool heap_exhausted = false;
  // BEL bytes written through the text path, for inspection.
  std::uint64_t bells = 0;

  void PORT_OUT(std::uint16_t port, std::uint8_t value) { dac.out(port, value); }
};
