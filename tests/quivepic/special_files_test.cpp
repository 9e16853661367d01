// quivepic on what is not a regular file: the real tool, in a child process with a
// deadline, so a tool that blocks fails the test instead of hanging it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

constexpr char kTool[] = QUIVEOPT_BINARY_DIR "/tools/quivepic";
constexpr auto kDeadline = std::chrono::seconds(1);

struct Ended {
  bool in_time = false;
  int status = -1;
  std::string err;
};

// Runs the tool; kills it if it has not ended by the deadline.
Ended run_tool(const std::vector<std::string>& args) {
  std::array<int, 2> pipe_fds{};
  EXPECT_EQ(::pipe2(pipe_fds.data(), O_CLOEXEC), 0);
  std::vector<const char*> argv = {kTool};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::execv(kTool, const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  Ended ended;
  const auto give_up_at = std::chrono::steady_clock::now() + kDeadline;
  int raw = 0;
  while (::waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= give_up_at) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      ::close(pipe_fds[0]);
      return ended;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ended.in_time = true;
  ended.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer.data(), buffer.size())) > 0;) {
    ended.err.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  return ended;
}

// A listening Unix socket at `path`, closed again with the test.
class Socket {
 public:
  explicit Socket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

 private:
  int fd_;
};

TEST(QuivepicSpecialFiles, AreRefusedInOneLineWithoutBlocking) {
  ASSERT_EQ(::access(kTool, X_OK), 0) << kTool;
  TempDir dir;
  const std::string fifo = dir.file("fifo.pic").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string folder = dir.file("folder.pic").string();
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string socket_path = dir.file("socket.pic").string();
  const Socket socket(socket_path);
  const std::string out = dir.file("out").string();
  struct Case {
    std::string file;
    std::string reason;
  };
  const Case cases[] = {
      {fifo, "not a regular file"},
      {socket_path, "not a regular file"},
      {"/dev/null", "not a regular file"},
      {folder, "Is a directory"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"info", c.file},
                                               {"decode", c.file, out + ".png"},
                                               {"encode", c.file, out + ".pic"}}) {
      SCOPED_TRACE(args[0] + " " + c.file);
      const Ended ended = run_tool(args);
      ASSERT_TRUE(ended.in_time) << "still running after the deadline: killed";
      EXPECT_EQ(ended.status, 1);
      EXPECT_EQ(ended.err, "quivepic: " + c.file + ": " + c.reason + "\n");
    }
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"fifo.pic", "folder.pic", "socket.pic"}));
}

}  // namespace
