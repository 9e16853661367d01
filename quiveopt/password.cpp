#include "quiveopt/password.h"

#include <cstdint>

#include "platform/bios.h"
#include "platform/keyboard.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"
#include "quiveopt/text_io.h"

namespace {

constexpr std::uint8_t kPromptRow = 24;
constexpr std::uint8_t kPromptCol = 1;
constexpr std::uint8_t kPromptColour = 15;

}  // namespace

STRING13 ENCODE_PASSWORD(STRING13 IN_PSWD) {
  STRING13 result;
  const std::size_t n = IN_PSWD.size();
  for (std::size_t i = 1; i <= n; ++i) {
    result.append(static_cast<std::uint8_t>(IN_PSWD.at(i) | n | (i * 16)));
  }
  return result;
}

bool PASS_PASSWORD(ProgramState& s) {
  s.TSTR.assign("Enter Password:");
  WRITEXT(s, s.TSTR, kPromptRow, kPromptCol, kPromptColour);
  STRING13 entry;
  for (std::uint8_t ch = READKEY(s.pc); ch != kKeyEnter.ch; ch = READKEY(s.pc)) entry.append(ch);
  // An options file that is there but unreadable keeps the gate shut, whatever is typed.
  return !s.options_unreadable && ENCODE_PASSWORD(entry) == s.OPT_RECORD.OPT_PASSWORD;
}

void store_new_password(ProgramState& s, const STRING13& entry) {
  STRING13& stored = s.OPT_RECORD.OPT_PASSWORD;
  const STRING13 encoded = ENCODE_PASSWORD(entry);
  stored.len = encoded.len;
  const std::size_t n = encoded.size();
  for (std::size_t k = 1; k <= n; ++k) stored.at(k) = encoded.at(k);
  // The full name is PROGRAM_PATH and the program name its shortening left in the buffer.
  const std::size_t full_name_length = s.PROGRAM_PATH.size() + kProgramName.size();
  for (std::size_t k = n + 1; k <= STRING13::kCapacity; ++k) {
    stored.at(k) = 2 * k <= full_name_length ? s.PROGRAM_PATH.at(2 * k) : 0;
  }
}
