#pragma once
// An Xvfb server of the test's own, stopped with it, and finding programs on PATH.

#include <sys/types.h>

#include <optional>
#include <string>

std::optional<std::string> find_in_path(const std::string& name);

struct XvfbOptions {
  std::string screen = "1024x768x24";
  // Display numbers to try in turn; with none, the server picks a free one itself.
  int first_display = -1;
  int last_display = -1;
};

class XvfbServer {
 public:
  XvfbServer(const std::string& binary, const XvfbOptions& options = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when no server started.
  const std::string& display() const { return display_; }

 private:
  // Starts one server; true once it accepts clients.
  bool start(const std::string& binary, const XvfbOptions& options, int number);

  pid_t pid_ = -1;
  std::string display_;
};
