// The options file: loads of every length, saves byte for byte, and the safe save, the
// kept edits, the read-only load and the shut gate of a file that cannot be read.

#include "quiveopt/options_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/picture_show.h"
#include "platform/testing/fault_host_fs.h"
#include "quiveopt/help.h"
#include "quiveopt/menu.h"
#include "tests/program/program_run.h"
#include "tests/support/child_process.h"
#include "tests/support/read_tally.h"
#include "tests/support/temporaries.h"

namespace fs = std::filesystem;

namespace {

// Where the note of a save is expected to start; columns count from 0, as ProgramRun's screen
// readers count them.
constexpr int kNoteRow = 22;
constexpr int kNoteCol = 22;

// 37 bytes that differ from each other and from a zeroed record.
std::string distinct_bytes() {
  // The values run from 0x41 to 0x65, so none equals the 0xEE that the length test fills the
  // record with, and a byte taken from the file can be told from one left alone.
  std::string out;
  for (int i = 0; i < 37; ++i) out += static_cast<char>(0x41 + i);
  return out;
}

// The mask keeps the permission, set-id and sticky bits and drops the file type. stat follows a
// symbolic link, so a link gives its target's mode; after a failed stat the zeroed struct gives 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// GET_PARMS on its own, with the data directory of `run`.
struct Loader {
  explicit Loader(ProgramRun& r) : run(r) { set_program_path(s, kProgramName); }
  std::string record() const { return record_bytes(s.OPT_RECORD); }

  ProgramRun& run;
  // Built from `run`, so `run` has to stay declared above it: members are initialised in the order
  // of their declaration. The ProgramRun must outlive the Loader.
  ProgramState s{*run.pc};
};

// Cuts a 40-byte text to each length from 0 to 40 and loads it. The lower-case file name must be
// found as well.
TEST(LoadOptions, TakesAsManyBytesAsTheFileHasUpTo37) {
  const std::string bytes = distinct_bytes() + "xyz";
  for (std::size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    ProgramRun run;
    run.dir.write("quivelon.opt", bytes.substr(0, n));
    Loader load(run);
    // A fill that the file never holds shows which bytes the load leaves untouched; over a zeroed
    // record, a load that cleared the rest would pass too.
    std::memset(static_cast<void*>(&load.s.OPT_RECORD), 0xEE, sizeof load.s.OPT_RECORD);
    GET_PARMS(load.s);
    const std::size_t taken = std::min<std::size_t>(n, 37);
    // With n = 10, ten file bytes are followed by 27 of the fill; with n = 40, the 37 record bytes
    // are there and "xyz" is ignored.
    EXPECT_EQ(load.record(), bytes.substr(0, taken) + std::string(37 - taken, '\xEE'));
    EXPECT_FALSE(load.s.options_unreadable);
    // A short read is no error, and no DOS code may stay pending for a later check to trip over.
    EXPECT_EQ(run.pc->dos.pending(), kDosOk);
  }
}

// A file of any size costs one record's read: a 4 GiB one (sparse) loads as its first 37
// bytes, and its save writes the record in their place.
TEST(LoadOptions, AFileOfFourGigabytesCostsOneRecord) {
  ProgramRun run;
  run.write_options(sample_options());
  // 4 << 30 is 2^32, whose low 32 bits are all zero, so a size cut to 32 bits would pass for an
  // empty file. The shift needs the wide type, as it overflows a 32-bit int.
  std::filesystem::resize_file(run.dir.file("QUIVELON.OPT"), std::uintmax_t{4} << 30);
  ReadTally tally;
  run.pc->dos.set_host_fs(tally);
  Loader load(run);
  GET_PARMS(load.s);
  // The tally counts what the host file system read, so a load that ran through the whole file
  // would fail here even with the right record.
  EXPECT_EQ(tally.bytes(), 37u);
  EXPECT_EQ(load.record(), record_bytes(sample_options()));
  EXPECT_FALSE(load.s.options_unreadable);
}

TEST(LoadOptions, AShortFileGuardsWithWhatItHolds) {
  // The password "pw" lies at offsets 23 to 25; before that the zeroed record's empty one.
  const std::string file = record_bytes(sample_options("pw"));
  // At 24 and 25 bytes neither entry passes: the length byte at offset 23 already says two
  // characters, but the password is not there in full.
  for (std::size_t n = 0; n <= 37; ++n) {
    SCOPED_TRACE(n);
    ProgramRun empty_entry;
    empty_entry.dir.write("QUIVELON.OPT", file.substr(0, n));
    // Up to n = 23 the length byte is missing, so the zeroed record's empty password lets Enter
    // through to the menu, which waits for more keys. From n = 24 the length is 2 and Enter alone
    // ends the program.
    EXPECT_EQ(empty_entry.run("\\r").state, n < 24 ? RunState::Waiting : RunState::Exited);
    ProgramRun right_entry;
    right_entry.dir.write("QUIVELON.OPT", file.substr(0, n));
    // The last character lies at offset 25, so 26 bytes are the least with which "pw" matches.
    EXPECT_EQ(right_entry.run("pw\\r").state, n >= 26 ? RunState::Waiting : RunState::Exited);
  }
}

TEST(LoadOptions, NameLengthsAbove13LoadAndShowTheEighthCharacter) {
  // 14 is the first length beyond the field's 13 characters and 255 the largest a length byte can
  // hold.
  for (int length : {14, 100, 255}) {
    SCOPED_TRACE(length);
    OPT_RECORD_LAYOUT r = sample_options();
    r.OPT_FILE_NAME.len = static_cast<std::uint8_t>(length);
    ProgramRun run;
    run.write_options(r);
    EXPECT_EQ(run.run("\\r").state, RunState::Waiting);
    // The name's eighth character is the picture's digit, and it is shown although the length byte
    // is out of range.
    EXPECT_TRUE(run.shows(4, INPUT_START, "3   ", INPUT_COLOR));
  }
}

TEST(SaveOptions, WritesTheEditedRecordByteForByte) {
  OPT_RECORD_LAYOUT start = sample_options("pw");
  // The new name has 12 characters, so assigning it leaves position 13 as it was.
  start.OPT_FILE_NAME.at(13) = 0x5A;  // never set by the menu: saved as it is
  ProgramRun run;
  run.dir.write("QUIVELON.OPT", record_bytes(start) + "tail beyond the record");
  // After the password come pairs of selection and value: 1 takes picture 4, 2 palette 2, 3
  // direction i (stored as 0), 4 speed 12 and 5 activation 600. Then 8 saves and 9 leaves.
  const RunOutcome r = run.run("pw\\r1\\r4\\r2\\r2\\r3\\ri\\r4\\r12\\r5\\r600\\r8\\r9\\r");
  ASSERT_EQ(r.exit_code, 0);
  OPT_RECORD_LAYOUT want = start;
  want.OPT_FILE_NAME.assign("QUIV0004.PIC");
  want.OPT_PALETTE = 2;
  want.OPT_DIRECTION = 0;
  want.OPT_SPEED = 12;
  want.OPT_ACTIVATE = 600;
  // The comparison covers the whole file, so the tail must be gone: a save leaves exactly the 37
  // bytes of the record.
  EXPECT_EQ(run.options_file(), record_bytes(want));
  EXPECT_EQ(run.options_file()[13], '\x5A');
  EXPECT_TRUE(temporaries(run.dir).empty());
}

TEST(SaveOptions, TwiceWithoutAChangeGivesTheSameFile) {
  ProgramRun run;
  run.run("\\r2\\r6\\r8\\r");
  const std::string first = run.options_file();
  // Stops here if the first save wrote no full record; otherwise two equally broken results could
  // match below.
  ASSERT_EQ(first.size(), 37u);
  // The second run loads what the first one saved, since both use the same folder, and saves it
  // without an edit.
  run.run("\\r8\\r");
  EXPECT_EQ(run.options_file(), first);
}

// A killed save's temporary goes with the next save; a file of the DOS-era temporary name
// is somebody else's and stays.
TEST(SaveOptions, RemovesAStaleTemporaryOfItsOwnAndNoOtherFile) {
  ProgramRun run;
  const std::string stale = temporary_prefix() + "k1LLed";
  run.dir.write(stale, "left by a kill");
  run.dir.write("QUIVELON.$$$", "not ours");
  run.run("\\r8\\r9\\r");
  EXPECT_EQ(run.options_file().size(), 37u);
  EXPECT_FALSE(run.dir.exists(stale));
  EXPECT_EQ(run.dir.read("QUIVELON.$$$"), "not ours");
  EXPECT_TRUE(temporaries(run.dir).empty());
}

// A save ends in a rename that puts a new file in the old one's place. Name, mode and owner would
// then be those of the temporary unless the save carried them over.
TEST(SaveOptions, KeepsTheNameModeAndOwnerOfTheFileThere) {
  ProgramRun run;
  run.dir.write("quivelon.opt", record_bytes(sample_options()));
  fs::permissions(run.dir.file("quivelon.opt"), fs::perms(0640));
  // Giving a file to another user takes root, so the owner is checked only then; the mode is
  // checked for any user.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(run.dir.file("quivelon.opt").c_str(), 1234, 5678), 0);
  }
  run.run("\\r2\\r1\\r8\\r9\\r");
  EXPECT_FALSE(run.dir.exists("QUIVELON.OPT"));
  ASSERT_TRUE(run.dir.exists("quivelon.opt"));
  // Offset 14, right after the name's length byte and 13 characters, holds the palette that the
  // script set to 1.
  EXPECT_EQ(run.dir.read("quivelon.opt")[14], 1);
  EXPECT_EQ(mode_of(run.dir.file("quivelon.opt")), 0640u);
  if (root) {
    struct stat st {};
    ASSERT_EQ(::stat(run.dir.file("quivelon.opt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
}

TEST(SaveOptions, ANewFileIsPrivateAndGetsTheUpperCaseName) {
  ProgramRun run;
  // With an empty mask the 0600 checked below can only come from the mode the program asks for.
  // The mask belongs to the whole process, so it is put back right after the run.
  const mode_t mask = ::umask(0);
  run.run("\\r8\\r9\\r");
  ::umask(mask);
  ASSERT_TRUE(run.dir.exists("QUIVELON.OPT"));
  EXPECT_EQ(mode_of(run.dir.file("QUIVELON.OPT")), 0600u);
}

TEST(SaveOptions, FollowsASymbolicLink) {
  ProgramRun run;
  fs::create_directory(run.dir.file("real"));
  run.dir.write("real/options.dat", record_bytes(sample_options()));
  run.dir.write("real/QUIVELON.$$$", "another program's");
  // The target is relative, so it has to be resolved from the folder of the link.
  fs::create_symlink("real/options.dat", run.dir.file("QUIVELON.OPT"));
  run.run("\\r2\\r2\\r8\\r9\\r");
  EXPECT_TRUE(fs::is_symlink(run.dir.file("QUIVELON.OPT")));
  EXPECT_EQ(run.dir.read("real/options.dat")[14], 2);
  // The exact list shows that no temporary stays in the target's folder and that the other
  // program's file is not taken for a stale one.
  EXPECT_EQ(run.dir.names("real"), (std::vector<std::string>{"QUIVELON.$$$", "options.dat"}));
  EXPECT_EQ(run.dir.read("real/QUIVELON.$$$"), "another program's");
}

// Another user's link to my file is neither read nor followed: the menu opens on the
// record as it was before the load, and a save says why and changes nothing.
TEST(SaveOptions, RefusesAnotherUsersLinkAndChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's links";
  ProgramRun run;
  const std::string mine = record_bytes(sample_options());
  run.dir.write("mine.dat", mine);
  fs::create_symlink("mine.dat", run.dir.file("QUIVELON.OPT"));
  // lchown changes the owner of the link itself; chown would follow it and give away mine.dat
  // instead.
  ASSERT_EQ(::lchown(run.dir.file("QUIVELON.OPT").c_str(), kNobody, kNobody), 0);
  const RunOutcome r = run.run("\\r2\\r1\\r8\\r");
  EXPECT_EQ(r.state, RunState::Waiting);
  // The length 4 is needed: from the bare literal the string would end at its leading NUL and be
  // empty, and shows() is true for an empty text.
  EXPECT_TRUE(run.shows(4, INPUT_START, std::string("\0   ", 4), INPUT_COLOR))
      << run.text(4);  // a zeroed record: not the file's 3
  EXPECT_TRUE(run.shows(kNoteRow, kNoteCol,
                        "Options not saved: QUIVELON.OPT is another user's link", kSaveNoteColour))
      << run.text(kNoteRow);
  EXPECT_TRUE(fs::is_symlink(run.dir.file("QUIVELON.OPT")));
  EXPECT_EQ(run.dir.read("mine.dat"), mine);
  EXPECT_EQ(run.dir.names(), (std::vector<std::string>{"QUIVELON.OPT", "mine.dat"}));
}

// The file was replaced after the load (here right after the save took the folder's lock):
// the save leaves what is there now and says so, and the edits stay.
TEST(FailedSave, LeavesAFileReplacedSinceTheLoad) {
  FaultHostFs fault;
  ProgramRun run;
  run.pc->dos.set_host_fs(fault);
  run.write_options(sample_options());
  // The password makes this record differ from the loaded one, so an overwrite would show.
  const std::string theirs = record_bytes(sample_options("pw"));
  // The rename gives the name a different file. Writing into the existing one would change its
  // contents but not replace it.
  fault.change_after(HostOp::Lock, "", [&] {
    run.dir.write("other", theirs);
    fs::rename(run.dir.file("other"), run.dir.file("QUIVELON.OPT"));
  });
  run.run("\\r2\\r1\\r8\\r");
  EXPECT_TRUE(run.shows(kNoteRow, kNoteCol, "Options not saved: the options file was replaced",
                        kSaveNoteColour))
      << run.text(kNoteRow);
  EXPECT_TRUE(run.shows(5, INPUT_START, "1   ", INPUT_COLOR));
  EXPECT_EQ(run.options_file(), theirs);
  EXPECT_TRUE(temporaries(run.dir).empty());
}

TEST(SaveOptions, WritesInPlaceWhereNoTemporaryFileCanBeMade) {
  FaultHostFs fault;
  ProgramRun run;
  run.pc->dos.set_host_fs(fault);
  run.write_options(sample_options());
  // Being refused a temporary file is no reason to give up: the save then writes straight into the
  // options file. Running out of handles at the same open does fail the save, as the EMFILE case
  // of FailedSave expects.
  fault.add({HostOp::Open, 0, EACCES, 0, temporary_prefix()});
  run.run("\\r2\\r2\\r8\\r");
  EXPECT_EQ(run.options_file()[14], 2);
  // Forty blank cells where a note would start: the fallback counts as a plain success.
  EXPECT_TRUE(run.shows(kNoteRow, kNoteCol, std::string(40, ' '), kBlankAttr));
}

// A rename needs write access to the folder, not to the file it replaces, so a read-only file is
// kept only if the save looks at its mode. The test holds for root too, whom the mode bits would
// not stop.
TEST(ReadOnlyOptions, AreReadAndGuardedAndNeverOverwritten) {
  ProgramRun run;
  const std::string before = record_bytes(sample_options("key"));
  run.dir.write("QUIVELON.OPT", before);
  fs::permissions(run.dir.file("QUIVELON.OPT"), fs::perms(0444));
  EXPECT_EQ(run.run("\\r").exit_code, 0);  // the stored password holds

  const RunOutcome r = run.run("key\\r2\\r1\\r8\\r");
  EXPECT_EQ(r.state, RunState::Waiting);
  EXPECT_TRUE(run.shows(kNoteRow, kNoteCol, "Options not saved: read-only file", kSaveNoteColour));
  EXPECT_TRUE(run.shows(5, INPUT_START, "1   ", INPUT_COLOR));  // the edit stays
  EXPECT_EQ(run.options_file(), before);
  EXPECT_EQ(mode_of(run.dir.file("QUIVELON.OPT")), 0444u);
  EXPECT_TRUE(temporaries(run.dir).empty());
}

// A run whose host file system breaks as `rule` says, over the sample options.
struct FaultyRun {
  explicit FaultyRun(const FaultRule& rule) {
    run.pc->dos.set_host_fs(fault);
    // The text that FailedSave looks for once a later selection shows its help.
    run.dir.write("QUIVELON.HLP", "help one\r\n");
    run.write_options(sample_options());
    fault.add(rule);
  }
  // Declared before `run` so that it is destroyed after it: the run's DOS layer goes on using this
  // file system, which is also why a rule added after set_host_fs still counts.
  FaultHostFs fault;
  ProgramRun run;
};

TEST(FailedSave, KeepsTheOldFileAndTheEditsAndSaysWhy) {
  struct Case {
    const char* name;
    FaultRule rule;
    // The part of the note after "Options not saved: ".
    const char* note;
  };
  // The rules break a save at its different steps: lock, open, write, fsync, close and rename. The
  // short write carries no error code, yet must end in the same note as ENOSPC and EDQUOT.
  const Case cases[] = {
      {"disk full on the write", {HostOp::Write, 1, ENOSPC, 0, ""}, "disk full"},
      {"short write", {HostOp::Write, 1, 0, 10, ""}, "disk full"},
      {"quota on the write", {HostOp::Write, 1, EDQUOT, 0, ""}, "disk full"},
      {"I/O error on fsync", {HostOp::Fsync, 1, EIO, 0, ""}, "disk error"},
      {"I/O error on close", {HostOp::Close, 0, EIO, 0, temporary_prefix()}, "disk error"},
      {"no handle for the temporary",
       {HostOp::Open, 1, EMFILE, 0, temporary_prefix()},
       "too many open files"},
      {"another save holds the folder", {HostOp::Lock, 0, EWOULDBLOCK, 0, ""}, "busy"},
      {"rename refused", {HostOp::Rename, 1, EPERM, 0, ""}, "access denied"},
      {"rename on a dying disk", {HostOp::Rename, 1, EIO, 0, ""}, "disk error"},
  };
  const std::string before = record_bytes(sample_options());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string note = std::string("Options not saved: ") + c.note;
    // Each case gets two fresh runs, one that stops at the note and one that goes on, as the
    // further selection wipes the note that the first run checks.
    FaultyRun failed(c.rule);
    failed.run.run("\\r2\\r1\\r8\\r");
    EXPECT_TRUE(failed.run.shows(kNoteRow, kNoteCol, note, kSaveNoteColour))
        << failed.run.text(kNoteRow);
    EXPECT_TRUE(failed.run.shows(5, INPUT_START, "1   ", INPUT_COLOR));
    EXPECT_EQ(failed.run.options_file(), before);
    EXPECT_TRUE(temporaries(failed.run.dir).empty());

    // The next valid selection blanks the note; its help shows, so no code was left over.
    FaultyRun next(c.rule);
    next.run.run("\\r2\\r1\\r8\\r1\\r");
    // As many blanks as the note had characters, so no end of a longer note may stay behind.
    EXPECT_TRUE(next.run.shows(kNoteRow, kNoteCol, std::string(note.size(), ' '), kBlankAttr));
    EXPECT_TRUE(next.run.shows(16, 10, "help one", HELP_COLOR));
  }
}

TEST(FailedSave, TheNoteOutlastsRejectedSelectionsAndALaterSaveSucceeds) {
  // The rule strikes the first write alone, so a second save in the same run gets through.
  const FaultRule first_write_full{HostOp::Write, 1, ENOSPC, 0, ""};
  FaultyRun failed(first_write_full);
  // Selections 0 and x are both rejected and must not clear the note.
  failed.run.run("\\r2\\r1\\r8\\r0\\rx\\r");
  EXPECT_TRUE(
      failed.run.shows(kNoteRow, kNoteCol, "Options not saved: disk full", kSaveNoteColour));

  FaultyRun retried(first_write_full);
  // The second 8 saves the edit that the failed save kept in memory; palette 1 is not entered
  // again.
  retried.run.run("\\r2\\r1\\r8\\r0\\rx\\r8\\r");
  EXPECT_TRUE(retried.run.row_blank(kNoteRow));
  OPT_RECORD_LAYOUT want = sample_options();
  want.OPT_PALETTE = 1;
  EXPECT_EQ(retried.run.options_file(), record_bytes(want));
}

TEST(UnreadableOptions, KeepTheGateShutAndSayWhy) {
  enum class Standing { Record, Directory, Fifo, DeviceLink };
  struct Case {
    const char* name;
    Standing standing;  // what stands in the options file's place
    // Set only where a regular record stands and the host call has to fail; the other cases fail
    // by the kind of file alone.
    std::optional<FaultRule> rule;
    const char* reason;
  };
  const Case cases[] = {
      {"a directory of that name", Standing::Directory, std::nullopt, "Is a directory"},
      {"a FIFO", Standing::Fifo, std::nullopt, "not a regular file"},
      {"a link to a device", Standing::DeviceLink, std::nullopt, "not a regular file"},
      {"read error", Standing::Record, FaultRule{HostOp::Read, 1, EIO, 0, "QUIVELON.OPT"},
       "Input/output error"},
      {"open refused", Standing::Record, FaultRule{HostOp::Open, 1, EACCES, 0, "QUIVELON.OPT"},
       "Permission denied"},
      {"no file handle", Standing::Record, FaultRule{HostOp::Open, 1, EMFILE, 0, "QUIVELON.OPT"},
       "Too many open files"},
      {"stat fails", Standing::Record, FaultRule{HostOp::Stat, 0, EIO, 0, "QUIVELON.OPT"},
       "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultHostFs fault;
    ProgramRun run;
    run.pc->dos.set_host_fs(fault);
    const fs::path path = run.dir.file("QUIVELON.OPT");
    switch (c.standing) {
      case Standing::Record:
        run.write_options(sample_options());  // empty password: Enter would pass
        break;
      case Standing::Directory:
        fs::create_directory(path);
        break;
      case Standing::Fifo:
        // A plain open of a FIFO for reading waits until a writer comes, so a load that did not
        // check the kind of file could hang here.
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        break;
      case Standing::DeviceLink:
        // /dev/null reads as empty, and an empty file leaves the zeroed record, whose empty
        // password lets Enter through. The kind of file must be refused before its contents count.
        fs::create_symlink("/dev/null", path);
        break;
    }
    if (c.rule) fault.add(*c.rule);
    const RunOutcome r = run.run("\\r");
    EXPECT_EQ(r.exit_code, 1);  // a file that cannot be used
    // The prompt is still shown, so the failure does not tell itself apart before a password is
    // entered.
    EXPECT_TRUE(run.shows(24, 1, "Enter Password:", 15));
    EXPECT_NE(r.message.find("cannot read the options file"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(run.dir.str()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
  }
}

// The path comes from the file system: a folder named with an escape sequence must not
// reach the terminal as one.
TEST(UnreadableOptions, TheMessageWritesOutWhatAPathHoldsForATerminal) {
  ProgramRun run;
  // ESC ]0; up to the BEL sets a terminal's title, and 0x9B is the one-byte form of ESC [.
  const std::string folder = "title\x1b]0;owned\x07\x9b";
  // A directory in the options file's place makes the load fail, which brings the path into the
  // message.
  fs::create_directories(run.dir.file(folder) / "QUIVELON.OPT");
  run.pc->dos.set_current_directory(run.dir.file(folder).string(), kProgramName);
  const RunOutcome r = run.run("\\r");
  EXPECT_EQ(r.message, "quiveopt: cannot read the options file " + run.dir.str() +
                           "/title\\x1B]0;owned\\x07\\x9B/QUIVELON.OPT: Is a directory; the "
                           "options stay locked");
}

TEST(UnreadableOptions, AMissingFileIsTheFirstRunWithoutAMessage) {
  ProgramRun run;
  // The zeroed record's empty password accepts Enter, and 9 leaves. Unlike a file that cannot be
  // read, a missing one must not lock the user out.
  const RunOutcome r = run.run("\\r9\\r");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.message.empty());
}

}  // namespace
