#include "tests/support/sway_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/terminal_matrix/required_programs.h"

namespace {

// The session's compositor: answering, its output as configured, and its runtime directory
// private to the user it runs as (65534 when the tests run as root).
TEST(SwaySession, RunsAsItsUserWithAPrivateRuntimeDirectory) {
  if (const std::optional<std::string> gap =
          matrix::first_missing({{"sway", "sway"}, {"swaymsg", "sway"}})) {
    if (matrix::terminals_required()) FAIL() << *gap;
    GTEST_SKIP() << *gap;
  }
  const SwaySession sway("800x600");
  ASSERT_TRUE(sway.running()) << sway.failure();
  const std::optional<std::string> outputs = sway.message({"-t", "get_outputs"});
  ASSERT_TRUE(outputs);
  EXPECT_NE(outputs->find("\"width\": 800"), std::string::npos) << *outputs;
  EXPECT_NE(outputs->find("\"height\": 600"), std::string::npos) << *outputs;

  const uid_t user = geteuid() == 0 ? kNobody : geteuid();
  std::string runtime;
  for (const std::string& v : sway.client_environment()) {
    if (v.starts_with("XDG_RUNTIME_DIR=")) runtime = v.substr(v.find('=') + 1);
  }
  struct stat dir {};
  ASSERT_EQ(stat(runtime.c_str(), &dir), 0) << runtime;
  EXPECT_EQ(dir.st_mode & 07777, 0700u);
  EXPECT_EQ(dir.st_uid, user);
  // sway's sockets are its own: it made them as the user it runs as.
  std::size_t sockets = 0;
  for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
    struct stat socket {};
    if (!entry.is_socket() || stat(entry.path().c_str(), &socket) != 0) continue;
    ++sockets;
    EXPECT_EQ(socket.st_uid, user) << entry.path();
  }
  EXPECT_EQ(sockets, 2u) << "the IPC socket and the Wayland socket";
}

}  // namespace
