// Typed files: the result codes, short records, the pending-code rule, descriptors.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/dos_testing.h"
#include "tests/platform/dos_sandbox.h"

namespace {

// Most tests use this record length, and their data is sized around it: ten bytes fall short of a
// record, and a transfer of 30 leaves 7 to fetch.
constexpr std::uint16_t kRec = 37;

// The operation counts as much as the errno: EISDIR is 5 from an open but 100 from a read, and a
// rename gives 5 for EACCES but 101 for EIO.
TEST(DosCodeFor, MapsHostErrorsByOneTable) {
  struct Case {
    HostOp op;
    int err;
    std::uint16_t code;
  };
  const Case cases[] = {
      {HostOp::Open, ENOENT, 2},    {HostOp::Open, ENOTDIR, 3},   {HostOp::Open, ENAMETOOLONG, 3},
      {HostOp::Open, ELOOP, 3},     {HostOp::Open, EMFILE, 4},    {HostOp::Open, ENFILE, 4},
      {HostOp::Open, EACCES, 5},    {HostOp::Open, EPERM, 5},     {HostOp::Open, EROFS, 5},
      {HostOp::Open, EISDIR, 5},    {HostOp::Open, ENOSPC, 101},  {HostOp::Open, EDQUOT, 101},
      {HostOp::Read, EIO, 100},     {HostOp::Read, EISDIR, 100},  {HostOp::Write, ENOSPC, 101},
      {HostOp::Write, EDQUOT, 101}, {HostOp::Write, EIO, 101},    {HostOp::Fsync, EIO, 101},
      {HostOp::Close, EIO, 101},    {HostOp::Rename, EIO, 101},   {HostOp::Rename, EACCES, 5},
      {HostOp::SyncDir, EIO, 101},  {HostOp::Truncate, EIO, 101}, {HostOp::Lock, EWOULDBLOCK, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(c.op) << " errno " << c.err);
    EXPECT_EQ(dos_code_for(c.op, c.err), c.code);
  }
}

using Prepare = std::function<void(DosSandbox&)>;
using Open = std::function<void(Dos&, DosFile&)>;

// The name and mode are captured by value, so the returned function can be kept in a case table
// after the arguments are gone. It leaves the result code for the caller to read.
Open reset_as(const std::string& name, FileMode mode) {
  return [=](Dos& d, DosFile& f) {
    d.assign(f, name);
    d.reset(f, kRec, mode);
  };
}

Prepare inject(HostOp op, int err) {
  return [=](DosSandbox& t) { t.fs.fail(op, err); };
}

// Each row has a sandbox of its own, prepared before the open, so no fault or file carries over to
// the next row.
TEST(DosFiles, OpenFailuresSetTheirCodes) {
  struct Case {
    const char* name;
    Prepare setup;
    Open open;
    std::uint16_t code;
    const char* content_after;  // F.DAT afterwards, when it matters
  };
  auto none = [](DosSandbox&) {};
  auto make_dir = [](DosSandbox& t) { std::filesystem::create_directory(t.dir.file("F.DAT")); };
  auto read_only = [](DosSandbox& t) {
    t.dir.write("F.DAT", "old");
    t.chmod("F.DAT", 0444);
  };
  Open reset_rw = reset_as("F.DAT", FileMode::ReadWrite);
  Open reset_ro = reset_as("F.DAT", FileMode::ReadOnly);
  Open rewrite = [](Dos& d, DosFile& f) {
    d.assign(f, "F.DAT");
    DosTesting::rewrite(d, f, kRec);
  };
  // The three read-only file rows differ just in how the file is opened: a reset that asks for
  // reading alone succeeds, and the two refused opens must leave the old bytes, so a rewrite may
  // not truncate first.
  const Case cases[] = {
      {"missing file", none, reset_ro, 2, nullptr},
      {"missing directory", none, reset_as("NODIR\\F.DAT", FileMode::ReadWrite), 3, nullptr},
      {"file on the way", [](DosSandbox& t) { t.dir.write("A.DAT", "x"); },
       reset_as("A.DAT\\F.DAT", FileMode::ReadOnly), 3, nullptr},
      {"other drive", none, reset_as("D:\\F.DAT", FileMode::ReadOnly), 3, nullptr},
      {"directory, read-only reset", make_dir, reset_ro, 5, nullptr},
      {"directory, reset", make_dir, reset_rw, 5, nullptr},
      {"directory, rewrite", make_dir, rewrite, 5, nullptr},
      {"read-only file, rewrite", read_only, rewrite, 5, "old"},
      {"read-only file, read-write reset", read_only, reset_rw, 5, "old"},
      {"read-only file, read-only reset", read_only, reset_ro, 0, "old"},
      {"no descriptor left", inject(HostOp::Open, EMFILE), rewrite, 4, nullptr},
      {"host denies", inject(HostOp::Open, EACCES), rewrite, 5, nullptr},
      {"disk full at create", inject(HostOp::Open, ENOSPC), rewrite, 101, nullptr},
      {"lookup denied", inject(HostOp::Stat, EACCES), reset_ro, 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosSandbox t;
    c.setup(t);
    DosFile f;
    c.open(t.dos, f);
    // Reading IORESULT also clears it, so the code read after the close below is the close's own:
    // 0 for a file that was open, 103 for one whose open failed.
    EXPECT_EQ(t.dos.IORESULT(), c.code);
    EXPECT_EQ(f.is_open(), c.code == 0);
    if (c.content_after != nullptr) {
      EXPECT_EQ(t.dir.read("F.DAT"), c.content_after);
    }
    t.dos.close(f);
    EXPECT_EQ(t.dos.IORESULT(), c.code == 0 ? 0 : 103);
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
}

// A plain read-only open of a FIFO waits for a writer, and there is none here.
TEST(DosFiles, FifoIsRefusedWithoutBlocking) {
  DosSandbox t;
  ASSERT_EQ(::mkfifo(t.dir.file("F.DAT").c_str(), 0666), 0);
  DosFile f;
  reset_as("F.DAT", FileMode::ReadOnly)(t.dos, f);
  EXPECT_EQ(t.dos.IORESULT(), 5);
}

// The name is given to a FIFO between the look and the open: the open does not block and
// the descriptor's own type refuses it. Were the open to block, the test opens the other
// end to free it, and fails.
TEST(DosFiles, AFileSwappedForAFifoAfterItsStatIsRefusedWithoutBlocking) {
  DosSandbox t;
  t.dir.write("F.DAT", "a regular file when looked at");
  const std::string path = t.dir.file("F.DAT").string();
  t.fs.change_after(HostOp::Stat, "F.DAT", [&] {
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  });
  // The first pass leaves a FIFO under the name, so the second begins with one already there.
  for (FileMode mode : {FileMode::ReadOnly, FileMode::ReadWrite}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // The open runs on its own thread so that this one can time it. The file is destroyed before
    // the future becomes ready, which is why the descriptor count after get() can be exact.
    std::future<std::uint16_t> code = std::async(std::launch::async, [&] {
      DosFile f;
      reset_as("F.DAT", mode)(t.dos, f);
      return t.dos.IORESULT();
    });
    // Opening with O_RDWR makes the test both reader and writer of the FIFO, which releases a
    // waiting open; without that, get() below would hang.
    if (code.wait_for(std::chrono::seconds(1)) == std::future_status::timeout) {
      ::close(::open(path.c_str(), O_RDWR | O_NONBLOCK));
      ADD_FAILURE() << "the open blocked on the FIFO";
    }
    EXPECT_EQ(code.get(), 5);
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
}

TEST(DosFiles, ShortRecordFillsTheStartAndLeavesTheRest) {
  DosSandbox t;
  t.dir.write("F.DAT", "0123456789");
  DosFile f;
  // The lower-case name finds F.DAT, as the lookup ignores case.
  reset_as("f.dat", FileMode::ReadOnly)(t.dos, f);
  // The filler is no digit of the file, so the 27 bytes that the read must not touch can be told
  // from the ten it delivers.
  std::vector<std::uint8_t> dst(kRec, 0xEE);
  t.dos.read_record(f, dst.data());
  EXPECT_EQ(t.dos.IORESULT(), 100);
  EXPECT_EQ(std::string(dst.begin(), dst.begin() + 10), "0123456789");
  EXPECT_EQ(std::vector<std::uint8_t>(dst.begin() + 10, dst.end()),
            std::vector<std::uint8_t>(kRec - 10, 0xEE));
  t.dos.read_record(f, dst.data());  // at the end: nothing comes
  EXPECT_EQ(t.dos.IORESULT(), 100);
  EXPECT_EQ(dst[0], '0');
}

// The file holds 40 bytes, so the read ends because the record is full and not because the file
// is. The first transfer brings 30 bytes and the second the other 7; the z at index 36 shows that
// the second part landed after the first.
TEST(DosFiles, ReadTakesAWholeRecordOverShortTransfers) {
  DosSandbox t;
  std::string content(kRec + 3, 'r');
  content[kRec - 1] = 'z';
  t.dir.write("F.DAT", content);
  t.fs.short_transfer(HostOp::Read, 30);
  DosFile f;
  reset_as("F.DAT", FileMode::ReadOnly)(t.dos, f);
  std::vector<std::uint8_t> dst(kRec, 0);
  t.dos.read_record(f, dst.data());
  EXPECT_EQ(t.dos.IORESULT(), 0);
  EXPECT_EQ(std::string(dst.begin(), dst.end()), content.substr(0, kRec));
  EXPECT_EQ(t.fs.count(HostOp::Read), 2u);
}

TEST(DosFiles, TransferFailuresSetTheirCodes) {
  struct Case {
    const char* name;
    FaultRule rule;
    bool writing;
    std::uint16_t code;
  };
  // In the short write row the errno is 0 and 5 is the number of bytes taken: part of a record
  // written is a failure even when the host reports no error.
  const Case cases[] = {
      {"read error", {HostOp::Read, 1, EIO, 0, {}}, false, 100},
      {"disk full", {HostOp::Write, 1, ENOSPC, 0, {}}, true, 101},
      {"short write", {HostOp::Write, 1, 0, 5, {}}, true, 101},
      {"write fault", {HostOp::Write, 1, EIO, 0, {}}, true, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosSandbox t;
    // A whole record is on disk, so the 100 in the read row comes from the fault and not from a
    // short file.
    t.dir.write("F.DAT", std::string(kRec, 'a'));
    t.fs.add(c.rule);
    DosFile f;
    t.dos.assign(f, "F.DAT");
    std::vector<std::uint8_t> rec(kRec, 'b');
    if (c.writing) {
      DosTesting::rewrite(t.dos, f, kRec);
      DosTesting::write_record(t.dos, f, rec.data());
    } else {
      t.dos.reset(f, kRec, FileMode::ReadOnly);
      t.dos.read_record(f, rec.data());
    }
    EXPECT_EQ(t.dos.IORESULT(), c.code);
    // A failed transfer leaves the file open, so this close succeeds.
    t.dos.close(f);
    EXPECT_EQ(t.dos.IORESULT(), 0);
  }
}

// Even when the host's close fails, the file counts as closed and its descriptor is given up, so
// there is nothing left to close again.
TEST(DosFiles, CloseFailureIsAWriteError) {
  DosSandbox t;
  t.fs.fail(HostOp::Close, EIO);
  DosFile f;
  t.dos.assign(f, "F.DAT");
  DosTesting::rewrite(t.dos, f, kRec);
  t.dos.close(f);
  EXPECT_EQ(t.dos.IORESULT(), 101);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(t.fs.open_descriptors(), 0u);
}

TEST(DosFiles, OperationsOnAFileNotOpenSet103AndTouchNothing) {
  DosSandbox t;
  DosFile f;
  t.dos.assign(f, "F.DAT");
  std::vector<std::uint8_t> rec(kRec, 7);
  t.dos.read_record(f, rec.data());
  EXPECT_EQ(t.dos.IORESULT(), 103);
  EXPECT_EQ(rec, std::vector<std::uint8_t>(kRec, 7));
  DosTesting::write_record(t.dos, f, rec.data());
  EXPECT_EQ(t.dos.IORESULT(), 103);
  t.dos.close(f);
  EXPECT_EQ(t.dos.IORESULT(), 103);
  EXPECT_FALSE(t.dir.exists("F.DAT"));
}

TEST(DosFiles, ReadOnlyResetCannotWrite) {
  DosSandbox t;
  t.dir.write("F.DAT", std::string(kRec, 'a'));
  DosFile f;
  reset_as("F.DAT", FileMode::ReadOnly)(t.dos, f);
  std::vector<std::uint8_t> rec(kRec, 'b');
  DosTesting::write_record(t.dos, f, rec.data());
  // The file is open, so the code is that of a failed write and not the 103 of a file not open.
  EXPECT_EQ(t.dos.IORESULT(), 101);
  t.dos.close(f);
  EXPECT_EQ(t.dir.read("F.DAT"), std::string(kRec, 'a'));
}

TEST(DosFiles, PendingCodeStaysUntilAnOperationFailsItself) {
  DosSandbox t;
  DosFile missing, out;
  reset_as("NONE.DAT", FileMode::ReadOnly)(t.dos, missing);
  // Unlike IORESULT, pending() looks at the code without clearing it, so the same 2 can be checked
  // again further down.
  ASSERT_EQ(t.dos.pending(), 2);
  // The following operations run and succeed: the first failure stays pending.
  std::vector<std::uint8_t> rec(kRec, 'n');
  t.dos.assign(out, "NEW.DAT");
  DosTesting::rewrite(t.dos, out, kRec);
  DosTesting::write_record(t.dos, out, rec.data());
  t.dos.close(out);
  EXPECT_EQ(t.dos.pending(), 2);
  EXPECT_EQ(t.dir.read("NEW.DAT"), std::string(kRec, 'n'));
  // One that fails itself overwrites it.
  t.dos.read_record(missing, rec.data());
  // The file that never opened gives 103, which takes the place of the 2; reading it clears it,
  // hence the 0 next.
  EXPECT_EQ(t.dos.IORESULT(), 103);
  EXPECT_EQ(t.dos.IORESULT(), 0);
}

// A new file is the user's alone, however open the umask; a narrower one narrows it.
TEST(DosFiles, RewriteCreatesPrivatelyAndTruncates) {
  DosSandbox t;
  DosFile f;
  // The mode is 0600 less the mask's bits: 022 takes nothing from it, and 0277 takes the owner's
  // write bit and leaves 0400. The write still succeeds there, since permission is checked at the
  // open that creates the file.
  const std::pair<mode_t, unsigned> masks[] = {{0, 0600}, {022, 0600}, {0277, 0400}};
  for (const auto& [mask, mode] : masks) {
    SCOPED_TRACE(mask);
    // A name for each mask makes each file a new one; an existing file would keep the mode it had.
    // The mask is printed in decimal, so 022 gives New18.Dat.
    const std::string name = "New" + std::to_string(mask) + ".Dat";
    // The umask belongs to the whole process, so it is put back before the checks.
    const mode_t old_mask = ::umask(mask);
    t.dos.assign(f, name);
    DosTesting::rewrite(t.dos, f, 4);
    DosTesting::write_record(t.dos, f, "abcd");
    t.dos.close(f);
    ::umask(old_mask);
    EXPECT_EQ(t.dos.IORESULT(), 0);
    EXPECT_EQ(t.mode_of(name), mode);
  }

  // The other spelling must reach the existing file and empty it: four bytes remain of the longer
  // text, and no second file appears.
  t.dir.write("OLD.DAT", "a longer old content");
  t.dos.assign(f, "old.dat");
  DosTesting::rewrite(t.dos, f, 4);
  DosTesting::write_record(t.dos, f, "wxyz");
  t.dos.close(f);
  EXPECT_EQ(t.dos.IORESULT(), 0);
  EXPECT_EQ(t.dir.read("OLD.DAT"), "wxyz");
  EXPECT_FALSE(t.dir.exists("old.dat"));
}

TEST(DosFiles, ResetOfAnOpenFileAndTheDestructorLeaveNoDescriptor) {
  TempDir dir;
  dir.write("F.DAT", "x");
  // Declared outside the block, so that it outlives the Dos that uses it and can still count
  // descriptors once the file is destroyed.
  FaultHostFs fs;
  {
    Dos dos;
    dos.set_host_fs(fs);
    dos.set_current_directory(dir.str(), kSandboxProgram);
    DosFile f;
    dos.assign(f, "F.DAT");
    dos.reset(f, 1, FileMode::ReadOnly);
    // The second reset must give up the first one's descriptor, or the count would be 2.
    dos.reset(f, 1, FileMode::ReadOnly);
    EXPECT_EQ(fs.open_descriptors(), 1u);
  }
  EXPECT_EQ(fs.open_descriptors(), 0u);
}

TEST(DosFiles, BareNamesThatCouldLeaveTheDirectoryNeverReachTheHost) {
  // Separators of both kinds, a drive colon, a parent folder, an empty name and control characters
  // are refused with the code of a missing file.
  const char* const refused[] = {"..\\QUIVELON.OPT", "SUB/X.PIC", "C:X.PIC", "..", "",
                                 "A\x01.PIC",        "A\x7F.PIC", "\\X.PIC"};
  for (const char* name : refused) {
    SCOPED_TRACE(testing::PrintToString(std::string(name)));
    DosSandbox t;
    DosFile f;
    t.dos.reset_bare(f, t.dos.FEXPAND("") + "\\", name, 256, FileMode::ReadOnly);
    EXPECT_EQ(t.dos.IORESULT(), 2);
    EXPECT_FALSE(f.is_open());
    EXPECT_TRUE(t.fs.calls().empty());
  }
}

TEST(DosFiles, BareNameOpensBesideThePrefix) {
  DosSandbox t;
  t.dir.write("quiv0001.pic", "picture");
  DosFile f;
  t.dos.reset_bare(f, t.dos.FEXPAND("") + "\\", "QUIV0001.PIC", 7, FileMode::ReadOnly);
  std::string got(7, '\0');
  t.dos.read_record(f, got.data());
  t.dos.close(f);
  // One check covers all three calls, because a failure in an earlier one would still be pending.
  EXPECT_EQ(t.dos.IORESULT(), 0);
  EXPECT_EQ(got, "picture");
}

}  // namespace
