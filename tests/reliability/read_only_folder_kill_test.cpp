// The real program, as a user who may write the options file but not its folder (no
// temporary can be made, so each save writes in place), saving two records in turn and
// killed with SIGKILL at random moments: the file is always the old record or one of the
// two, never short, and never replaced by another file. As root the program runs under
// setpriv as user and group 65534. QUIVEOPT_READ_ONLY_KILLS sets how many kills land.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "quiveopt/password.h"
#include "quiveopt/program_state.h"
#include "tests/reliability/program_process.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using Micros = std::chrono::microseconds;

constexpr int kDefaultKills = 150;
constexpr char kKillsVariable[] = "QUIVEOPT_READ_ONLY_KILLS";
constexpr int kCycles = 25;  // each saves palette 3, then palette 5
constexpr std::string_view kPassword = "pw";
constexpr std::string_view kFolder = "locked";

int kills_wanted() {
  const char* text = std::getenv(kKillsVariable);
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : kDefaultKills;
}

OPT_RECORD_LAYOUT options_with(std::int16_t palette) {
  return options_record(
      {.picture = '5', .palette = palette, .activate = 120, .speed = 2, .password = kPassword});
}

std::string saving_script() {
  std::string keys = std::string(kPassword) + "\\r";
  for (int i = 0; i < kCycles; ++i) keys += "2\\r3\\r8\\r2\\r5\\r8\\r";
  return keys;
}

// A folder the program's user can enter and read but not write, holding an options file
// that user may write.
class LockedFolder {
 public:
  LockedFolder() : path_(dir_.file(kFolder)) {
    std::filesystem::create_directory(path_);
    write(record_bytes(options_with(1)));
    if (::geteuid() == 0) {
      // The test's own directory must let nobody through; the file must be nobody's.
      std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
      EXPECT_EQ(::chown(file().c_str(), kNobody, kNobody), 0);
    }
    std::filesystem::permissions(path_, std::filesystem::perms(0555));
  }
  ~LockedFolder() { std::filesystem::permissions(path_, std::filesystem::perms(0755)); }
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;

  std::string folder() const { return path_.string(); }
  std::string file() const { return (path_ / "QUIVELON.OPT").string(); }
  std::string read() const { return dir_.read(std::string(kFolder) + "/QUIVELON.OPT"); }
  ino_t inode() const {
    struct stat st {};
    EXPECT_EQ(::stat(file().c_str(), &st), 0);
    return st.st_ino;
  }
  // Writes the file in place (the folder may be read-only by then).
  void write(const std::string& bytes) const {
    std::FILE* f = std::fopen(file().c_str(),
                              dir_.exists(std::string(kFolder) + "/QUIVELON.OPT") ? "r+b" : "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

 private:
  TempDir dir_;
  std::filesystem::path path_;
};

pid_t start(const LockedFolder& folder, const std::string& keys) {
  return start_program(folder.folder(), {"--headless", "--keys", keys, "--settle-ms", "100000"},
                       true);
}

Micros run_time(const LockedFolder& folder, const std::string& keys) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(wait_for(start(folder, keys)), 0);
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - started);
}

TEST(ReadOnlyFolderKillTest, TheOptionsFileIsAlwaysOldOrAWholeRecordWrittenInPlace) {
  ASSERT_EQ(::access(kProgram, X_OK), 0) << kProgram;
  if (!can_run_unprivileged()) GTEST_SKIP() << "root without setpriv (Debian package util-linux)";
  const std::string old_bytes = record_bytes(options_with(1));
  const std::string palette3 = record_bytes(options_with(3));
  const std::string palette5 = record_bytes(options_with(5));
  LockedFolder folder;
  const ino_t inode = folder.inode();
  const std::string keys = saving_script();

  const Micros started = run_time(folder, std::string(kPassword) + "\\r");
  const Micros saved_all = run_time(folder, keys);
  ASSERT_EQ(folder.read(), palette5) << "the unkilled run did not save in place";
  folder.write(old_bytes);
  std::mt19937 rng(20261224);
  const long earliest_us = started.count() / 2;
  long latest_us = std::max(earliest_us + 1, static_cast<long>(saved_all.count()));
  const int wanted = kills_wanted();
  int killed = 0, finished = 0, seen_old = 0, seen_3 = 0, seen_5 = 0;
  for (int attempt = 0; killed < wanted && attempt < 4 * wanted; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const pid_t pid = start(folder, keys);
    ASSERT_GT(pid, 0);
    std::uniform_int_distribution<long> delay_us(earliest_us, latest_us);
    std::this_thread::sleep_for(Micros(delay_us(rng)));
    ::kill(pid, SIGKILL);
    const int status = wait_for(pid);
    if (killed_by_sigkill(status)) {
      ++killed;
    } else {
      ASSERT_EQ(status, 0);
      ++finished;
      latest_us = std::max(earliest_us + 1, latest_us * 9 / 10);
    }
    const std::string now = folder.read();
    ASSERT_TRUE(now == old_bytes || now == palette3 || now == palette5)
        << "options file of " << now.size() << " bytes";
    seen_old += now == old_bytes;
    seen_3 += now == palette3;
    seen_5 += now == palette5;
  }
  EXPECT_EQ(folder.inode(), inode) << "the file was replaced, not written in place";
  std::cout << "[ read-only folder kill test ] " << killed + finished << " runs as "
            << (::geteuid() == 0 ? "user 65534" : "this user") << " in a 0555 folder, each killed "
            << "at random up to " << saved_all.count() / 1000 << " ms after its start, " << killed
            << " killed by SIGKILL, " << finished << " finished first; file afterwards: "
            << "old " << seen_old << ", palette 3 " << seen_3 << ", palette 5 " << seen_5
            << ", short or empty 0\n";
  EXPECT_EQ(killed, wanted) << "too few kills landed while the program ran";
  EXPECT_GT(seen_3 + seen_5, 0) << "no kill landed after a save";
}

}  // namespace
