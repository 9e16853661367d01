/*
 * Runs `cmake --install` for the tests and reads back what it left. install_build holds a file
 * lock from before the old manifest is removed until the new one is read, so test processes
 * sharing the build folder take turns.
 */
#include "tests/install/install_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

const fs::path kManifest = fs::path(QUIVEOPT_BINARY_DIR) / "install_manifest.txt";

// Held across an install and the read of its manifest, by the tests of every process.
class InstallLock {
 public:
  InstallLock()
      : fd_(::open(QUIVEOPT_BINARY_DIR "/tests/install.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_GE(fd_, 0);
    if (fd_ >= 0) {
      EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
  }
  ~InstallLock() {
    // Closing the descriptor releases the lock; O_CLOEXEC keeps an exec'd child from holding it
    // open.
    if (fd_ >= 0) ::close(fd_);
  }
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned mode_of(const fs::path& path) {
  // The mask keeps the set-ID and sticky bits too: a setgid folder with 0700 gives 02700.
  return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

InstallRun install_build(const fs::path& prefix, const std::vector<std::string>& env) {
  const InstallLock lock;
  fs::remove(kManifest);  // a failed install writes none
  InstallRun run;
  run.exit = run_child(QUIVEOPT_CMAKE,
                       {"--install", QUIVEOPT_BINARY_DIR, "--prefix", prefix.string()}, "/", env);
  run.manifest = read_file(kManifest);
  return run;
}
