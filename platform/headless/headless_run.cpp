#include "platform/headless/headless_run.h"

#include "platform/headless/dump.h"
#include "platform/headless/screenshot.h"
#include "platform/headless/text_file.h"
#include "platform/pc.h"

namespace {

// The failures, a line each with the program's prefix.
std::string write_outputs(const HeadlessOptions& options, const std::string& prefix, const Pc& pc,
                          const RunOutcome& outcome, std::uint64_t clock_ms) {
  std::string failures;
  std::string error;
  if (!options.dump_path.empty() &&
      !write_text_file(options.dump_path, dump_json(pc, outcome, clock_ms), error)) {
    failures += prefix + error + '\n';
  }
  if (!options.screenshot_path.empty() && !write_screenshot(pc, options.screenshot_path, error)) {
    failures += prefix + error + '\n';
  }
  return failures;
}

}  // namespace

int run_headless(const HeadlessOptions& options, const Program& program,
                 std::ostream& diagnostics) {
  HeadlessFrontend frontend(options.keys, options.settle_ms);
  frontend.set_seed(options.seed);
  const Ending ending = run_on(frontend, program, [&](const Pc& pc, const RunOutcome& outcome) {
    return write_outputs(options, program.message_prefix, pc, outcome, frontend.clock_ms());
  });
  return finish(ending, diagnostics);
}
