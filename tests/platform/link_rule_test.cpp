// Whose symbolic links the options file's load and save follow: the user's own, and
// another user's that names what that user owns; any other link is refused at the load
// and at the save alike, with nothing changed. What is not a regular file is refused.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "tests/platform/dos_sandbox.h"
#include "tests/support/child_process.h"
#include "tests/support/temporaries.h"

namespace {

namespace fs = std::filesystem;

// Builds small folders of files, links and special files with chosen owners, then loads and saves
// the options file through the DOS layer and checks what was reached. A shared table of layouts
// runs once through reset_held and once through replace_file, so that both are held to the same
// answers. The later tests change the name between two steps: between the look and the open, or
// between the load, which fills a HeldName, and the save, which is given it. Snapshots before and
// after show that a refusal changed nothing, and descriptor counts that nothing stayed open.
constexpr std::uint16_t kRecord = 37;
// Both texts must be exactly kRecord bytes long: the load reads one record and compares all of it
// with kOld.
const std::string kOld = "the old options file, of 37 bytes....";
const std::string kNew = "new content, 37 bytes of the record..";
constexpr unsigned kMe = 0;  // the table runs as root, which may give files away
constexpr unsigned kOther = kNobody;

// Everything in the sandbox as lstat and the bytes see it, to tell that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The iterator does not descend through folder links, so a linked folder is listed once under
  // its real name and the link as an entry of its own.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
    // The inode number gives away a file replaced by another with the same bytes. Times are left
    // out, so merely reading a file makes no difference.
    std::string seen = std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " " +
                       std::to_string(st.st_uid) + " ";
    if (S_ISLNK(st.st_mode)) seen += fs::read_symlink(entry.path()).string();
    // Only regular files are opened; opening a FIFO for reading would block until a writer came.
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      seen.append(std::istreambuf_iterator<char>(in), {});
    }
    out[entry.path().string()] = seen;
  }
  return out;
}

// The steps the layouts are made of. Each creates its entry first and gives it away afterwards, so
// a folder has to be made before anything inside it. Giving entries to another user needs root.
struct LinkSandbox : DosSandbox {
  void file(const std::string& name, unsigned uid, const std::string& bytes = kOld) const {
    dir.write(name, bytes);
    own(name, uid);
  }
  void folder(const std::string& name, unsigned uid) const {
    fs::create_directory(dir.file(name));
    own(name, uid);
  }
  void link(const std::string& name, const std::string& target, unsigned uid) const {
    // The target is stored as text and not looked up, so a link may name something that does not
    // exist; a relative target counts from the link's own folder.
    fs::create_symlink(target, dir.file(name));
    own(name, uid);
  }
  void own(const std::string& name, unsigned uid) const {
    // lchown changes the link itself; chown would follow it and give away the target, and the
    // layout would no longer be the one named.
    EXPECT_EQ(::lchown(dir.file(name).c_str(), uid, uid), 0) << name;
  }
  std::string dos_name(const std::string& name) const { return dos.FEXPAND("") + "\\" + name; }
};

// A unix socket bound at `path`, for as long as this lives.
class BoundSocket {
 public:
  explicit BoundSocket(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, to leave room for the closing zero, which the zeroed address supplies after
    // the copy of at most size - 1 bytes.
    EXPECT_LT(path.string().size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  // Closing ends the socket but does not remove its name from the folder.
  ~BoundSocket() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

 private:
  int fd_;
};

// One layout and what both sides must answer to it: refusal is the load's reason, failure the
// save's. A row with a reached file expects neither.
struct Case {
  const char* name;
  std::function<void(LinkSandbox&)> make;
  std::string dos_name;                // in the sandbox's folder
  std::optional<std::string> reached;  // the file read and replaced; none when refused
  WalkRefusal refusal;
  ReplaceFailure failure;
};

// A row that is reached must leave kOld in that file and give it to kOther, because the load test
// compares the bytes and the save test the owner.
const Case kCases[] = {
    {"own link to another user's file",
     [](LinkSandbox& t) {
       t.folder("real", kOther);
       t.file("real/target.opt", kOther);
       // The link is the user's own, so it is followed even though the folder and the file behind
       // it belong to someone else.
       t.link("QUIVELON.OPT", "real/target.opt", kMe);
     },
     "QUIVELON.OPT", "real/target.opt", WalkRefusal::None, ReplaceFailure::None},
    {"another user's link to their own file",
     [](LinkSandbox& t) {
       t.file("theirs.opt", kOther);
       t.link("QUIVELON.OPT", "theirs.opt", kOther);
     },
     "QUIVELON.OPT", "theirs.opt", WalkRefusal::None, ReplaceFailure::None},
    {"another user's link to my file",
     [](LinkSandbox& t) {
       t.file("mine.opt", kMe);
       // The link's owner does not own the file it names: followed, it would let that user choose
       // which of my files is read or replaced.
       t.link("QUIVELON.OPT", "mine.opt", kOther);
     },
     "QUIVELON.OPT", std::nullopt, WalkRefusal::ForeignLink, ReplaceFailure::ForeignLink},
    {"another user's absolute link to my file",
     [](LinkSandbox& t) {
       t.file("mine.opt", kMe);
       t.link("QUIVELON.OPT", t.dir.file("mine.opt").string(), kOther);
     },
     "QUIVELON.OPT", std::nullopt, WalkRefusal::ForeignLink, ReplaceFailure::ForeignLink},
    {"another user's link to nothing",
     [](LinkSandbox& t) { t.link("QUIVELON.OPT", "new.opt", kOther); }, "QUIVELON.OPT",
     std::nullopt, WalkRefusal::ForeignLink, ReplaceFailure::ForeignLink},
    {"another user's chain ending at my file",
     [](LinkSandbox& t) {
       t.file("mine.opt", kMe);
       t.link("second", "mine.opt", kOther);
       // The first link names another link of the same owner, which taken alone would pass; the
       // refusal has to come from where the chain ends.
       t.link("QUIVELON.OPT", "second", kOther);
     },
     "QUIVELON.OPT", std::nullopt, WalkRefusal::ForeignLink, ReplaceFailure::ForeignLink},
    {"own folder link on the way",
     [](LinkSandbox& t) {
       t.folder("real", kOther);
       t.file("real/QUIVELON.OPT", kOther);
       t.link("SUB", "real", kMe);
     },
     "SUB\\QUIVELON.OPT", "real/QUIVELON.OPT", WalkRefusal::None, ReplaceFailure::None},
    {"another user's folder link to their folder",
     [](LinkSandbox& t) {
       t.folder("real", kOther);
       t.file("real/QUIVELON.OPT", kOther);
       t.link("SUB", "real", kOther);
     },
     "SUB\\QUIVELON.OPT", "real/QUIVELON.OPT", WalkRefusal::None, ReplaceFailure::None},
    {"another user's folder link to my folder",
     [](LinkSandbox& t) {
       t.folder("real", kMe);
       t.file("real/QUIVELON.OPT", kMe);
       t.link("SUB", "real", kOther);
     },
     "SUB\\QUIVELON.OPT", std::nullopt, WalkRefusal::ForeignLink, ReplaceFailure::ForeignLink},
    {"another user's link in a folder on the way",
     [](LinkSandbox& t) {
       t.folder("SUB", kOther);
       t.file("mine.opt", kMe);
       // The target counts from SUB, so ../mine.opt is the file beside that folder.
       t.link("SUB/QUIVELON.OPT", "../mine.opt", kOther);
     },
     "SUB\\QUIVELON.OPT", std::nullopt, WalkRefusal::ForeignLink, ReplaceFailure::ForeignLink},
    {"a FIFO",
     [](LinkSandbox& t) { ASSERT_EQ(::mkfifo(t.dir.file("QUIVELON.OPT").c_str(), 0666), 0); },
     "QUIVELON.OPT", std::nullopt, WalkRefusal::NotRegular, ReplaceFailure::NotRegular},
    {"a device, by an own link", [](LinkSandbox& t) { t.link("QUIVELON.OPT", "/dev/null", kMe); },
     "QUIVELON.OPT", std::nullopt, WalkRefusal::NotRegular, ReplaceFailure::NotRegular},
};

TEST(LinkRule, TheLoadReadsOnlyWhatTheRuleFollows) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's links";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LinkSandbox t;
    c.make(t);
    // Taken after the layout is built and before the first DOS call, so any difference later is
    // the load's doing.
    const auto before = snapshot(t.dir.path());
    DosFile f;
    HeldName held;
    t.dos.assign(f, t.dos_name(c.dos_name));
    t.dos.reset_held(f, held, kRecord);
    EXPECT_EQ(t.dos.last_refusal(), c.refusal);
    EXPECT_EQ(t.dos.IORESULT(), c.reached ? kDosOk : kDosAccessDenied);
    EXPECT_EQ(f.is_open(), c.reached.has_value());
    EXPECT_EQ(held.held(), c.reached.has_value());
    if (c.reached) {
      std::string got(kRecord, '\0');
      t.dos.read_record(f, got.data());
      EXPECT_EQ(got, kOld);
      // The held path is the file at the end of the links, not the name that was asked for.
      EXPECT_EQ(held.path(), t.dir.file(*c.reached).string());
      t.dos.close(f);
    }
    EXPECT_EQ(snapshot(t.dir.path()), before);
    // A HeldName outlasts the close of its file, so it is released before the descriptors are
    // counted.
    held.release();
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
}

TEST(LinkRule, TheSaveReplacesOnlyWhatTheRuleFollows) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's links";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LinkSandbox t;
    c.make(t);
    const auto before = snapshot(t.dir.path());
    // This form is given no held name, so the walk alone decides, as it did for the load.
    const ReplaceOutcome r = t.dos.replace_file(t.dos_name(c.dos_name), kNew.data(), kNew.size());
    EXPECT_EQ(r.failure, c.failure);
    if (c.reached) {
      EXPECT_EQ(t.dos.IORESULT(), kDosOk);
      EXPECT_EQ(t.dir.read(*c.reached), kNew);
      struct stat st {};
      ASSERT_EQ(::stat(t.dir.file(*c.reached).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kOther);  // the owner of the file it replaced
    } else {
      EXPECT_EQ(t.dos.IORESULT(), kDosAccessDenied);
      // Equal snapshots also rule out a temporary file left behind by the refused save.
      EXPECT_EQ(snapshot(t.dir.path()), before);
    }
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
}

// A socket cannot be made by the table's own steps: it lives as long as its descriptor.
TEST(LinkRule, ASocketIsNotARegularFile) {
  LinkSandbox t;
  BoundSocket socket(t.dir.file("QUIVELON.OPT"));
  DosFile f;
  HeldName held;
  t.dos.assign(f, t.dos_name("QUIVELON.OPT"));
  t.dos.reset_held(f, held, kRecord);
  EXPECT_EQ(t.dos.last_refusal(), WalkRefusal::NotRegular);
  EXPECT_EQ(t.dos.IORESULT(), kDosAccessDenied);
  const ReplaceOutcome r = t.dos.replace_file(t.dos_name("QUIVELON.OPT"), kNew.data(), kNew.size());
  EXPECT_EQ(r.failure, ReplaceFailure::NotRegular);
  // lstat looks at the name itself: the refused save has to leave the socket in place, not a
  // regular file.
  struct stat st {};
  ASSERT_EQ(::lstat(t.dir.file("QUIVELON.OPT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

// The name is given to a FIFO between the walk's look and its open: the open does not
// block, and the descriptor's own type refuses it. Were the open to block, the test opens
// the other end to free it, and fails.
TEST(LinkRule, AFileSwappedForAFifoAfterTheLookIsRefusedWithoutBlocking) {
  LinkSandbox t;
  t.dir.write("QUIVELON.OPT", kOld);
  const std::string path = t.dir.file("QUIVELON.OPT").string();
  // Runs once the walk has looked at the name, so the look sees a regular file and the open that
  // follows finds the FIFO.
  t.fs.change_after(HostOp::Stat, "QUIVELON.OPT", [&] {
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  });
  // On a thread of its own, so that the test can give up waiting. The file and the held name live
  // inside the lambda and are gone by the time get() returns, which the descriptor count below
  // relies on.
  std::future<WalkRefusal> refusal = std::async(std::launch::async, [&] {
    DosFile f;
    HeldName held;
    t.dos.assign(f, t.dos_name("QUIVELON.OPT"));
    t.dos.reset_held(f, held, kRecord);
    return t.dos.last_refusal();
  });
  // Without the other end opened here, a blocked load would keep get() waiting for ever, and the
  // failure would never be reported.
  if (refusal.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ::close(::open(path.c_str(), O_RDWR | O_NONBLOCK));
    ADD_FAILURE() << "the open blocked on the FIFO";
  }
  EXPECT_EQ(refusal.get(), WalkRefusal::NotRegular);
  EXPECT_EQ(t.fs.open_descriptors(), 0u);
}

// What the load held is what the save may replace: anything else under the name by then,
// a link to my file above all, is left as it is.
TEST(LinkRule, TheSaveLeavesANameThatNoLongerHoldsWhatWasRead) {
  // file_at_load chooses whether the load finds a file or an empty name; swap then changes what is
  // there before the save.
  struct Swap {
    const char* name;
    bool file_at_load;
    std::function<void(LinkSandbox&)> swap;
  };
  const Swap swaps[] = {
      {"a link to my file where the file was", true,
       [](LinkSandbox& t) {
         fs::remove(t.dir.file("QUIVELON.OPT"));
         t.link("QUIVELON.OPT", "mine.opt", kOther);
       }},
      {"another regular file", true,
       [](LinkSandbox& t) {
         t.file("other.opt", kOther, "another record");
         // The rename puts a different file under the same name, so a check that merely finds a
         // regular file there would not notice.
         fs::rename(t.dir.file("other.opt"), t.dir.file("QUIVELON.OPT"));
       }},
      {"a link to my file where there was nothing", false,
       [](LinkSandbox& t) { t.link("QUIVELON.OPT", "mine.opt", kOther); }},
      {"a file where there was nothing", false,
       [](LinkSandbox& t) { t.file("quivelon.opt", kOther, "another record"); }},
      {"nothing where the file was", true,
       [](LinkSandbox& t) { fs::remove(t.dir.file("QUIVELON.OPT")); }},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's links";
  for (const Swap& s : swaps) {
    SCOPED_TRACE(s.name);
    LinkSandbox t;
    t.dir.write("mine.opt", kOld);
    if (s.file_at_load) t.dir.write("QUIVELON.OPT", kOld);
    DosFile f;
    HeldName held;
    // Loaded in lower case and saved in upper case: both spellings have to lead to the same entry.
    t.dos.assign(f, t.dos_name("quivelon.opt"));
    t.dos.reset_held(f, held, kRecord);
    t.dos.close(f);
    // In Turbo Pascal, IOResult hands over the pending status and clears it, so the one checked
    // after the save is the save's own.
    t.dos.IORESULT();
    // True for an empty name as well: that nothing was there is also held, and a file that appears
    // later counts as a change.
    ASSERT_TRUE(held.held());
    s.swap(t);
    const auto before = snapshot(t.dir.path());
    const ReplaceOutcome r =
        t.dos.replace_file(t.dos_name("QUIVELON.OPT"), held, kNew.data(), kNew.size());
    // The held name decides here: even a foreign link, which the table expects as ForeignLink, is
    // reported as Replaced.
    EXPECT_EQ(r.failure, ReplaceFailure::Replaced);
    EXPECT_EQ(t.dos.IORESULT(), kDosAccessDenied);
    EXPECT_EQ(snapshot(t.dir.path()), before);
    EXPECT_TRUE(temporaries(t.dir).empty());
  }
}

// Nothing swapped: the held name is replaced, and a new file takes the save's spelling.
TEST(LinkRule, TheSaveReplacesTheNameItHeld) {
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists);
    LinkSandbox t;
    if (exists) t.dir.write("QUIVELON.OPT", kOld);
    DosFile f;
    HeldName held;
    t.dos.assign(f, t.dos_name("quivelon.opt"));
    t.dos.reset_held(f, held, kRecord);
    t.dos.close(f);
    t.dos.IORESULT();
    EXPECT_TRUE(
        t.dos.replace_file(t.dos_name("QUIVELON.OPT"), held, kNew.data(), kNew.size()).ok());
    // Exactly one entry: no temporary file and no second spelling beside it. If the file existed
    // it keeps its name; if not, the save's upper case is used and not the load's lower case.
    EXPECT_EQ(t.dir.names(), std::vector<std::string>{"QUIVELON.OPT"});
    EXPECT_EQ(t.dir.read("QUIVELON.OPT"), kNew);
  }
}

}  // namespace

// The data folder (-C DIR, or the folder the search found) is the user's own choice: a link
// on its way is taken, whoever owns it; the rule starts below it.
TEST(LinkRule, TheDataFolderIsTakenAsGivenThroughAnyLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's links";
  LinkSandbox t;
  t.folder("real", kMe);
  t.file("real/QUIVELON.OPT", kMe);
  // The same shape as the table's foreign folder link to my folder, which is refused there; here
  // it lies above the starting point and is passed.
  t.link("given", "real", kOther);
  t.dos.set_current_directory(t.dir.file("given").string(), kSandboxProgram);
  DosFile f;
  HeldName held;
  t.dos.assign(f, t.dos_name("QUIVELON.OPT"));
  t.dos.reset_held(f, held, kRecord);
  EXPECT_EQ(t.dos.IORESULT(), kDosOk);
  t.dos.close(f);
  EXPECT_TRUE(t.dos.replace_file(t.dos_name("QUIVELON.OPT"), held, kNew.data(), kNew.size()).ok());
  EXPECT_EQ(t.dir.read("real/QUIVELON.OPT"), kNew);
  // The save went through the link into the real folder and did not put anything in the link's
  // place.
  EXPECT_TRUE(fs::is_symlink(t.dir.file("given")));
}
