// The process entry: the command line picks where the saver runs and runs it there.

#include <exception>
#include <iostream>

#include "platform/exit_status.h"
#include "platform/safe_text.h"
#include "quivelon/command_line.h"
#include "quivelon/saver.h"

int main(int argc, char** argv) {
  SaverConfig config;
  if (const std::optional<int> status = parse_command_line(argc, argv, config)) return *status;
  try {
    return run_command_line(config);
  } catch (const std::exception& e) {
    std::cerr << kSaverPrefix << safe_text(e.what()) << '\n';
    return kFailureStatus;
  }
}
