// quivepic on what is not a regular file: the real tool, in a child process with a
// deadline, so a tool that blocks fails the test instead of hanging it.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kTool[] = QUIVEOPT_BINARY_DIR "/tools/quivepic";
// A tool that blocks waits forever; the deadline only has to outlast a slow start.
constexpr auto kDeadline = std::chrono::seconds(10);

// The tool's end, or nothing when it was still running at the deadline (it is killed then).
std::optional<ChildExit> run_tool(const std::vector<std::string>& args, const TempDir& dir) {
  ChildProcess tool(kTool, args, dir.path());
  return tool.wait(kDeadline);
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
      const std::optional<ChildExit> ended = run_tool(args, dir);
      ASSERT_TRUE(ended) << "still running after the deadline: killed";
      EXPECT_EQ(ended->status, 1);
      EXPECT_EQ(ended->err, "quivepic: " + c.file + ": " + c.reason + "\n");
    }
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"fifo.pic", "folder.pic", "socket.pic"}));
}

}  // namespace
