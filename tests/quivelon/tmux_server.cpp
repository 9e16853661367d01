#include "tests/quivelon/tmux_server.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

bool have_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

TmuxServer::TmuxServer(int cols, int rows) {
  command({"-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", std::to_string(cols), "-y",
           std::to_string(rows)});
}

TmuxServer::~TmuxServer() {
  command({"kill-server"});
}

ProcessResult TmuxServer::command(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"/usr/bin/tmux", "-S", socket()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, dir_.str());
}
