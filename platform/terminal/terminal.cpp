#include "platform/terminal/terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>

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

constexpr auto kRequestLimit = std::chrono::milliseconds(100);
constexpr auto kRestoreLimit = std::chrono::milliseconds(500);

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

HostFacts host_facts() {
  return {environment("TERM"), environment("COLORTERM"), std::getenv("TMUX") != nullptr};
}

// Everything that changes the terminal lives in here; it is all undone before it returns
// or unwinds.
Ending run_session(const TerminalConfig& config, const Program& program) {
  const HostFacts host = host_facts();
  ExitStack exits;
  Tty tty(STDIN_FILENO, STDOUT_FILENO, exits);
  TtyInput input(tty);
  PaletteOutput palette;
  bool palette_proven = false;
  if (!config.ask_nothing && palette_probe_needed(config.graphics)) {
    // Pushed first, so a signal during the probe still resets the table.
    const auto restore = std::make_shared<std::string>(palette.restore);
    exits.push([fd = tty.output_fd(), restore] { write_all(fd, *restore, kRestoreLimit); });
    const ProbeOutcome probe = input.probe_palette(!host.in_tmux);
    palette.syntax = probe.proven.value_or(ColourSyntax::Rgb);
    palette.restore = *restore = colour_table_restore(probe.saved);
    palette_proven = probe.proven.has_value();
  }
  const ColourDepth depth = choose_colour_depth(config.colours, host);
  const GraphicsMode graphics = choose_graphics(config.graphics, host, palette_proven, depth);
  const TermSize size = tty.size();
  if (!config.ask_nothing && !text_fits(size)) tty.write_all(kAskFor80x25, kRequestLimit);

  Writer writer(tty.output_fd(), Presenter(depth, graphics, palette, !config.ask_nothing), size,
                exits);
  input.on_resize([&writer](TermSize s) { writer.resize(s); });
  input.on_device_attributes([&writer] { writer.answered(); });
  input.on_job_control(
      [&] {
        writer.suspend();
        tty.stop_process();
        writer.resize(tty.size());
        writer.resume();
      },
      [&] {
        tty.take_back();
        writer.resize(tty.size());
        writer.resume();
      });
  TerminalFrontend frontend(input, writer);
  Ending ending = run_on(frontend, program);
  writer.stop();
  exits.run();
  return ending;
}

}  // namespace

int run_terminal(const TerminalConfig& config, const Program& program) {
  if (!Tty::is_terminal(STDIN_FILENO, STDOUT_FILENO)) {
    return finish(
        failed(program, "standard input and output must be a terminal (or use --headless)"),
        std::cerr);
  }
  if (const std::optional<std::string> why = unusable_terminal(std::getenv("TERM"))) {
    return finish(failed(program, *why), std::cerr);
  }
  Ending ending;
  try {
    ending = run_session(config, program);
  } catch (const RunStopped& stop) {
    ending = {stop.exit_code, stop.message};  // a signal while the session started
  } catch (const std::exception& e) {
    ending = failed(program, e.what());
  }
  // The terminal is ours again only now: messages go after it is restored.
  return finish(ending, std::cerr);
}
