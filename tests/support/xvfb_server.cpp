#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

constexpr int kStartTimeoutMs = 10000;

}  // namespace

std::optional<std::string> find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

XvfbServer::XvfbServer(const std::string& binary, const std::string& geometry) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const int child_fd = fcntl(fds[1], F_DUPFD, 3);  // the copy the server inherits
  const std::string fd_arg = std::to_string(child_fd);
  std::vector<std::string> args{binary, "-displayfd", fd_arg,      "-screen",
                                "0",    geometry,     "-nolisten", "tcp"};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
  }
  close(child_fd);
  close(fds[1]);
  if (pid_ > 0) display_ = read_display(fds[0]);
  close(fds[0]);
}

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::string XvfbServer::read_display(int fd) {
  std::string number;
  pollfd p{fd, POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, kStartTimeoutMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') number += c;
  return c == '\n' && !number.empty() ? ":" + number : "";
}
