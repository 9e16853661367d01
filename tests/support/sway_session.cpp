#include "tests/support/sway_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/xvfb_server.h"

namespace {

using namespace std::chrono_literals;

// Generous for a loaded machine: sway is up in about 30 ms when idle.
constexpr auto kStartLimit = 20s;
constexpr auto kExitLimit = 5s;
constexpr auto kPollInterval = 20ms;

// No bar, no borders, no X server; windows float so that each keeps the size it asks for,
// as on an X server without a window manager.
std::string configuration(const std::string& output_mode) {
  return "output HEADLESS-1 resolution " + output_mode +
         "\n"
         "xwayland disable\n"
         "default_border none\n"
         "default_floating_border none\n"
         "for_window [app_id=\".*\"] floating enable\n";
}

// sway's IPC socket and its Wayland socket in `dir`: sway picks both names.
struct Sockets {
  std::filesystem::path ipc;
  std::string wayland;
};
Sockets sockets_in(const std::filesystem::path& dir) {
  Sockets found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_socket(ec)) continue;
    if (name.starts_with("sway-ipc.")) found.ipc = entry.path();
    if (name.starts_with("wayland-")) found.wayland = name;
  }
  return found;
}

}  // namespace

SwaySession::SwaySession(const std::string& output_mode) : runtime_dir_(dir_.path() / "runtime") {
  const std::optional<std::string> sway = find_in_path("sway");
  if (!sway) {
    failure_ = "sway is not installed";
    return;
  }
  const bool as_nobody = geteuid() == 0;
  if (as_nobody && !can_run_unprivileged()) {
    failure_ = "root without setpriv to run sway unprivileged";
    return;
  }
  // The user sway runs as reads the configuration and owns the runtime directory, which
  // Wayland wants private to its user.
  chmod(dir_.path().c_str(), 0711);
  dir_.write("sway.config", configuration(output_mode));
  chmod(dir_.file("sway.config").c_str(), 0644);
  std::filesystem::create_directory(runtime_dir_);
  chmod(runtime_dir_.c_str(), 0700);
  if (as_nobody && chown(runtime_dir_.c_str(), kNobody, kNobody) != 0) {
    failure_ = "cannot give the runtime directory to user " + std::to_string(kNobody);
    return;
  }
  ChildOptions options;
  options.empty_environment = true;
  options.unprivileged = true;
  options.env = {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
                 "HOME=" + runtime_dir_.string(),
                 "XDG_RUNTIME_DIR=" + runtime_dir_.string(),
                 "WLR_BACKENDS=headless",
                 "WLR_LIBINPUT_NO_DEVICES=1",
                 "WLR_RENDERER=pixman"};
  try {
    sway_ = std::make_unique<ChildProcess>(
        *sway, std::vector<std::string>{"-c", dir_.file("sway.config").string()}, runtime_dir_,
        options);
  } catch (const std::runtime_error& e) {
    failure_ = e.what();
    return;
  }
  failure_ = wait_until_answering();
}

SwaySession::~SwaySession() {
  if (!sway_ || !sway_->running()) return;
  message({"exit"});
  sway_->wait(std::chrono::duration_cast<std::chrono::milliseconds>(kExitLimit));
  // What is still running then is ended with its group as the child goes.
}

std::string SwaySession::wait_until_answering() {
  const auto end = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < end) {
    if (!sway_->running()) return "sway ended at start: " + sway_->wait().err;
    const Sockets found = sockets_in(runtime_dir_);
    if (!found.ipc.empty() && !found.wayland.empty()) {
      ipc_socket_ = found.ipc;
      wayland_display_ = found.wayland;
      const std::optional<std::string> outputs = message({"-t", "get_outputs"});
      if (outputs && outputs->find("\"active\": true") != std::string::npos) return "";
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return "sway did not answer on IPC within " + std::to_string(kStartLimit.count()) + " s";
}

std::vector<std::string> SwaySession::client_environment() const {
  return {"XDG_RUNTIME_DIR=" + runtime_dir_.string(), "WAYLAND_DISPLAY=" + wayland_display_,
          "SWAYSOCK=" + ipc_socket_.string()};
}

std::optional<std::string> SwaySession::message(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"-s", ipc_socket_.string()};
  all.insert(all.end(), args.begin(), args.end());
  try {
    const ChildExit done = run_child("swaymsg", all, "/", client_environment());
    if (done.status == 0) return done.out;
  } catch (const std::runtime_error&) {
  }
  return std::nullopt;
}
