// Root runs the real program 300 times in a folder that user 65534 controls, each run
// loading and saving the options, while that user's own process gives QUIVELON.OPT in turn
// to a link to one of 300 files of root's (each reading as a record without a password)
// and to a regular file of its own, as fast as it can. No save may change any of root's
// files: their bytes, inode, mode and owner stay.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/program_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSaves = 300;
constexpr int kRootFiles = 300;
constexpr char kSwapper[] = LINK_SWAPPER;
constexpr auto kStartLimit = std::chrono::seconds(30);

struct Seen {
  std::string bytes;
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  bool operator==(const Seen&) const = default;
};

Seen seen(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  std::ifstream in(path, std::ios::binary);
  return {std::string(std::istreambuf_iterator<char>(in), {}), st.st_ino, st.st_mode, st.st_uid};
}

// Root's file n: 64 bytes whose byte 23, the password's length, is 0, in one of four modes.
Seen make_root_file(const fs::path& path, int n) {
  std::string bytes = "root's file " + std::to_string(n);
  bytes.resize(64, '.');
  bytes[23] = '\0';
  std::ofstream(path, std::ios::binary) << bytes;
  constexpr mode_t kModes[] = {0600, 0640, 0644, 0400};
  fs::permissions(path, fs::perms(kModes[n % 4]));
  return seen(path);
}

bool wait_for_file(const fs::path& path) {
  const auto give_up = std::chrono::steady_clock::now() + kStartLimit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(LinkSwap, NoSaveAsRootChangesARootFileWhileAnotherUserSwapsTheName) {
  ASSERT_EQ(::access(kProgram, X_OK), 0) << kProgram;
  if (::geteuid() != 0) GTEST_SKIP() << "the other user is 65534, which only root can start";
  if (!can_run_unprivileged()) GTEST_SKIP() << "root without setpriv (Debian package util-linux)";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));  // the other user reaches its folder
  const fs::path roots = dir.file("root");
  const fs::path theirs = dir.file("theirs");
  fs::create_directory(roots);
  fs::create_directory(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  std::vector<Seen> before;
  before.reserve(kRootFiles);
  for (int n = 0; n < kRootFiles; ++n) {
    before.push_back(make_root_file(roots / ("R" + std::to_string(n)), n));
  }
  TempDir dumps;

  ChildOptions as_other;
  as_other.unprivileged = true;
  ChildProcess swapper(kSwapper, {roots.string(), std::to_string(kRootFiles)}, theirs, as_other);
  ASSERT_TRUE(wait_for_file(theirs / "started")) << "the swapper never started swapping";

  std::map<std::string, int> notes;
  for (int i = 0; i < kSaves; ++i) {
    SCOPED_TRACE("save " + std::to_string(i));
    const std::string dump = (dumps.path() / (std::to_string(i) + ".json")).string();
    const int status = wait_for(start_program(
        theirs.string(), {"--headless", "--keys", "\\r8\\r", "--settle-ms", "1", "--dump", dump}));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::optional<std::string> note = save_note_of(dump);
    ++notes[note ? (note->empty() ? "saved" : *note) : "no menu"];
  }
  swapper.signal(SIGTERM);
  const ChildExit ended = swapper.wait();
  EXPECT_EQ(ended.status, 0) << ended.err;

  int changed = 0;
  for (int n = 0; n < kRootFiles; ++n) {
    const bool same = seen(roots / ("R" + std::to_string(n))) == before[n];
    EXPECT_TRUE(same) << "root's file R" << n << " changed";
    changed += same ? 0 : 1;
  }
  std::cout << "[ link swap ] " << kSaves << " runs of the program as root, each loading and "
            << "saving, while user 65534 swapped QUIVELON.OPT "
            << ended.out.substr(0, ended.out.find('\n'))
            << " times between links to root's files and a file of its own:";
  for (const auto& [note, count] : notes) std::cout << " " << note << " " << count << ";";
  std::cout << " root's files changed: " << changed << " of " << kRootFiles << "\n";
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(notes.count("no menu"), 0u) << "a run kept the gate shut";
}

}  // namespace
