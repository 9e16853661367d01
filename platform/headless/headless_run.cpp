/*
 * Carries out one headless run from start to exit status. run_headless sets up the frame writer
 * and the scripted frontend, gives run_on a callback for the end of the run, and passes the
 * resulting Ending to finish. The callback gathers failures from the dump, the screenshot and the
 * frames as text, which becomes part of that Ending.
 */
#include "platform/headless/headless_run.h"

#include "platform/headless/dump.h"
#include "platform/headless/frame_folder.h"
#include "platform/headless/screenshot.h"
#include "platform/headless/text_file.h"
#include "platform/pc.h"

namespace {

// The failures, a line each with the program's prefix.
std::string write_outputs(const HeadlessOptions& options, const std::string& prefix, const Pc& pc,
                          const RunOutcome& outcome, std::uint64_t clock_ms) {
  // Each output is tried on its own, so a failed dump still leaves the screenshot written and both
  // failures reported.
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
  std::string error;
  FrameFolder frames(options.frames_dir, options.frame_every);
  // Checked before the program starts, so a bad folder ends the run at once.
  if (!options.frames_dir.empty() && !frames.check(error)) {
    return finish(failed(program, error), diagnostics);
  }
  HeadlessFrontend frontend(options.keys, options.settle_ms);
  frontend.set_seed(options.seed);
  // The callback holds `frames` by reference; `frames` is declared before `frontend` and so
  // outlives it.
  if (!options.frames_dir.empty()) frontend.on_present([&](const Pc& at) { frames.present(at); });
  const Ending ending = run_on(frontend, program, [&](const Pc& pc, const RunOutcome& outcome) {
    std::string failures =
        write_outputs(options, program.message_prefix, pc, outcome, frontend.clock_ms());
    if (!frames.finish(error)) failures += program.message_prefix + error + '\n';
    return failures;
  });
  return finish(ending, diagnostics);
}
