#pragma once
// The options record as the file holds it, byte for byte.

#include <string>

#include "quiveopt/program_state.h"

inline std::string record_bytes(const OPT_RECORD_LAYOUT& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}
