#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <functional>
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
#include "platform/terminal/terminal_profile.h"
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
  const TerminfoColours entry = terminfo_colours(std::getenv("TERM"));
  return {environment("TERM"),
          environment("COLORTERM"),
          std::getenv("TMUX") != nullptr,
          std::getenv("STY") != nullptr,
          entry.colours,
          entry.direct};
}

// The terminal while it is ours: every change pushes its undo onto `exits`, all run before
// the session ends or unwinds.
struct Session {
  // `out_fd`: the terminal's output, with standard input its input.
  explicit Session(int out_fd);

  ExitStack exits;
  Tty tty;
  std::shared_ptr<AttributesLedger> ledger = std::make_shared<AttributesLedger>();
  Charset charset = Charset::from_environment();
  TtyInput input;
};

Session::Session(int out_fd) : tty(STDIN_FILENO, out_fd, exits), input(tty, *ledger) {
  input.use_charset(charset);
  // Runs after every other undo but the tty's own: the replies to all that was asked, the
  // exit's colour-table and register resets too, are read while the terminal is ours.
  exits.push([ledger = ledger, fd = tty.output_fd()] { drain_replies(STDIN_FILENO, fd, *ledger); });
}

// Sends the queries of `request`; what they change, and the colour table `palette` will
// change, are set back at the exit.
ProbeReplies probe(Session& session, ProbeRequest request, PaletteOutput& palette) {
  ExitStack& exits = session.exits;
  const int fd = session.tty.output_fd();
  // Asking for 256 colour registers sticks: the default back at exit. XTSMGRAPHICS answers
  // the reset too (mlterm: CSI ? 1 ; 0 ; 1024 S); the exit's drain reads it.
  request.on_register_request = [&exits, fd] {
    exits.push([fd] { write_all(fd, kResetColourRegisters, kRestoreLimit); });
  };
  ProbeReplies replies;
  if (request.palette || request.pixels) {
    // Pushed first, so a signal during the probe still resets the table.
    const auto restore = std::make_shared<std::string>(palette.restore);
    if (request.palette) {
      *palette.changed = true;  // the probe sets an entry
      exits.push([fd, restore, changed = palette.changed] {
        if (*changed) write_all(fd, *restore, kRestoreLimit);
      });
    }
    replies = session.input.probe(request);
    *palette.changed = false;  // and sets it back
    palette.restore = *restore = colour_table_restore(replies.saved);
  }
  replies.window = session.tty.window();
  return replies;
}

// Whatever the run changes, it follows the terminal's size, and job control gives the
// terminal back for a while (Ctrl-Z too where `ctrl_z_suspends`).
void follow_terminal(Session& session, Writer& writer, bool ctrl_z_suspends,
                     const std::function<TermSize()>& size_now) {
  session.input.on_resize([&writer, size_now] { writer.resize(size_now()); });
  session.input.on_device_attributes([&writer] { writer.answered(); });
  session.input.on_job_control(
      ctrl_z_suspends,
      [&session, &writer](bool ours) {
        writer.suspend(ours);
        if (ours) {
          session.tty.leave_screen();
          drain_replies(STDIN_FILENO, session.tty.output_fd(), *session.ledger);
          session.tty.restore_settings();
        }
        session.exits.hold_terminal(false);
      },
      [&session, &writer, size_now] {
        session.exits.hold_terminal(true);
        session.tty.take_back();
        writer.resize(size_now());
        writer.resume();
      });
}

// Runs `program` on the terminal as `profile` found it.
Ending run(Session& session, const TerminalProfile& profile, PaletteOutput palette,
           const TerminalConfig& config, const Program& program) {
  Tty& tty = session.tty;
  palette.syntax = profile.replies.proven.value_or(ColourSyntax::Rgb);
  palette.proven = profile.replies.proven.has_value();
  const std::function<TermSize()> size_now = [&tty, &profile] {
    TermSize size = tty.size();
    size.cell = cell_after_resize(profile.cell, profile.replies.window, tty.window());
    return size;
  };
  const GraphicsMode graphics = profile.graphics.graphics;
  if (const std::string_view undo = pixel_exit_undo(graphics); !undo.empty()) {
    session.exits.push([fd = tty.output_fd(), undo] { write_all(fd, undo, kRestoreLimit); });
  }
  const TermSize size = size_now();
  if (!config.ask_nothing && !text_fits(size)) tty.write_all(kAskFor80x25, kRequestLimit);
  // A terminal that answered nothing at the start is paced by the clock until it does.
  Writer writer(tty.output_fd(),
                Presenter(profile.colours.depth, graphics, palette, !config.ask_nothing,
                          session.ledger->ever_answered(), session.charset),
                size, session.exits, *session.ledger);
  follow_terminal(session, writer, config.ctrl_z_suspends, size_now);
  TerminalFrontend frontend(session.input, writer);
  Ending ending = run_on(frontend, program);
  writer.stop();
  return ending;
}

// Takes the terminal on `out_fd`, probes it and hands `then` the session, what was found
// and the colour table's output; everything that changed the terminal is undone before it
// returns or unwinds.
template <typename Then>
auto probed_session(const TerminalConfig& config, int out_fd, Then&& then) {
  const HostFacts host = host_facts();
  Session session(out_fd);
  PaletteOutput palette;
  const ProbeReplies replies =
      probe(session, probe_request(host, config, session.tty.window()), palette);
  auto result = then(session, detect_terminal(replies, host, config), palette);
  session.exits.run();
  return result;
}

// Probe, choose and run.
Ending run_session(const TerminalConfig& config, const Program& program) {
  return probed_session(
      config, STDOUT_FILENO,
      [&](Session& session, const TerminalProfile& profile, const PaletteOutput& palette) {
        return run(session, profile, palette, config, program);
      });
}

// The probe alone; the report is printed once the terminal is given back.
std::string probe_report(const TerminalConfig& config, int out_fd) {
  return probed_session(config, out_fd,
                        [](Session&, const TerminalProfile& profile, const PaletteOutput&) {
                          return format_profile(profile);
                        });
}

struct OwnedFd {
  OwnedFd() = default;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
};

// Why the terminal frontend cannot start on `out_fd`, if it cannot.
std::optional<std::string> unusable_here(int out_fd) {
  if (!Tty::is_terminal(STDIN_FILENO, out_fd)) {
    return "standard input and output must be a terminal (or use --headless)";
  }
  return unusable_terminal(std::getenv("TERM"));
}

}  // namespace

int run_terminal(const TerminalConfig& config, const Program& program) {
  if (const std::optional<std::string> why = unusable_here(STDOUT_FILENO)) {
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

int print_terminal(const TerminalConfig& config, const Program& program) {
  // The report may go to a pipe or a file: the terminal is then the process's own.
  OwnedFd own;
  int out_fd = STDOUT_FILENO;
  if (!isatty(STDOUT_FILENO)) out_fd = own.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (const std::optional<std::string> why = unusable_here(out_fd)) {
    return finish(failed(program, *why), std::cerr);
  }
  std::string report;
  try {
    report = probe_report(config, out_fd);
  } catch (const RunStopped& stop) {
    return finish({stop.exit_code, stop.message}, std::cerr);
  } catch (const std::exception& e) {
    return finish(failed(program, e.what()), std::cerr);
  }
  std::cout << report << std::flush;
  return 0;
}
