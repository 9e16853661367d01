#pragma once
// A real X server, Xvfb, on a display it picks itself, stopped with the test; and a
// program looked up on PATH.

#include <sys/types.h>

#include <optional>
#include <string>

std::optional<std::string> find_in_path(const std::string& name);

class XvfbServer {
 public:
  explicit XvfbServer(const std::string& binary, const std::string& geometry = "1024x768x24");
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  // The server writes its display number and a newline once it accepts clients.
  static std::string read_display(int fd);

  pid_t pid_ = -1;
  std::string display_;
};
