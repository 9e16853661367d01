#include "platform/terminal/terminal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/pc.h"
#include "platform/terminal/capabilities.h"
#include "platform/terminal/escape_codes.h"
#include "platform/terminal/exit_stack.h"
#include "platform/terminal/terminal_frontend.h"
#include "platform/terminal/terminfo_check.h"
#include "platform/terminal/tty.h"
#include "platform/terminal/tty_input.h"
#include "platform/terminal/writer.h"

namespace {

using namespace terminal;

constexpr int kStatusNoTerminal = 1;
constexpr int kStatusFailure = 1;
constexpr auto kProbeLimit = std::chrono::milliseconds(100);
constexpr auto kRequestLimit = std::chrono::milliseconds(100);

struct Ending {
  int status = kStatusFailure;
  std::string message;
};

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

HostFacts host_facts() {
  return {environment("TERM"), environment("COLORTERM"), std::getenv("TMUX") != nullptr};
}

Ending ending_of(const RunOutcome& outcome) {
  return {
      outcome.state == RunState::Exited && outcome.exit_code ? *outcome.exit_code : kStatusFailure,
      outcome.message};
}

// Everything that changes the terminal lives in here; it is all undone before it returns
// or unwinds.
Ending run_session(const TerminalConfig& config, const ProgramFn& program, Pc& pc) {
  const HostFacts host = host_facts();
  ExitStack exits;
  Tty tty(STDIN_FILENO, STDOUT_FILENO, exits);
  TtyInput input(tty);
  const bool answered = !config.ask_nothing && palette_probe_needed(config.graphics, host) &&
                        input.probe_palette(kProbeLimit);
  const ColorDepth depth = choose_color_depth(config.colors, host);
  const GraphicsMode graphics = choose_graphics(config.graphics, host, answered, depth);
  const TermSize size = tty.size();
  if (!config.ask_nothing && (size.cols < kTextCols || size.rows < kTextRows)) {
    tty.write_all(kAskFor80x25, kRequestLimit);
  }

  Writer writer(tty.output_fd(), Presenter(depth, graphics), size, exits);
  input.on_resize([&writer](TermSize s) { writer.resize(s); });
  TerminalFrontend frontend(input, writer);
  pc.frontend = &frontend;
  const RunOutcome outcome = run_machine(pc, program);
  pc.frontend = nullptr;
  writer.stop();
  exits.run();
  return ending_of(outcome);
}

}  // namespace

int run_terminal(const TerminalConfig& config, const ProgramFn& program) {
  if (!Tty::is_terminal(STDIN_FILENO, STDOUT_FILENO)) {
    std::fputs("quiveopt: standard input and output must be a terminal (or use --headless)\n",
               stderr);
    return kStatusNoTerminal;
  }
  if (const std::optional<std::string> why = unusable_terminal(std::getenv("TERM"))) {
    std::fprintf(stderr, "quiveopt: %s\n", why->c_str());
    return kStatusNoTerminal;
  }
  std::string error;
  std::unique_ptr<Pc> pc = machine_in_current_directory(error);
  if (!pc) {
    std::fprintf(stderr, "quiveopt: %s\n", error.c_str());
    return kStatusFailure;
  }
  Ending ending;
  try {
    ending = run_session(config, program, *pc);
  } catch (const RunStopped& stop) {
    ending = {stop.exit_code, stop.message};  // a signal while the session started
  } catch (const std::exception& e) {
    ending = {kStatusFailure, std::string("quiveopt: ") + e.what()};
  }
  // The terminal is ours again only now: messages go after it is restored.
  if (!ending.message.empty()) std::fprintf(stderr, "%s\n", ending.message.c_str());
  return ending.status;
}
