#pragma once
// Runs the program on a machine and says how the run ended, whichever way it unwound.

#include <functional>
#include <memory>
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

// What the runtime does before the program's first statement: a graphics mode gives way
// to text mode 3, and CLRSCR takes the attribute found at the cursor, blink bit cleared.
void platform_startup(Pc& pc);

// A machine whose DOS current directory is the process's own; null, with the reason in
// `error`, when the host cannot tell it.
std::unique_ptr<Pc> machine_in_current_directory(std::string& error);

// Starts the platform, then the program.
RunOutcome run_machine(Pc& pc, const ProgramFn& program);
