// replace_file: the options file is at every moment its old content or the new, with
// saves serialised by a lock on its folder and a temporary of its own for each.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/testing/dos_testing.h"
#include "tests/platform/dos_sandbox.h"
#include "tests/support/child_process.h"
#include "tests/support/temporaries.h"

namespace {

namespace fs = std::filesystem;

const std::string kNew = "new content, 37 bytes of the record..";
const std::string kOld = "the old options file";
const std::string kLongOld = "the old options file, with more after it than a record holds";
const std::string kTemp = temporary_prefix();

struct Replace : DosSandbox {
  ReplaceOutcome save(std::string_view name = "QUIVELON.OPT") {
    return dos.replace_file(dos.FEXPAND("") + "\\" + std::string(name), kNew.data(), kNew.size());
  }
  std::vector<std::string> names() const { return dir.names(); }
  // The paths of the temporaries this save created.
  std::vector<std::string> temporaries_opened() const {
    std::vector<std::string> out;
    for (const HostCall& c : fs.calls()) {
      if (c.op == HostOp::Open && c.path.find(kTemp) != std::string::npos) out.push_back(c.path);
    }
    return out;
  }
};

// Another save's hold on a folder: an flock of its own open file description.
class FolderHolder {
 public:
  explicit FolderHolder(const fs::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~FolderHolder() { release(); }
  FolderHolder(const FolderHolder&) = delete;
  FolderHolder& operator=(const FolderHolder&) = delete;
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }

 private:
  mode_t old_;
};

// The options file holds the password: a new one is the user's alone, however open the
// umask.
TEST(ReplaceFile, NewFileGetsTheGivenNameAndIsPrivate) {
  Replace t;
  UmaskScope mask(0);
  ReplaceOutcome r = t.save();
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(t.names(), std::vector<std::string>{"QUIVELON.OPT"});
  EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kNew);
  EXPECT_EQ(t.mode_of("QUIVELON.OPT"), 0600u);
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
    const std::string file_name = fs::path(c.file).filename().string();
    EXPECT_TRUE(temporaries(t.dir, file_name, "real").empty());
    EXPECT_TRUE(temporaries(t.dir).empty());
  }
}

// The temporary goes in the link target's folder, so nothing else there is touched: a
// file of the DOS-era temporary name there is not ours.
TEST(ReplaceFile, ALinkTargetsFolderKeepsEveryFileThatIsNotOurs) {
  Replace t;
  fs::create_directory(t.dir.file("real"));
  t.dir.write("real/target.opt", kOld);
  t.dir.write("real/QUIVELON.$$$", "another program's");
  t.dir.write("real/" + temporary_prefix("QUIVELON.OPT") + "abcdef", "of another file name");
  fs::create_symlink("real/target.opt", t.dir.file("QUIVELON.OPT"));
  const std::vector<std::string> others = {"QUIVELON.$$$",
                                           temporary_prefix("QUIVELON.OPT") + "abcdef"};
  EXPECT_TRUE(t.save().ok());
  std::vector<std::string> want = others;
  want.push_back("target.opt");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(t.dir.names("real"), want);
  EXPECT_EQ(t.dir.read("real/QUIVELON.$$$"), "another program's");
  EXPECT_EQ(t.dir.read("real/target.opt"), kNew);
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
  for (const HostCall& c : t.fs.calls()) {
    if (c.op == HostOp::Open) {
      EXPECT_EQ(c.path, t.dir.str()) << "only the folder, to lock it";
    }
  }
  EXPECT_EQ(t.fs.count(HostOp::Write), 0u);
  EXPECT_EQ(t.fs.count(HostOp::Unlink), 0u);
  EXPECT_EQ(t.names(), std::vector<std::string>{"QUIVELON.OPT"});
  EXPECT_EQ(t.fs.open_descriptors(), 0u);
}

TEST(ReplaceFile, DirectoryOfThatNameIsRefused) {
  Replace t;
  fs::create_directory(t.dir.file("QUIVELON.OPT"));
  ReplaceOutcome r = t.save();
  EXPECT_EQ(r.failure, ReplaceFailure::AccessDenied);
  EXPECT_EQ(t.dos.IORESULT(), 5);
  EXPECT_TRUE(fs::is_directory(t.dir.file("QUIVELON.OPT")));
}

TEST(ReplaceFile, TemporaryNamesFollowOnePattern) {
  struct Case {
    std::string name;
    bool ours;
  };
  const std::string p = temporary_prefix();
  const Case cases[] = {
      {p + "a1B2c3", true},
      {p + "ZZZZZZ", true},
      {p + "a1B2c", false},
      {p + "a1B2c3d", false},
      {p + "a1B-c3", false},
      {p + "a1B.c3", false},
      {"QUIVELON.$$$", false},
      {"QUIVELON.OPT", false},
      {p.substr(1) + "a1B2c3", false},
      {".quivelon.opt.save-a1B2c3", false},  // another file's: names are matched exactly
      {".QUIVELON.OPT.tmp-a1B2c3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Dos::is_replace_temporary(c.name, "QUIVELON.OPT"), c.ours);
  }
}

// Each save's temporary is new, made with O_EXCL: a name already there is never reused.
TEST(ReplaceFile, EverySaveMakesATemporaryOfItsOwn) {
  Replace t;
  t.dir.write("QUIVELON.OPT", kOld);
  t.fs.add({HostOp::Open, 1, EEXIST, 0, kTemp});  // the first name drawn is taken
  ASSERT_TRUE(t.save().ok());
  ASSERT_TRUE(t.save().ok());
  const std::vector<std::string> opened = t.temporaries_opened();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(std::set<std::string>(opened.begin(), opened.end()).size(), 3u);
  for (const std::string& path : opened) {
    EXPECT_TRUE(Dos::is_replace_temporary(fs::path(path).filename().string(), "QUIVELON.OPT"))
        << path;
  }
  EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kNew);
  EXPECT_EQ(t.names(), std::vector<std::string>{"QUIVELON.OPT"});
}

// With the folder's lock held, a temporary of our pattern is a killed save's: removed.
// Anything else of that name, or another user's, is not ours and stays.
TEST(ReplaceFile, StaleTemporariesOfKilledSavesAreRemoved) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&, const std::string&)> make;
    bool removed;
    bool root_only = false;  // gives a file away
  };
  const Case cases[] = {
      {"empty", [](const TempDir& d, const std::string& n) { d.write(n, ""); }, true},
      {"half written", [](const TempDir& d, const std::string& n) { d.write(n, "new co"); }, true},
      {"whole, read-only",
       [](const TempDir& d, const std::string& n) {
         d.write(n, kNew);
         fs::permissions(d.file(n), fs::perms::owner_read);
       },
       true},
      {"longer than a record", [](const TempDir& d, const std::string& n) { d.write(n, kLongOld); },
       false},
      {"a directory",
       [](const TempDir& d, const std::string& n) { fs::create_directory(d.file(n)); }, false},
      {"a symbolic link",
       [](const TempDir& d, const std::string& n) {
         d.write("elsewhere", "x");
         fs::create_symlink("elsewhere", d.file(n));
       },
       false},
      {"another user's",
       [](const TempDir& d, const std::string& n) {
         d.write(n, "");
         EXPECT_EQ(::chown(d.file(n).c_str(), kNobody, kNobody), 0);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.root_only && ::geteuid() != 0) continue;
    Replace t;
    t.dir.write("QUIVELON.OPT", kOld);
    const std::string stale = kTemp + "St4le0";
    c.make(t.dir, stale);
    EXPECT_TRUE(t.save().ok());
    EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kNew);
    EXPECT_EQ(t.dir.exists(stale), !c.removed);
    EXPECT_EQ(temporaries(t.dir).size(), c.removed ? 0u : 1u);
  }
}

// Another save holds the folder all the time a save waits: it fails, having touched
// nothing, and says so. A hold that ends in time only delays it.
TEST(ReplaceFile, AFolderHeldByAnotherSaveIsWaitedForThenBusy) {
  Replace t;
  t.dir.write("QUIVELON.OPT", kOld);
  t.dir.write(kTemp + "0ther5", "another save's, still being written");
  {
    FolderHolder other(t.dir.path());
    const auto started = std::chrono::steady_clock::now();
    ReplaceOutcome r = t.save();
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.failure, ReplaceFailure::Busy);
    EXPECT_EQ(t.dos.IORESULT(), 5);
    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kOld);
    EXPECT_TRUE(t.dir.exists(kTemp + "0ther5"));  // a running save's: never touched
    EXPECT_EQ(t.fs.count(HostOp::Write), 0u);
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
  // The other save ends while this one waits: right after its first attempt found the
  // folder held, whatever the machine's speed.
  FolderHolder other(t.dir.path());
  t.fs.change_after(HostOp::Lock, "", [&] { other.release(); });
  ReplaceOutcome r = t.save();
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kNew);
}

// A file system without locks (flock fails, NFS-style) still saves through a temporary of
// its own, but cannot tell a stale temporary from a running save's, so leaves them.
TEST(ReplaceFile, WithoutLocksTheSaveGoesOnAndLeavesOtherTemporaries) {
  for (int err : {ENOLCK, EBADF, EINVAL}) {
    SCOPED_TRACE(err);
    Replace t;
    t.dir.write("QUIVELON.OPT", kOld);
    t.dir.write(kTemp + "0ther5", "maybe a running save's");
    t.fs.fail(HostOp::Lock, err, 0);
    EXPECT_TRUE(t.save().ok());
    EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kNew);
    EXPECT_EQ(temporaries(t.dir), std::vector<std::string>{kTemp + "0ther5"});
    EXPECT_EQ(t.dos.IORESULT(), 0);
  }
}

TEST(ReplaceFile, AFailureAtAnyStepKeepsTheOldFile) {
  struct Case {
    const char* name;
    FaultRule rule;
    ReplaceFailure failure;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"folder, no descriptor", {HostOp::Open, 1, EMFILE, 0, {}}, ReplaceFailure::TooManyFiles, 4},
      {"folder, denied", {HostOp::Open, 1, EACCES, 0, {}}, ReplaceFailure::AccessDenied, 5},
      {"temp create, no descriptor",
       {HostOp::Open, 1, EMFILE, 0, kTemp},
       ReplaceFailure::TooManyFiles,
       4},
      {"temp create, disk full",
       {HostOp::Open, 1, ENOSPC, 0, kTemp},
       ReplaceFailure::DiskFull,
       101},
      {"temp create, fault", {HostOp::Open, 1, EIO, 0, kTemp}, ReplaceFailure::DiskError, 5},
      {"temp create, every name taken",
       {HostOp::Open, 0, EEXIST, 0, kTemp},
       ReplaceFailure::DiskError,
       5},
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
      {"lookup with the lock held", {HostOp::Stat, 2, EIO, 0, {}}, ReplaceFailure::DiskError, 5},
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

// In place, the record goes over the file's start and only then is the rest cut off: never
// a moment with less than a record in the file. A write or cut that fails puts the old
// start back; a sync that fails leaves the record in place but says it may not last.
TEST(ReplaceFile, WritesInPlaceWhereNoTemporaryCanBeCreated) {
  struct Case {
    const char* name;
    int temp_error;
    std::string old;  // empty: no file
    std::vector<FaultRule> more;
    ReplaceFailure failure;
    std::string content;
    std::size_t truncations;  // calls seen, put-backs included
  };
  const Case cases[] = {
      {"denied", EACCES, kOld, {}, ReplaceFailure::None, kNew, 0},
      {"read-only file system", EROFS, kOld, {}, ReplaceFailure::None, kNew, 0},
      {"a longer file is cut after the write", EACCES, kLongOld, {}, ReplaceFailure::None, kNew, 1},
      {"no file to write in", EACCES, "", {}, ReplaceFailure::AccessDenied, "", 0},
      {"disk full in place",
       EACCES,
       kOld,
       {{HostOp::Write, 1, 0, 30, {}}},
       ReplaceFailure::DiskFull,
       kOld,
       1},
      {"write fault",
       EACCES,
       kLongOld,
       {{HostOp::Write, 1, EIO, 0, {}}},
       ReplaceFailure::DiskError,
       kLongOld,
       0},
      {"cut refused",
       EACCES,
       kLongOld,
       {{HostOp::Truncate, 1, EIO, 0, {}}},
       ReplaceFailure::DiskError,
       kLongOld,
       1},
      {"old start unreadable",
       EACCES,
       kOld,
       {{HostOp::Read, 1, EIO, 0, {}}},
       ReplaceFailure::DiskError,
       kOld,
       0},
      {"sync fails after the write",
       EACCES,
       kOld,
       {{HostOp::Fsync, 1, EIO, 0, {}}},
       ReplaceFailure::DiskError,
       kNew,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replace t;
    const bool exists = !c.old.empty();
    if (exists) t.dir.write("QUIVELON.OPT", c.old);
    ino_t inode = exists ? t.host_stat("QUIVELON.OPT").st_ino : 0;
    t.fs.add({HostOp::Open, 1, c.temp_error, 0, kTemp});
    for (const FaultRule& rule : c.more) t.fs.add(rule);
    ReplaceOutcome r = t.save();
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(t.dir.exists("QUIVELON.OPT"), exists);
    if (exists) {
      EXPECT_EQ(t.dir.read("QUIVELON.OPT"), c.content);
      EXPECT_EQ(t.host_stat("QUIVELON.OPT").st_ino, inode);
    }
    EXPECT_EQ(t.fs.count(HostOp::Truncate), c.truncations);
    EXPECT_TRUE(temporaries(t.dir).empty());
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
}

TEST(ReplaceFile, AnotherDriveIsPathNotFound) {
  Replace t;
  ReplaceOutcome r = t.dos.replace_file("D:\\QUIVELON.OPT", kNew.data(), kNew.size());
  EXPECT_EQ(r.failure, ReplaceFailure::AccessDenied);
  EXPECT_EQ(t.dos.IORESULT(), 3);
  EXPECT_EQ(t.fs.count(HostOp::Open), 0u);
}

TEST(ReplaceFile, SuccessLeavesThePendingCodeAlone) {
  Replace t;
  DosTesting::set_result(t.dos, 2);
  EXPECT_TRUE(t.save().ok());
  EXPECT_EQ(t.dos.IORESULT(), 2);
}

}  // namespace
