#pragma once
// The one start-up of every frontend: a machine in the process's current directory, the
// platform's start, the program, and how the run ended, whichever way it unwound.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/frontend.h"

struct Pc;

using ProgramFn = std::function<int(Pc&)>;

// What the platform knows of a program; each main hands in its own.
struct Program {
  std::string dos_name;        // the name DOS started it by, "NAME.EXE"
  std::string message_prefix;  // before the platform's own messages: "name: "
  ProgramFn entry;
};

struct RunOutcome {
  RunState state = RunState::Exited;
  std::optional<int> exit_code;  // set when the program exited
  std::string message;           // to print after the host is restored
};

// How a process's run ends: its exit status and what to print once the host is restored.
struct Ending {
  int status = 0;
  std::string message;  // empty: nothing to print
};

// What the runtime does before the program's first statement: a graphics mode gives way
// to text mode 3, and CLRSCR takes the attribute found at the cursor, blink bit cleared.
void platform_startup(Pc& pc);

// Starts the platform, then the program.
RunOutcome run_machine(Pc& pc, const ProgramFn& program);

// Looks at the machine once the run has ended (the headless outputs); returns the
// failures to report, a line each, or nothing.
using AfterRun = std::function<std::string(const Pc&, const RunOutcome&)>;

// Runs `program` on `frontend` in a machine whose DOS current directory is the process's.
// The status is the program's exit code; a run a frontend stopped before the program
// ended exits 0; 1 when the current directory is unknown or `after` reports a failure.
Ending run_on(Frontend& frontend, const Program& program, const AfterRun& after = {});

// A failure of the platform's own, said with the program's prefix; status 1.
Ending failed(const Program& program, std::string_view reason);

// Prints the ending's message, ended by a line end, on `to`; returns its status.
int finish(const Ending& ending, std::ostream& to);
