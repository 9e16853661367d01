#pragma once
// The five help lines of the selected item, read afresh from QUIVELON.HLP on every call.

#include <cstdint>
#include <string_view>

struct ProgramState;

inline constexpr std::string_view kHelpFileName = "QUIVELON.HLP";
inline constexpr std::int16_t HF = 5;  // help lines per item
inline constexpr std::uint8_t HELP_COLOR = 14;

// Rows 16 to 20 show lines (OPTNO-1)*5+1 to +5 of the help file; blank for items 8 and 9.
void DISPLAY_HELP(ProgramState& s, std::int16_t OPTNO);
