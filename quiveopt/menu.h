#pragma once
// The options menu: banner, nine items, the five values, selection, help and the items.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct ProgramState;

inline constexpr std::int16_t MENU_ITEMS = 9;
inline constexpr std::size_t ITEM_SIZE = 21;
inline constexpr std::uint8_t MENU_START = 22;
inline constexpr std::uint8_t INPUT_START = 49;
inline constexpr std::uint8_t HEADING_COLOR = 13;
inline constexpr std::uint8_t TEXT_COLOR = 15;
inline constexpr std::uint8_t INPUT_COLOR = 2;

// Label of item n at [n - 1].
using MENU_ARRAY = std::array<std::string_view, MENU_ITEMS>;
inline constexpr MENU_ARRAY OPTION_MENU = {
    "Fractal Number (1-9):",
    "Palette Number (1-7):",
    "Direction -In or Out:",
    "Speed (1-20=slowest):",
    "Activate Delay (sec):",
    "Change Password",
    "Preview",
    "Save changes",
    "Exit",
};
static_assert([] {
  for (std::string_view label : OPTION_MENU) {
    if (label.size() > ITEM_SIZE) return false;
  }
  return true;
}());

// The texts of ours on the banner rows.
inline constexpr std::string_view kMakerLine = "QUIVEOPT port";           // row 1, column 61
inline constexpr std::string_view kAuthorLine = "QUIVEOPT options port";  // row 24, column 50

// Where a failed save says so, until the next valid selection.
inline constexpr std::uint8_t kSaveNoteRow = 22;
inline constexpr std::uint8_t kSaveNoteCol = 22;
inline constexpr std::uint8_t kSaveNoteColour = 12;

// One menu call: returns after Exit with the screen cleared, or right after a preview with
// RESTART set so the main loop builds the menu anew.
void KBD_DRIVER(ProgramState& s);
