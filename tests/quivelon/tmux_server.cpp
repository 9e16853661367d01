/*
 * Runs a private tmux server through child processes, every call going through command, which
 * names the test's own socket first.
 */
#include "tests/quivelon/tmux_server.h"

TmuxServer::TmuxServer(int cols, int rows) {
  // The empty configuration keeps the user's own settings out of the test.
  command({"-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", std::to_string(cols), "-y",
           std::to_string(rows)});
}

TmuxServer::~TmuxServer() {
  // Runs before dir_ is destroyed, while the socket still exists.
  command({"kill-server"});
}

ChildExit TmuxServer::command(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"-S", socket()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_child("/usr/bin/tmux", argv, dir_.str());
}
