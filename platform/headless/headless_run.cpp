#include "platform/headless/headless_run.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/headless/dump.h"
#include "platform/headless/screenshot.h"
#include "platform/pc.h"

namespace {

constexpr int kStatusFailure = 1;

bool write_outputs(const HeadlessOptions& options, const Pc& pc, const RunOutcome& outcome,
                   std::uint64_t clock_ms, std::ostream& diagnostics) {
  std::string error;
  bool ok = true;
  if (!options.dump_path.empty() &&
      !write_text_file(options.dump_path, dump_json(pc, outcome, clock_ms), error)) {
    diagnostics << "quiveopt: " << error << '\n';
    ok = false;
  }
  if (!options.screenshot_path.empty() && !write_screenshot(pc, options.screenshot_path, error)) {
    diagnostics << "quiveopt: " << error << '\n';
    ok = false;
  }
  return ok;
}

}  // namespace

int run_headless(const HeadlessOptions& options, const ProgramFn& program,
                 std::ostream& diagnostics) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) {
    diagnostics << "quiveopt: cannot tell the current directory: " << ec.message() << '\n';
    return kStatusFailure;
  }
  // Pc holds the 64 KiB window: too big for the stack.
  auto pc = std::make_unique<Pc>();
  pc->dos.set_current_directory(cwd.string());
  HeadlessFrontend frontend(options.keys, options.settle_ms);
  frontend.set_seed(options.seed);
  pc->frontend = &frontend;

  const RunOutcome outcome = run_machine(*pc, program);
  if (!outcome.message.empty()) {
    diagnostics << outcome.message << (outcome.message.back() == '\n' ? "" : "\n");
  }
  if (!write_outputs(options, *pc, outcome, frontend.clock_ms(), diagnostics)) {
    return kStatusFailure;
  }
  return outcome.exit_code.value_or(0);
}
