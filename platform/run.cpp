#include "platform/run.h"

#include "platform/pc.h"

RunOutcome run_machine(Pc& pc, const ProgramFn& program) {
  RunOutcome outcome;
  try {
    outcome.exit_code = program(pc);
    if (pc.frontend) pc.frontend->finish(pc);
  } catch (const ProgramExit& e) {
    outcome.exit_code = e.code;
    outcome.message = e.message;
    if (pc.frontend) pc.frontend->finish(pc);
  } catch (const RunStopped& s) {
    outcome.state = s.state;
    outcome.message = s.message;
    if (s.state == RunState::Exited) outcome.exit_code = s.exit_code;
  }
  return outcome;
}
