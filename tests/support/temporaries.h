#pragma once
// The temporaries a save of the options file makes beside it, as the tests look for them.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "tests/support/temp_dir.h"

// What every temporary of a save of `file_name` starts with, for fault rules.
inline std::string temporary_prefix(std::string_view file_name = "QUIVELON.OPT") {
  return "." + std::string(file_name) + ".save-";
}

// The temporaries for `file_name` in `folder` of the test's directory.
inline std::vector<std::string> temporaries(const TempDir& dir,
                                            std::string_view file_name = "QUIVELON.OPT",
                                            std::string_view folder = {}) {
  std::vector<std::string> out = dir.names(folder);
  std::erase_if(
      out, [&](const std::string& name) { return !Dos::is_replace_temporary(name, file_name); });
  return out;
}
