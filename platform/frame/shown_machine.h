#pragma once
// What a window shows of the machine, to tell whether the machine changed since: the mode,
// the cells and cursor in text mode, the picture and the palette in mode 13h. The cursor
// blinks as the VGA's does.

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/vga.h"
#include "platform/video.h"

struct Pc;

// The VGA cursor changes every eight frames of the 70 Hz text mode.
inline constexpr auto kCursorPhase = std::chrono::microseconds(8'000'000 / 70);

// Whether the cursor shows `since` the window opened.
constexpr bool cursor_phase_on(std::chrono::steady_clock::duration since) {
  return since / kCursorPhase % 2 == 0;
}

// When the cursor next changes, `since` the window opened.
constexpr std::chrono::steady_clock::duration next_cursor_change(
    std::chrono::steady_clock::duration since) {
  return (since / kCursorPhase + 1) * kCursorPhase;
}

class ShownMachine {
 public:
  ShownMachine();

  // Whether the machine, with the cursor on or off, differs from what was remembered.
  bool changed(const Pc& pc, bool cursor_on) const;
  // Remembers what the window shows now.
  void remember(const Pc& pc, bool cursor_on);

 private:
  bool any_ = false;
  std::uint8_t mode_ = 0;
  TextScreen text_;
  bool cursor_on_ = false;
  std::vector<std::uint8_t> pixels_;
  std::array<DacEntry, 256> dac_{};
};
