#pragma once
// A usage error as every program of the project prints it.

#include <string>
#include <string_view>

#include "platform/exit_status.h"
#include "platform/safe_text.h"

// One line naming what is wrong, escaped, then where the usage is.
inline std::string usage_error(std::string_view program, std::string_view what) {
  const std::string name(program);
  return name + ": " + safe_text(what) + "\nRun '" + name + " --help' for usage.\n";
}
