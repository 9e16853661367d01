#include "tests/support/process_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>

namespace {

// What could be read: a process that ends meanwhile fails the read (ESRCH), which
// std::filebuf would throw, so the file is read with read(2).
std::string read_proc(pid_t pid, const char* what) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + what;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  std::array<char, 4096> buf{};
  for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) > 0;) {
    text.append(buf.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace

std::string maps_of(pid_t pid) {
  return read_proc(pid, "maps");
}

std::vector<std::string> environment_of(pid_t pid) {
  const std::string text = read_proc(pid, "environ");
  std::vector<std::string> variables;
  std::size_t start = 0;
  for (std::size_t end = text.find('\0'); end != std::string::npos;
       start = end + 1, end = text.find('\0', start)) {
    variables.push_back(text.substr(start, end - start));
  }
  return variables;
}

std::vector<pid_t> processes_named(const std::string& name) {
  std::vector<pid_t> found;
  // Processes come and go while /proc is read: an error ends the walk, never the test.
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string number = it->path().filename().string();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pid);
    if (error != std::errc{} || end != number.data() + number.size()) continue;
    if (read_proc(pid, "comm") == name + "\n") found.push_back(pid);
  }
  return found;
}

std::vector<pid_t> processes_on_display(const std::string& name, const std::string& display) {
  std::vector<pid_t> found;
  for (const pid_t pid : processes_named(name)) {
    const std::vector<std::string> env = environment_of(pid);
    if (std::find(env.begin(), env.end(), "DISPLAY=" + display) != env.end()) {
      found.push_back(pid);
    }
  }
  return found;
}
