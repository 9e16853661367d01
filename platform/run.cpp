#include "platform/run.h"

#include <filesystem>
#include <system_error>

#include "platform/bios.h"
#include "platform/pc.h"

namespace {

bool is_text_mode(std::uint8_t mode) {
  return mode <= 3 || mode == 7;
}

}  // namespace

void platform_startup(Pc& pc) {
  if (!is_text_mode(pc.mode)) bios_set_mode(pc, kModeText);
  constexpr std::uint8_t kBlinkBit = 0x80;
  pc.clrscr_attr = pc.text.at(pc.text.cursor_row, pc.text.cursor_col).attr & ~kBlinkBit;
}

std::unique_ptr<Pc> machine_in_current_directory(std::string& error) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) {
    error = "cannot tell the current directory: " + ec.message();
    return nullptr;
  }
  auto pc = std::make_unique<Pc>();  // holds the 64 KiB window: too big for the stack
  pc->dos.set_current_directory(cwd.string());
  return pc;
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
    outcome.state = s.state;
    outcome.message = s.message;
    if (s.state == RunState::Exited) outcome.exit_code = s.exit_code;
  }
  return outcome;
}
