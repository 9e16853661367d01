#pragma once
// The programs a matrix test needs: where one is missing the test is skipped, naming its
// package, or fails where every terminal must run (CI sets QUIVEOPT_REQUIRE_TERMINALS).

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/xvfb_server.h"

namespace matrix {

inline bool terminals_required() {
  return std::getenv("QUIVEOPT_REQUIRE_TERMINALS") != nullptr;
}

// The first of the (program, Debian package) pairs not on PATH, said as a skip says it.
inline std::optional<std::string> first_missing(
    const std::vector<std::pair<std::string, std::string>>& programs) {
  for (const auto& [program, package] : programs) {
    if (!find_in_path(program)) {
      return program + " is not installed (Debian package " + package + ")";
    }
  }
  return std::nullopt;
}

}  // namespace matrix
