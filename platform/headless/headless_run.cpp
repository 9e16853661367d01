#include "platform/headless/headless_run.h"

#include <memory>

#include "platform/headless/dump.h"
#include "platform/headless/screenshot.h"
#include "platform/headless/text_file.h"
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
  std::string error;
  std::unique_ptr<Pc> pc = machine_in_current_directory(error);
  if (!pc) {
    diagnostics << "quiveopt: " << error << '\n';
    return kStatusFailure;
  }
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
