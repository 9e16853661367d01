/*
 * Runs a program on a fresh machine and reduces the ways it can end to a status and a message.
 * run_on builds the machine and passes it to run_machine, which turns a return or either of two
 * exception types into a RunOutcome. The after callback then inspects the machine while it still
 * exists, and finish prints the resulting message.
 */
#include "platform/run.h"

#include <filesystem>
#include <system_error>

#include "platform/bios.h"
#include "platform/exit_status.h"
#include "platform/pc.h"

namespace {

bool is_text_mode(std::uint8_t mode) {
  return mode <= 3 || mode == 7;
}

// Empty text stays empty, so a run with no message prints no blank line.
void end_line(std::string& text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
}

}  // namespace

void platform_startup(Pc& pc) {
  if (!is_text_mode(pc.mode)) bios_set_mode(pc, kModeText);
  constexpr std::uint8_t kBlinkBit = 0x80;
  pc.clrscr_attr = pc.text.at(pc.text.cursor_row, pc.text.cursor_col).attr & ~kBlinkBit;
}

RunOutcome run_machine(Pc& pc, const ProgramFn& program) {
  RunOutcome outcome;
  try {
    platform_startup(pc);
    outcome.exit_code = program(pc);
    if (pc.frontend) pc.frontend->finish(pc);
  } catch (const ProgramExit& e) {
    outcome.exit_code = e.code;
    outcome.message = e.message;
    if (pc.frontend) pc.frontend->finish(pc);
  } catch (const RunStopped& s) {
    // Unlike a return or ProgramExit, this path does not call the frontend's finish. It sets
    // exit_code only for Exited; when none is set, run_on reports 0.
    outcome.state = s.state;
    outcome.message = s.message;
    if (s.state == RunState::Exited) outcome.exit_code = s.exit_code;
  }
  return outcome;
}

Ending run_on(Frontend& frontend, const Program& program, const AfterRun& after) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return failed(program, "cannot tell the current directory: " + ec.message());
  auto pc = std::make_unique<Pc>();  // holds the 64 KiB window: too big for the stack
  pc->dos.set_current_directory(cwd.string(), program.dos_name);
  // Must be set before run_machine, which reaches the frontend only through this pointer and skips
  // finish when it is null.
  pc->frontend = &frontend;
  const RunOutcome outcome = run_machine(*pc, program.entry);
  Ending ending{outcome.exit_code.value_or(0), outcome.message};
  const std::string failures = after ? after(*pc, outcome) : std::string();
  if (!failures.empty()) {
    end_line(ending.message);
    ending.message += failures;
    // Overrides the program's own code: an exit with 3 still ends as kFailureStatus once after
    // reports something.
    ending.status = kFailureStatus;
  }
  return ending;
}

Ending failed(const Program& program, std::string_view reason) {
  return {kFailureStatus, program.message_prefix + std::string(reason)};
}

int finish(const Ending& ending, std::ostream& to) {
  std::string message = ending.message;
  end_line(message);
  to << message << std::flush;
  return ending.status;
}
