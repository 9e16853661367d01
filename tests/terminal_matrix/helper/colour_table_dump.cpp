// Run inside a terminal: asks for all 256 colour-table entries (OSC 4 queries), then for
// the device attributes, which every terminal answers after the colours it does answer,
// and writes the terminal's raw reply bytes to the named file.

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/terminal_matrix/screen_analysis.h"

namespace {

// Generous: a terminal under load can be slow, and one without a device attributes reply
// would otherwise never let the run go on.
constexpr auto kReplyTimeout = std::chrono::seconds(5);

std::string queries() {
  std::string out;
  for (int i = 0; i < 256; ++i) out += "\x1b]4;" + std::to_string(i) + ";?\a";
  return out + "\x1b[c";
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string read_replies(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
  std::string replies;
  while (!matrix::has_device_attributes_reply(replies)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    replies.append(buffer, static_cast<std::size_t>(n));
  }
  return replies;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: colour_table_dump OUT\n";
    return 2;
  }
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    std::cerr << "colour_table_dump: standard input is not a terminal\n";
    return 1;
  }
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  const bool sent = write_all(STDOUT_FILENO, queries());
  const std::string replies = sent ? read_replies(STDIN_FILENO) : "";
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::ofstream(argv[1], std::ios::binary) << replies;
  return sent ? 0 : 1;
}
