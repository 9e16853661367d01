#pragma once
// The VGA as the program sees it: text mode 3 (80x25 character/attribute cells and a
// cursor) and mode 13h (the 64 KiB window at A000h, of which 0..63,999 is the screen).

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int kTextRows = 25;
inline constexpr int kTextCols = 80;
inline constexpr std::uint8_t kModeText = 0x03;
inline constexpr std::uint8_t kModeVga256 = 0x13;
inline constexpr std::uint8_t kBlankAttr = 0x07;
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr std::size_t kWindowSize = 65536;
inline constexpr std::size_t kScreenBytes = 64000;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kBlankAttr;
  bool operator==(const Cell&) const = default;
};

struct TextScreen {
  std::array<Cell, kTextRows * kTextCols> cells{};
  std::uint8_t cursor_row = 0;
  std::uint8_t cursor_col = 0;

  Cell& at(int row, int col) { return cells[static_cast<std::size_t>(row * kTextCols + col)]; }
  const Cell& at(int row, int col) const {
    return cells[static_cast<std::size_t>(row * kTextCols + col)];
  }
  void blank(std::uint8_t attr) { cells.fill(Cell{' ', attr}); }
};

using VideoMemory = std::array<std::uint8_t, kWindowSize>;
