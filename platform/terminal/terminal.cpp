#include "platform/terminal/terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "platform/terminal/attributes_ledger.h"
#include "platform/terminal/capabilities.h"
#include "platform/terminal/escape_codes.h"
#include "platform/terminal/exit_stack.h"
#include "platform/terminal/pixel_layout.h"
#include "platform/terminal/pixel_probe.h"
#include "platform/terminal/pixel_renderer.h"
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

PixelAsking pixel_asking(const HostFacts& host, const TerminalConfig& config,
                         const WindowSize& window) {
  const std::optional<GraphicsMode> setting = config.graphics;
  PixelAsking asking;
  asking.strings = !host.in_tmux && !host.in_screen;
  asking.strings_need_sixel = names_multiplexer(host.term);
  asking.sixel_forced = setting == GraphicsMode::Sixel;
  asking.window = window;
  // Only where nothing already says true colour, and the depth is left to detection.
  asking.true_colour =
      !config.colours && choose_colour_depth(std::nullopt, host) != ColourDepth::TrueColour;
  return asking;
}

HostFacts host_facts() {
  const TerminfoColours entry = terminfo_colours(std::getenv("TERM"));
  return {environment("TERM"),
          environment("COLORTERM"),
          std::getenv("TMUX") != nullptr,
          std::getenv("STY") != nullptr,
          entry.colours,
          entry.direct};
}

// Everything that changes the terminal lives in here; it is all undone before it returns
// or unwinds.
Ending run_session(const TerminalConfig& config, const Program& program) {
  const HostFacts host = host_facts();
  ExitStack exits;
  Tty tty(STDIN_FILENO, STDOUT_FILENO, exits);
  const auto ledger = std::make_shared<AttributesLedger>();
  TtyInput input(tty, *ledger);
  const Charset charset = Charset::from_environment();
  input.use_charset(charset);
  // Runs after every other undo but the tty's own: the replies to all that was asked, the
  // exit's colour-table and register resets too, are read while the terminal is ours.
  exits.push([ledger, fd = tty.output_fd()] { drain_replies(STDIN_FILENO, fd, *ledger); });
  PaletteOutput palette;
  ProbeRequest request;
  request.palette = !config.ask_nothing && palette_probe_needed(config.graphics);
  request.save_table = !host.in_tmux;
  request.save_defaults = !host.in_tmux && !host.in_screen;
  if (!config.ask_nothing && pixel_probe_needed(config.graphics)) {
    request.pixels = pixel_asking(host, config, tty.window());
  }
  // Asking for 256 colour registers sticks: the default back at exit. XTSMGRAPHICS answers
  // the reset too (mlterm: CSI ? 1 ; 0 ; 1024 S); the exit's drain reads it.
  request.on_register_request = [&exits, fd = tty.output_fd()] {
    exits.push([fd] { write_all(fd, kResetColourRegisters, kRestoreLimit); });
  };
  PixelReplies pixel_replies;
  bool table_answered = true;  // where nothing was asked, nothing says otherwise
  if (request.palette || request.pixels) {
    // Pushed first, so a signal during the probe still resets the table.
    const auto restore = std::make_shared<std::string>(palette.restore);
    if (request.palette) {
      *palette.changed = true;  // the probe sets an entry
      exits.push([fd = tty.output_fd(), restore, changed = palette.changed] {
        if (*changed) write_all(fd, *restore, kRestoreLimit);
      });
    }
    const ProbeOutcome probe = input.probe(request);
    *palette.changed = false;  // and sets it back
    palette.syntax = probe.proven.value_or(ColourSyntax::Rgb);
    palette.restore = *restore = colour_table_restore(probe.saved);
    palette.proven = probe.proven.has_value();
    pixel_replies = probe.pixels;
    table_answered = !request.palette || palette.proven || !probe.saved.empty();
  }
  const ColourDepth depth = pixel_replies.true_colour && !config.colours
                                ? ColourDepth::TrueColour
                                : choose_colour_depth(config.colours, host, table_answered);
  const WindowSize window = tty.window();
  const std::optional<CellSize> cell = cell_size(pixel_replies, window);
  const auto size_now = [&] {
    TermSize size = tty.size();
    size.cell = cell_after_resize(cell, window, tty.window());
    return size;
  };
  const TermSize size = size_now();
  // Pixels even where the picture does not fit yet: cells show it until the window grows.
  const PixelProtocol pixels =
      cell ? choose_pixel_protocol("auto", pixel_replies) : PixelProtocol::None;
  const GraphicsMode graphics =
      choose_graphics(config.graphics, host, palette.proven, depth, pixels);
  if (const std::string_view undo = pixel_exit_undo(graphics); !undo.empty()) {
    exits.push([fd = tty.output_fd(), undo] { write_all(fd, undo, kRestoreLimit); });
  }
  if (!config.ask_nothing && !text_fits(size)) tty.write_all(kAskFor80x25, kRequestLimit);

  // A terminal that answered nothing at the start is paced by the clock until it does.
  Writer writer(
      tty.output_fd(),
      Presenter(depth, graphics, palette, !config.ask_nothing, ledger->ever_answered(), charset),
      size, exits, *ledger);
  input.on_resize([&] { writer.resize(size_now()); });
  input.on_device_attributes([&writer] { writer.answered(); });
  input.on_job_control(
      config.ctrl_z_suspends,
      [&](bool ours) {
        writer.suspend(ours);
        if (ours) {
          tty.leave_screen();
          drain_replies(STDIN_FILENO, tty.output_fd(), *ledger);
          tty.restore_settings();
        }
        exits.hold_terminal(false);
      },
      [&] {
        exits.hold_terminal(true);
        tty.take_back();
        writer.resize(size_now());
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
