#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kStartTimeoutMs = 10000;

// The server writes its display number and a newline once it accepts clients; it closes
// the pipe without a line when it cannot start (for example, the display is taken).
std::string read_display(int fd) {
  std::string number;
  pollfd p{fd, POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, kStartTimeoutMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') number += c;
  return c == '\n' && !number.empty() ? ":" + number : "";
}

// Holds the number for this process until the returned descriptor is closed; -1 when
// another holds it.
int reserve(int number) {
  const std::string path = "/tmp/quiveopt-test-display-" + std::to_string(number) + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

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

XvfbServer::XvfbServer(const std::string& binary, const XvfbOptions& options) {
  for (int n = options.first_display; n <= options.last_display; ++n) {
    if (start(binary, options, n)) return;
  }
}

XvfbServer::~XvfbServer() {
  server_.reset();  // stopped before another test may take its number
  if (reservation_ >= 0) close(reservation_);
}

bool XvfbServer::start(const std::string& binary, const XvfbOptions& options, int number) {
  const int reservation = reserve(number);
  if (reservation < 0) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    close(reservation);
    return false;
  }
  const int child_fd = fcntl(fds[1], F_DUPFD, 3);  // the copy the server inherits
  std::vector<std::string> args{":" + std::to_string(number),
                                "-displayfd",
                                std::to_string(child_fd),
                                "-screen",
                                "0",
                                options.screen,
                                "-nolisten",
                                "tcp",
                                "-noreset"};
  for (const std::string& extension : options.disabled_extensions) {
    args.insert(args.end(), {"-extension", extension});
  }
  std::unique_ptr<ChildProcess> server;
  try {
    server = std::make_unique<ChildProcess>(binary, args, "/");
  } catch (const std::runtime_error&) {
  }
  close(child_fd);
  close(fds[1]);
  std::string display = server ? read_display(fds[0]) : "";
  close(fds[0]);
  if (display.empty()) {
    server.reset();
    close(reservation);
    return false;
  }
  reservation_ = reservation;
  server_ = std::move(server);
  display_ = display;
  return true;
}
