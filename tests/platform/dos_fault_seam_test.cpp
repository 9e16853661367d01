// The fault seam itself: which calls its rules hit, and what it logs.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/testing/fault_host_fs.h"
#include "tests/support/temp_dir.h"

namespace {

// Tests FaultHostFs, a file layer that logs calls and can make chosen ones fail or move fewer
// bytes. Seam gives each test two six-byte files and an open that folds the result into one int, a
// descriptor or the negated errno. Rules are added before the calls they should hit; afterwards
// the results, the log and the disk are compared.
struct Seam {
  Seam() {
    dir.write("A.DAT", "abcdef");
    dir.write("B.DAT", "ghijkl");
  }
  int open(const char* name) {
    HostResult r = fs.open(dir.file(name).string(), O_RDONLY | O_CLOEXEC, 0);
    return r.ok() ? static_cast<int>(r.value) : -r.error;
  }
  TempDir dir;
  FaultHostFs fs;
};

TEST(FaultSeam, RulesHitTheCallsTheyName) {
  struct Case {
    const char* name;
    FaultRule rule;
    std::vector<int> failing;  // which of four opens (A, B, A, B) fail
  };
  // The number after the call picks which occurrence fails, and 0 means every one. With a file
  // name in the rule only calls on that file are counted, so the second open of B is the fourth
  // open overall.
  const Case cases[] = {
      {"second open", {HostOp::Open, 2, EMFILE, 0, {}}, {2}},
      {"every open", {HostOp::Open, 0, EIO, 0, {}}, {1, 2, 3, 4}},
      {"second open of B", {HostOp::Open, 2, EACCES, 0, "B.DAT"}, {4}},
      {"every open of A", {HostOp::Open, 0, ENOENT, 0, "A.DAT"}, {1, 3}},
      {"another call", {HostOp::Stat, 0, EIO, 0, {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seam t;
    t.fs.add(c.rule);
    std::vector<int> failing;
    const char* names[] = {"A.DAT", "B.DAT", "A.DAT", "B.DAT"};
    for (int i = 0; i < 4; ++i) {
      int fd = t.open(names[i]);
      if (fd < 0) {
        EXPECT_EQ(-fd, c.rule.error);
        failing.push_back(i + 1);
      } else {
        t.fs.close(fd);
      }
    }
    EXPECT_EQ(failing, c.failing);
    // Failed opens count as calls too, but they must not leave a descriptor registered.
    EXPECT_EQ(t.fs.count(HostOp::Open), 4u);
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
}

TEST(FaultSeam, ShortTransfersMoveFewerBytes) {
  Seam t;
  t.fs.short_transfer(HostOp::Read, 4);
  int fd = t.open("A.DAT");
  char buf[6] = {};
  // The number given to the rule is how many bytes are held back: 6 - 4 leaves 2. It strikes once,
  // so the next read gets all 4.
  EXPECT_EQ(t.fs.read(fd, buf, 6).value, 2);
  EXPECT_EQ(t.fs.read(fd, buf + 2, 4).value, 4);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  t.fs.close(fd);

  t.fs.short_transfer(HostOp::Write, 5);
  HostResult w = t.fs.open(t.dir.file("C.DAT").string(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  EXPECT_EQ(t.fs.write(static_cast<int>(w.value), "123456", 6).value, 1);
  t.fs.close(static_cast<int>(w.value));
  EXPECT_EQ(t.dir.read("C.DAT"), "1");
}

TEST(FaultSeam, FailedCloseStillReleasesAndLogsThePath) {
  Seam t;
  t.fs.fail(HostOp::Close, EIO);
  int fd = t.open("A.DAT");
  EXPECT_EQ(t.fs.close(fd).error, EIO);
  EXPECT_EQ(t.fs.open_descriptors(), 0u);
  EXPECT_EQ(t.fs.close(fd).error, EBADF);  // the descriptor is gone
  // The log holds the open, the failed close and the close of the dead descriptor. Close takes
  // only a number, so the path in entry 1 has to be remembered from the open.
  ASSERT_EQ(t.fs.calls().size(), 3u);
  EXPECT_EQ(t.fs.calls()[1].op, HostOp::Close);
  EXPECT_EQ(t.fs.calls()[1].path, t.dir.file("A.DAT").string());
  EXPECT_EQ(t.fs.calls()[1].error, EIO);
}

TEST(FaultSeam, InjectedFailureLeavesTheHostAlone) {
  Seam t;
  t.fs.fail(HostOp::Unlink, EIO);
  t.fs.fail(HostOp::Rename, EROFS);
  EXPECT_EQ(t.fs.unlink(t.dir.file("A.DAT").string()).error, EIO);
  EXPECT_EQ(t.fs.rename(t.dir.file("B.DAT").string(), t.dir.file("C.DAT").string()).error, EROFS);
  EXPECT_TRUE(t.dir.exists("A.DAT"));
  EXPECT_TRUE(t.dir.exists("B.DAT"));
  EXPECT_FALSE(t.dir.exists("C.DAT"));
}

}  // namespace
