#pragma once
// A headless sway of the test's own, for Wayland clients: no input devices, drawn by
// pixman, a runtime directory and a configuration of its own, every window floating at the
// size it asks for. As root it runs as user and group 65534: its sockets are then that
// user's, as on a desktop, and root's clients still reach them.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

class SwaySession {
 public:
  // Starts sway with one output of `output_mode` ("WIDTHxHEIGHT") and waits until it
  // answers on its IPC socket; running() says whether it did, failure() why not.
  explicit SwaySession(const std::string& output_mode = "1280x1024");
  // Asks sway to exit, and ends it where it does not.
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  // Whether it started and has not ended since.
  bool running() const { return failure_.empty() && sway_->running(); }
  const std::string& failure() const { return failure_; }

  // What a client needs to reach this sway: XDG_RUNTIME_DIR, WAYLAND_DISPLAY and SWAYSOCK,
  // as "NAME=value".
  std::vector<std::string> client_environment() const;
  // swaymsg's output for the message (its arguments after the socket); none when it failed.
  std::optional<std::string> message(const std::vector<std::string>& args) const;

 private:
  // Waits for both sockets and an answer on IPC; the failure, empty once it answers.
  std::string wait_until_answering();

  TempDir dir_;  // the configuration, and the runtime directory inside it
  std::filesystem::path runtime_dir_;
  std::unique_ptr<ChildProcess> sway_;
  std::string wayland_display_;  // the socket's name in the runtime directory
  std::filesystem::path ipc_socket_;
  std::string failure_;
};
