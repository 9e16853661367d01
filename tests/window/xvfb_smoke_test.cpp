// One run on a real X server, Xvfb, where it is installed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/vga_text_pixels.h"
#include "platform/window/window.h"
#include "platform/window/window_frontend.h"
#include "tests/support/test_program.h"
#include "tests/window/window_events.h"

namespace {

constexpr int kStartTimeoutMs = 10000;

std::optional<std::string> find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// An Xvfb server on a display it picks itself, stopped with the test.
class XvfbServer {
 public:
  explicit XvfbServer(const std::string& binary) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const int child_fd = fcntl(fds[1], F_DUPFD, 3);  // the copy the server inherits
    const std::string fd_arg = std::to_string(child_fd);
    std::vector<std::string> args{binary, "-displayfd",  fd_arg,      "-screen",
                                  "0",    "1024x768x24", "-nolisten", "tcp"};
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
  ~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  // The server writes its display number and a newline once it accepts clients.
  static std::string read_display(int fd) {
    std::string number;
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, kStartTimeoutMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') number += c;
    return c == '\n' && !number.empty() ? ":" + number : "";
  }

  pid_t pid_ = -1;
  std::string display_;
};

TEST(XvfbSmoke, WindowOpensShowsTheScreenAndClosesWith255) {
  const std::optional<std::string> xvfb = find_in_path("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  XvfbServer server(*xvfb);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  use_leak_free_renderer();
  EXPECT_TRUE(window_display_available());

  std::optional<Picture> picture;
  std::vector<std::uint8_t> want(static_cast<std::size_t>(kTextPixelWidth * kTextPixelHeight * 3));
  const int status = run_window(test_program([&](Pc& pc) {
    static constexpr std::uint8_t kText[] = {'Q', 'U', 'I', 'V', 0xC9, 0xCD, 0xBB};
    bios_write_string(pc, 0, 0, 0x1E, kText, sizeof kText);
    bios_set_cursor(pc, 24, 0);
    DELAY(pc, 20);
    auto& window = static_cast<WindowFrontend&>(*pc.frontend);
    window.present(pc);
    picture = window.screen().read_back();
    render_text_screen(pc.text, want.data(), kTextPixelWidth * 3);
    push_quit();
    READKEY(pc);
    return 0;
  }));
  EXPECT_EQ(status, 255);
  ASSERT_TRUE(picture);
  // Everything above the cursor's row 24, which blinks.
  const auto above = static_cast<std::size_t>(24 * kGlyphHeight * kTextPixelWidth * 3);
  ASSERT_EQ(picture->rgb.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + above, picture->rgb.begin()));
}

}  // namespace
