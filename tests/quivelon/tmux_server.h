#pragma once
// A tmux server of the test's own, on a socket in a fresh folder, killed with the test.

#include <string>
#include <vector>

#include "tests/quivelon/saver_binary.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

class TmuxServer {
 public:
  // A server with one detached session "t", its window `cols` x `rows`.
  explicit TmuxServer(int cols = 80, int rows = 25);
  ~TmuxServer();
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // tmux -S SOCKET args...
  ChildExit command(const std::vector<std::string>& args) const;
  std::string socket() const { return dir_.file("socket").string(); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};
