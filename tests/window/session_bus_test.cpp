// Neither program leaves a session bus behind. Asked for the session bus where none is
// named, libdbus has dbus-launch start one on the X display, and that bus outlives the
// program; a bus that is there is the one used.

#include "platform/window/session_bus.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/process_info.h"
#include "tests/support/sway_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const fs::path kOptionsProgram = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";
const fs::path kSaver = QUIVEOPT_BINARY_DIR "/quivelon/quivelon";
const fs::path kDataFolder = QUIVEOPT_BINARY_DIR "/quiveopt-data";
constexpr char kAddress[] = "DBUS_SESSION_BUS_ADDRESS";
constexpr auto kLimit = milliseconds(10000);

class SessionBus : public testing::Test {
 protected:
  void SetUp() override {
    // Without dbus-launch libdbus starts no bus, and the runs below could not show one.
    if (!find_in_path("dbus-launch")) GTEST_SKIP() << "dbus-launch is missing (Debian dbus-x11)";
    const std::optional<std::string> xvfb = find_in_path("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    server_.emplace(*xvfb);
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    fs::copy(kDataFolder, data_.path());
    // The display's number may have been another server's a moment ago, with its bus
    // still ending: only a bus that was not there before counts.
    before_ = processes_on_display("dbus-daemon", server_->display());
  }
  // A bus a run left is the test's to end: it was started for this test's display, and
  // dbus-launch passes the client's environment on to it.
  void TearDown() override {
    if (!server_) return;
    for (const pid_t pid : new_buses()) kill(pid, SIGTERM);
  }

  // The buses started for the display since the test began.
  std::vector<pid_t> new_buses() const {
    std::vector<pid_t> started;
    for (const pid_t pid : processes_on_display("dbus-daemon", server_->display())) {
      if (std::find(before_.begin(), before_.end(), pid) == before_.end()) started.push_back(pid);
    }
    return started;
  }

  // Runs `program` with `args` on the display, no bus named and none in a runtime
  // directory (`env` may name one), until its window module is mapped; then SIGTERM.
  void run_until_mapped(const fs::path& program, const std::vector<std::string>& args,
                        const std::string& module, const std::vector<std::string>& env) {
    std::vector<std::string> all{"DISPLAY=" + server_->display(), kAddress, "XDG_RUNTIME_DIR",
                                 "HOME=" + home_.str(), "ASAN_OPTIONS=detect_leaks=0"};
    all.insert(all.end(), env.begin(), env.end());
    ChildProcess child(program, args, data_.path(), all);
    const auto until = std::chrono::steady_clock::now() + kLimit;
    while (maps_of(child.pid()).find(module) == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_NE(maps_of(child.pid()).find(module), std::string::npos) << "never mapped " << module;
    // The window opens in full before the run sees the signal.
    child.signal(SIGTERM);
    const std::optional<ChildExit> e = child.wait(kLimit);
    ASSERT_TRUE(e) << "still running";
    EXPECT_EQ(e->status, 128 + SIGTERM) << e->err;
  }

  std::optional<XvfbServer> server_;
  std::vector<pid_t> before_;
  TempDir data_;
  TempDir home_;  // where dbus-launch notes the bus it starts
};

TEST_F(SessionBus, TheOptionsWindowStartsNone) {
  run_until_mapped(kOptionsProgram, {"--window", "-C", "."}, "quiveopt-window.so",
                   {"SDL_VIDEODRIVER=x11"});
  EXPECT_EQ(new_buses().size(), 0u);
}

// The saver full screen on X draws through Xlib; on Wayland through SDL, with Xwayland's
// DISPLAY beside it.
TEST_F(SessionBus, TheSaversWindowStartsNone) {
  run_until_mapped(kSaver, {"--window", "-C", "."}, "quiveopt-x11.so", {});
  EXPECT_EQ(new_buses().size(), 0u);
  const SwaySession sway("800x600");
  if (!sway.running()) GTEST_SKIP() << sway.failure();
  std::vector<std::string> env = sway.client_environment();
  env.emplace_back("SDL_VIDEODRIVER=wayland");
  run_until_mapped(kSaver, {"--window", "-C", "."}, "quiveopt-window.so", env);
  EXPECT_EQ(new_buses().size(), 0u);
}

void set_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The address as the window leaves it, from the address and the runtime directory's bus.
class AddressLeft : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {kAddress, "XDG_RUNTIME_DIR"})
      saved_.emplace_back(name, variable(name));
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) set_variable(name, value);
  }

  // XDG_RUNTIME_DIR/bus as a listening socket.
  void listen_on_bus() {
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = runtime_.file("bus").string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(socket_, 1), 0);
  }
  ~AddressLeft() override {
    if (socket_ >= 0) close(socket_);
  }

  TempDir runtime_;
  int socket_ = -1;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(AddressLeft, NoBusThereIsNoneToStart) {
  enum class Bus { NoRuntimeDir, NoSocket, AFile, ASocket };
  struct Case {
    const char* name;
    std::optional<std::string> address;
    Bus bus;
    std::optional<std::string> left;
  };
  const std::string given = "unix:path=/run/user/1000/bus";
  const Case cases[] = {
      {"nothing named", std::nullopt, Bus::NoRuntimeDir, "disabled:"},
      {"an empty address", "", Bus::NoRuntimeDir, "disabled:"},
      {"no bus in the runtime directory", std::nullopt, Bus::NoSocket, "disabled:"},
      {"a file for a bus", std::nullopt, Bus::AFile, "disabled:"},
      {"the user bus", std::nullopt, Bus::ASocket, std::nullopt},
      {"an address", given, Bus::NoRuntimeDir, given},
      {"an address and the user bus", given, Bus::ASocket, given},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(runtime_.file("bus"));
    set_variable(kAddress, c.address);
    set_variable("XDG_RUNTIME_DIR", c.bus == Bus::NoRuntimeDir
                                        ? std::nullopt
                                        : std::optional<std::string>(runtime_.str()));
    if (c.bus == Bus::AFile) runtime_.write("bus", "");
    if (c.bus == Bus::ASocket) listen_on_bus();
    keep_to_the_users_session_bus();
    EXPECT_EQ(variable(kAddress), c.left);
    if (socket_ >= 0) {
      close(socket_);
      socket_ = -1;
    }
  }
}

}  // namespace
