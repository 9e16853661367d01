#pragma once
// An Xvfb server of the test's own, stopped with it, and finding programs on PATH.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

std::optional<std::string> find_in_path(const std::string& name);

struct XvfbOptions {
  std::string screen = "1024x768x24";
  // Display numbers to try in turn: the tests' own range, kept clear of other servers. A
  // number another test holds is skipped (the server's own lock does not keep two servers
  // started with -displayfd apart), and so is one a server outside the tests holds.
  int first_display = 50;
  int last_display = 79;
  // Extensions the server goes without (RENDER, MIT-SHM), as an older or a remote one would.
  std::vector<std::string> disabled_extensions{};
};

class XvfbServer {
 public:
  XvfbServer(const std::string& binary, const XvfbOptions& options = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when no server started.
  const std::string& display() const { return display_; }
  pid_t pid() const { return server_->pid(); }
  // SIGSTOP holds the server as a hung one would be; SIGCONT lets it go on.
  void signal(int signo) const { server_->signal(signo); }

 private:
  // Starts one server; true once it accepts clients.
  bool start(const std::string& binary, const XvfbOptions& options, int number);

  int reservation_ = -1;  // a lock on the display number among the tests
  std::unique_ptr<ChildProcess> server_;
  std::string display_;
};
