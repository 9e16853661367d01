// replace_file: the options file is at every moment its old content or the new.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/platform/dos_sandbox.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemp = "QUIVELON.$$$";
const std::string kNew = "new content, 37 bytes of the record..";
const std::string kOld = "the old options file";

struct Replace : DosSandbox {
  ReplaceOutcome save(std::string_view name = "QUIVELON.OPT") {
    return dos.replace_file(dos.FEXPAND("") + "\\" + std::string(name), kTemp, kNew.data(),
                            kNew.size());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(ReplaceFile, NewFileGetsTheGivenNameAndTheUsualMode) {
  Replace t;
  UmaskScope mask(027);
  ReplaceOutcome r = t.save();
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(t.names(), std::vector<std::string>{"QUIVELON.OPT"});
  EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kNew);
  EXPECT_EQ(t.mode_of("QUIVELON.OPT"), 0640u);
  EXPECT_EQ(t.fs.count(HostOp::Fsync), 1u);
  EXPECT_EQ(t.fs.count(HostOp::SyncDir), 1u);
  EXPECT_EQ(t.fs.open_descriptors(), 0u);
}

TEST(ReplaceFile, ExistingFileKeepsItsNameAndMode) {
  Replace t;
  t.dir.write("quivelon.opt", kOld);
  t.chmod("quivelon.opt", 0604);
  ino_t old_inode = t.host_stat("quivelon.opt").st_ino;
  EXPECT_TRUE(t.save().ok());
  EXPECT_EQ(t.names(), std::vector<std::string>{"quivelon.opt"});
  EXPECT_EQ(t.dir.read("quivelon.opt"), kNew);
  EXPECT_EQ(t.mode_of("quivelon.opt"), 0604u);
  EXPECT_NE(t.host_stat("quivelon.opt").st_ino, old_inode);  // replaced, not rewritten
}

TEST(ReplaceFile, ExistingFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  Replace t;
  t.dir.write("QUIVELON.OPT", kOld);
  ASSERT_EQ(::chown(t.dir.file("QUIVELON.OPT").c_str(), 1234, 5678), 0);
  t.chmod("QUIVELON.OPT", 06640);  // set-id bits survive: the mode is set after the owner
  EXPECT_TRUE(t.save().ok());
  struct stat st = t.host_stat("QUIVELON.OPT");
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777u, 06640u);
}

TEST(ReplaceFile, OwnerThatCannotBeKeptIsNoFailure) {
  Replace t;
  t.dir.write("QUIVELON.OPT", kOld);
  t.fs.fail(HostOp::Chown, EPERM);
  EXPECT_TRUE(t.save().ok());
  EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kNew);
}

TEST(ReplaceFile, SymbolicLinksAreFollowedAndStay) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> target as stored
    std::string file;                                        // what is replaced
    bool file_exists;
  };
  const Case cases[] = {
      {"relative", {{"QUIVELON.OPT", "real/target.opt"}}, "real/target.opt", true},
      {"chain",
       {{"quivelon.opt", "real/link2"}, {"real/link2", "../real/target.opt"}},
       "real/target.opt",
       true},
      {"absolute", {{"QUIVELON.OPT", "@real/target.opt"}}, "real/target.opt", true},
      {"dangling", {{"QUIVELON.OPT", "real/new.opt"}}, "real/new.opt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replace t;
    fs::create_directory(t.dir.file("real"));
    if (c.file_exists) t.dir.write(c.file, kOld);
    for (const auto& [link, target] : c.links) {
      bool absolute = target.front() == '@';
      fs::create_symlink(absolute ? t.dir.file(target.substr(1)) : fs::path(target),
                         t.dir.file(link));
    }
    EXPECT_TRUE(t.save().ok());
    EXPECT_EQ(t.dir.read(c.file), kNew);
    for (const auto& [link, target] : c.links) EXPECT_TRUE(fs::is_symlink(t.dir.file(link)));
    EXPECT_FALSE(t.dir.exists(kTemp));
    EXPECT_FALSE(t.dir.exists(std::string("real/") + kTemp));
  }
}

TEST(ReplaceFile, LinkLoopFails) {
  Replace t;
  fs::create_symlink("B", t.dir.file("QUIVELON.OPT"));
  fs::create_symlink("QUIVELON.OPT", t.dir.file("B"));
  ReplaceOutcome r = t.save();
  EXPECT_EQ(r.failure, ReplaceFailure::AccessDenied);
  EXPECT_EQ(t.dos.IORESULT(), 3);
  EXPECT_TRUE(fs::is_symlink(t.dir.file("QUIVELON.OPT")));
}

TEST(ReplaceFile, ReadOnlyFileIsRefusedBeforeAnythingIsWritten) {
  Replace t;
  t.dir.write("QUIVELON.OPT", kOld);
  t.chmod("QUIVELON.OPT", 0444);
  ReplaceOutcome r = t.save();
  EXPECT_EQ(r.failure, ReplaceFailure::ReadOnly);
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(t.dos.IORESULT(), 5);
  EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kOld);
  EXPECT_EQ(t.fs.count(HostOp::Open), 0u);
  EXPECT_EQ(t.fs.count(HostOp::Unlink), 0u);
  EXPECT_EQ(t.names(), std::vector<std::string>{"QUIVELON.OPT"});
}

TEST(ReplaceFile, DirectoryOfThatNameIsRefused) {
  Replace t;
  fs::create_directory(t.dir.file("QUIVELON.OPT"));
  ReplaceOutcome r = t.save();
  EXPECT_EQ(r.failure, ReplaceFailure::AccessDenied);
  EXPECT_EQ(t.dos.IORESULT(), 5);
  EXPECT_TRUE(fs::is_directory(t.dir.file("QUIVELON.OPT")));
}

TEST(ReplaceFile, StaleTemporaryIsReplaced) {
  Replace t;
  t.dir.write("QUIVELON.OPT", kOld);
  t.dir.write(kTemp, "left by a crash, longer than the new content by far...........");
  t.chmod(kTemp, 0400);
  EXPECT_TRUE(t.save().ok());
  EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kNew);
  EXPECT_EQ(t.names(), std::vector<std::string>{"QUIVELON.OPT"});
}

TEST(ReplaceFile, AFailureAtAnyStepKeepsTheOldFile) {
  struct Case {
    const char* name;
    FaultRule rule;
    ReplaceFailure failure;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"temp create, no descriptor",
       {HostOp::Open, 1, EMFILE, 0, {}},
       ReplaceFailure::TooManyFiles,
       4},
      {"temp create, disk full", {HostOp::Open, 1, ENOSPC, 0, {}}, ReplaceFailure::DiskFull, 101},
      {"temp create, fault", {HostOp::Open, 1, EIO, 0, {}}, ReplaceFailure::DiskError, 5},
      {"owner", {HostOp::Chown, 1, EIO, 0, {}}, ReplaceFailure::DiskError, 101},
      {"mode", {HostOp::Chmod, 1, EPERM, 0, {}}, ReplaceFailure::AccessDenied, 5},
      {"write, disk full", {HostOp::Write, 1, ENOSPC, 0, {}}, ReplaceFailure::DiskFull, 101},
      {"write, quota", {HostOp::Write, 1, EDQUOT, 0, {}}, ReplaceFailure::DiskFull, 101},
      {"short write", {HostOp::Write, 1, 0, 1, {}}, ReplaceFailure::DiskFull, 101},
      {"write, fault", {HostOp::Write, 1, EIO, 0, {}}, ReplaceFailure::DiskError, 101},
      {"fsync, fault", {HostOp::Fsync, 1, EIO, 0, {}}, ReplaceFailure::DiskError, 101},
      {"fsync, disk full", {HostOp::Fsync, 1, ENOSPC, 0, {}}, ReplaceFailure::DiskFull, 101},
      {"close", {HostOp::Close, 1, EIO, 0, {}}, ReplaceFailure::DiskError, 101},
      {"rename, fault", {HostOp::Rename, 1, EIO, 0, {}}, ReplaceFailure::DiskError, 101},
      {"rename, denied", {HostOp::Rename, 1, EACCES, 0, {}}, ReplaceFailure::AccessDenied, 5},
      {"lookup", {HostOp::Stat, 1, EACCES, 0, {}}, ReplaceFailure::AccessDenied, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replace t;
    t.dir.write("QUIVELON.OPT", kOld);
    t.fs.add(c.rule);
    ReplaceOutcome r = t.save();
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(t.dos.IORESULT(), c.code);
    EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kOld);
    EXPECT_EQ(t.names(), std::vector<std::string>{"QUIVELON.OPT"});
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
}

// Once the rename is done there is no old file to go back to: the new content stays, but
// the save is not known to last and says so.
TEST(ReplaceFile, DirectorySyncFailureIsReportedAfterTheRename) {
  Replace t;
  t.dir.write("QUIVELON.OPT", kOld);
  t.fs.fail(HostOp::SyncDir, EIO);
  ReplaceOutcome r = t.save();
  EXPECT_EQ(r.failure, ReplaceFailure::DiskError);
  EXPECT_EQ(t.dos.IORESULT(), 101);
  EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kNew);
  EXPECT_EQ(t.names(), std::vector<std::string>{"QUIVELON.OPT"});
}

TEST(ReplaceFile, WritesInPlaceWhereNoTemporaryCanBeCreated) {
  struct Case {
    const char* name;
    int temp_error;
    bool exists;
    std::vector<FaultRule> more;
    ReplaceFailure failure;
    std::string content;
  };
  const Case cases[] = {
      {"denied", EACCES, true, {}, ReplaceFailure::None, kNew},
      {"read-only file system", EROFS, true, {}, ReplaceFailure::None, kNew},
      {"no file to write in", EACCES, false, {}, ReplaceFailure::AccessDenied, ""},
      {"disk full in place",
       EACCES,
       true,
       {{HostOp::Write, 1, 0, 30, {}}},
       ReplaceFailure::DiskFull,
       kNew.substr(0, kNew.size() - 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replace t;
    if (c.exists) t.dir.write("QUIVELON.OPT", kOld);
    ino_t inode = c.exists ? t.host_stat("QUIVELON.OPT").st_ino : 0;
    t.fs.add({HostOp::Open, 1, c.temp_error, 0, kTemp});
    for (const FaultRule& rule : c.more) t.fs.add(rule);
    ReplaceOutcome r = t.save();
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(t.dir.exists("QUIVELON.OPT"), c.exists);
    if (c.exists) {
      EXPECT_EQ(t.dir.read("QUIVELON.OPT"), c.content);
      EXPECT_EQ(t.host_stat("QUIVELON.OPT").st_ino, inode);
    }
    EXPECT_FALSE(t.dir.exists(kTemp));
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
}

TEST(ReplaceFile, AnotherDriveIsPathNotFound) {
  Replace t;
  ReplaceOutcome r = t.dos.replace_file("D:\\QUIVELON.OPT", kTemp, kNew.data(), kNew.size());
  EXPECT_EQ(r.failure, ReplaceFailure::AccessDenied);
  EXPECT_EQ(t.dos.IORESULT(), 3);
  EXPECT_EQ(t.fs.count(HostOp::Open), 0u);
}

TEST(ReplaceFile, SuccessLeavesThePendingCodeAlone) {
  Replace t;
  t.dos.set_result(2);
  EXPECT_TRUE(t.save().ok());
  EXPECT_EQ(t.dos.IORESULT(), 2);
}

}  // namespace
