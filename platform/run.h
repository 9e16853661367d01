#pragma once
// Runs the program on a machine and says how the run ended, whichever way it unwound.

#include <functional>
#include <optional>
#include <string>

#include "platform/frontend.h"

struct Pc;

using ProgramFn = std::function<int(Pc&)>;

struct RunOutcome {
  RunState state = RunState::Exited;
  std::optional<int> exit_code;  // set when the program exited
  std::string message;           // to print after the host is restored
};

RunOutcome run_machine(Pc& pc, const ProgramFn& program);
