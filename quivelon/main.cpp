// The process entry: the command line picks where the saver runs.

#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

#include "common/command_line_parts.h"
#include "common/data_files.h"
#include "platform/exit_status.h"
#include "platform/headless/headless_run.h"
#include "platform/pc.h"
#include "platform/safe_text.h"
#include "platform/terminal/terminal.h"
#include "platform/window_module.h"
#include "quivelon/command_line.h"
#include "quivelon/plug_in.h"
#include "quivelon/saver.h"

namespace {

void print_notes(const SaverNotes& notes) {
  for (const std::string& line : notes) std::cerr << line << '\n';
}

// Screen ends its blanker with SIGHUP on the first key: for the blanker that is the
// normal end.
int run_blanker(const SaverConfig& c, const Program& program) {
  const int status = run_terminal(c.terminal, program);
  return status == signal_status(SIGHUP) ? 0 : status;
}

int run_saver(const SaverConfig& c) {
  SaverNotes notes;
  const Program program{std::string(kSaverDosName), std::string(kSaverPrefix),
                        [&notes](Pc& pc) { return quivelon(pc, notes); }};
  int status = kFailureStatus;
  switch (c.mode) {
    case SaverMode::Headless:
      status = run_headless(c.headless_options, program, std::cerr);
      break;
    case SaverMode::ScreenBlanker:
      status = run_blanker(c, program);
      break;
    case SaverMode::Window:
    case SaverMode::XWindow:
      status = run_in_window(program, c.window);
      break;
    default:
      status = run_terminal(c.terminal, program);
      break;
  }
  print_notes(notes);
  return status;
}

std::string own_path() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot tell the program's own path: " + ec.message());
  return self.string();
}

int print_settings(const SaverConfig& c) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) throw std::runtime_error("cannot tell the current directory: " + ec.message());
  auto pc = std::make_unique<Pc>();
  pc->dos.set_current_directory(cwd.string(), kSaverDosName);
  SaverNotes notes;
  const PlugInPlace place{own_path(), pc->dos.current_directory(),
                          saver_options(*pc, notes).OPT_ACTIVATE};
  print_notes(notes);
  if (const std::string why = unprintable_reason(place); !why.empty()) {
    std::cerr << kSaverPrefix << why << '\n';
    return kFailureStatus;
  }
  std::cout << (c.mode == SaverMode::PrintTmux ? tmux_settings(place) : screen_settings(place));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SaverConfig config;
  if (const std::optional<int> status = parse_command_line(argc, argv, config)) return *status;
  if (config.print_data_dir) return print_data_folder(config.directory, std::string(kSaverName));
  std::string note;
  if (const std::optional<int> failed =
          enter_data_folder(config.directory, std::string(kSaverName), saver_file_names(), note)) {
    return *failed;
  }
  int status = kFailureStatus;
  try {
    const bool prints =
        config.mode == SaverMode::PrintTmux || config.mode == SaverMode::PrintScreen;
    status = prints ? print_settings(config) : run_saver(config);
  } catch (const std::exception& e) {
    std::cerr << kSaverPrefix << safe_text(e.what()) << '\n';
  }
  std::cerr << note;
  return status;
}
