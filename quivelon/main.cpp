// The process entry: the command line picks where the saver runs.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>

#include "platform/headless/headless_run.h"
#include "platform/terminal/terminal.h"
#include "quivelon/command_line.h"
#include "quivelon/printable.h"
#include "quivelon/saver.h"

namespace {

constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;

int run_headless_command(const SaverConfig& c, const ProgramFn& program) {
  HeadlessOptions options;
  try {
    options.keys = parse_key_script(c.keys);
  } catch (const ScriptError& e) {
    std::cerr << "quivelon: --keys: " << e.message << " at position " << e.position << '\n';
    return kStatusUsage;
  }
  options.settle_ms = c.settle_ms;
  options.seed = c.seed;
  options.dump_path = c.dump_path;
  options.screenshot_path = c.screenshot_path;
  return run_headless(options, program, std::cerr);
}

int run_saver(const SaverConfig& c) {
  SaverNotes notes;
  const ProgramFn program = [&notes](Pc& pc) { return quivelon(pc, notes); };
  const int status = c.mode == SaverMode::Headless ? run_headless_command(c, program)
                                                   : run_terminal(c.terminal, program);
  for (const std::string& line : notes) std::cerr << line << '\n';
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SaverConfig config;
  if (const std::optional<int> status = parse_command_line(argc, argv, config)) return *status;
  if (!config.directory.empty() && chdir(config.directory.c_str()) != 0) {
    std::cerr << "quivelon: -C " << printable(config.directory) << ": " << std::strerror(errno)
              << '\n';
    return kStatusFailure;
  }
  try {
    return run_saver(config);
  } catch (const std::exception& e) {
    std::cerr << "quivelon: " << e.what() << '\n';
    return kStatusFailure;
  }
}
