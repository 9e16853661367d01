// The data folder: the search's order, the first run's copy of the installed folder (all or
// nothing), and the note for a folder that lacks some of the files.

#include "common/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/fault_host_fs.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Masking with 07777 drops the file type and keeps the permission bits with set-user, set-group
// and sticky, so a comparison with 0700 also notices one of those three. If stat fails the test is
// marked failed and the zeroed struct gives 0.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Each case sets up one state of the current folder and the environment. Where a source that comes
// earlier in the order can be used, the later ones are filled in too, so the result shows which
// one wins and not merely which one exists.
TEST(DataFolder, TheSearchTakesMinusCThenAFolderWithTheFilesThenTheUsersOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // what the current folder holds
    std::string given;               // -C
    // An unset variable (no value) and one set to the empty string are separate cases; both fall
    // through to the next choice, as a relative XDG_DATA_HOME does.
    std::optional<std::string> xdg, home, passwd;
    DataFolderSource source;
    std::string path;  // "." for the current folder; empty: none found
  };
  const std::optional<std::string> unset;
  // The file names mark the edges of what makes a data folder: quiv0009.pic does in lower case,
  // while QUIV0010.PIC, README and the help file alone do not, and the search goes on to the
  // user's own folder.
  const Case cases[] = {
      {"-C first",
       {"QUIVELON.OPT"},
       "/d/given",
       "/x",
       "/h",
       "/p",
       DataFolderSource::Given,
       "/d/given"},
      {"the options file here",
       {"QUIVELON.OPT"},
       "",
       "/x",
       "/h",
       "/p",
       DataFolderSource::Current,
       "."},
      {"a picture here, in lower case",
       {"quiv0009.pic"},
       "",
       "/x",
       "/h",
       "/p",
       DataFolderSource::Current,
       "."},
      {"the help file alone is no data folder",
       {"QUIVELON.HLP"},
       "",
       "/x",
       "/h",
       "/p",
       DataFolderSource::User,
       "/x/quiveopt"},
      {"other files only",
       {"README", "QUIV0010.PIC"},
       "",
       "/x",
       "/h",
       "/p",
       DataFolderSource::User,
       "/x/quiveopt"},
      {"XDG_DATA_HOME", {}, "", "/x", "/h", "/p", DataFolderSource::User, "/x/quiveopt"},
      {"XDG_DATA_HOME empty",
       {},
       "",
       "",
       "/h",
       "/p",
       DataFolderSource::User,
       "/h/.local/share/quiveopt"},
      {"XDG_DATA_HOME relative",
       {},
       "",
       "x",
       "/h",
       "/p",
       DataFolderSource::User,
       "/h/.local/share/quiveopt"},
      {"XDG_DATA_HOME unset",
       {},
       "",
       unset,
       "/h",
       "/p",
       DataFolderSource::User,
       "/h/.local/share/quiveopt"},
      {"HOME unset: the passwd entry's",
       {},
       "",
       unset,
       unset,
       "/p",
       DataFolderSource::User,
       "/p/.local/share/quiveopt"},
      {"HOME empty: the passwd entry's",
       {},
       "",
       unset,
       "",
       "/p",
       DataFolderSource::User,
       "/p/.local/share/quiveopt"},
      {"no home at all", {}, "", unset, unset, unset, DataFolderSource::User, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    for (const std::string& f : c.files) here.write(f, "x");
    const DataFolder found = find_data_folder(c.given, {here.path(), c.xdg, c.home, c.passwd});
    EXPECT_EQ(found.source, c.source);
    // With no home at all there is no path to compare: the search must give an error text instead.
    // The source was already checked above, so it is User here too.
    if (c.path.empty()) {
      EXPECT_NE(found.error, "");
      continue;
    }
    EXPECT_EQ(found.error, "");
    // The temporary folder's path is known only at run time, so the table writes "." for it.
    EXPECT_EQ(found.path, c.path == "." ? here.path() : fs::path(c.path));
  }
}

// A relative -C is taken from the current folder, as entering it does.
TEST(DataFolder, ARelativeMinusCIsTakenFromTheCurrentFolder) {
  const DataFolder found = find_data_folder("sub/dir", {"/work/here", {}, {}, {}});
  EXPECT_EQ(found.path, fs::path("/work/here/sub/dir"));
}

// An installed folder of three files, as `cmake --install` leaves it.
struct Installed {
  TempDir dir;
  // The three files differ in size and content, so a copy that mixed them up or stopped after the
  // first chunk would show when they are compared.
  Installed() {
    dir.write("QUIVELON.OPT", std::string(37, '\x01'));
    dir.write("QUIVELON.HLP", "help\r\n");
    dir.write("QUIV0001.PIC", std::string(70000, 'p'));  // more than one chunk of the copy
  }
};

// The home starts empty, so .local, .local/share and the data folder itself all have to be made on
// the way.
TEST(DataFolder, TheFirstRunCopiesTheInstalledFolderIntoPrivateNewFolders) {
  Installed installed;
  TempDir home;
  const fs::path folder = home.file(".local/share/quiveopt");
  // Starts with the opposite of the expected value, so the check below passes only if the call
  // sets it. The tests that expect false start with true for the same reason.
  bool made = false;
  EXPECT_EQ(make_data_folder(posix_host_fs(), folder, installed.dir.path(), made), "");
  EXPECT_TRUE(made);
  EXPECT_EQ(home.names(".local/share"), std::vector<std::string>{"quiveopt"}) << "no temporary";
  for (const std::string& name : installed.dir.names()) {
    EXPECT_EQ(home.read(".local/share/quiveopt/" + name), installed.dir.read(name)) << name;
  }
  EXPECT_EQ(home.names(".local/share/quiveopt"), installed.dir.names());
  // The parents are checked as well as the data folder: folders that the call had to create are
  // open to their owner alone.
  for (const char* made_dir : {".local", ".local/share", ".local/share/quiveopt"}) {
    EXPECT_EQ(mode_of(home.file(made_dir)), 0700u) << made_dir;
  }
  for (const std::string& name : installed.dir.names()) {
    EXPECT_EQ(mode_of(home.file(".local/share/quiveopt/" + name)), 0600u) << name;
  }
}

// A second program that got there first: its folder stays as it is, and ours goes.
TEST(DataFolder, AFolderThatArrivedMeanwhileIsTakenAsItIs) {
  Installed installed;
  TempDir parent;
  fs::create_directory(parent.file("quiveopt"));
  parent.write("quiveopt/QUIVELON.OPT", "theirs");
  bool made = true;
  // Finding the folder already there is no error: the text is empty and made comes back false,
  // which tells the caller that nothing was copied.
  EXPECT_EQ(make_data_folder(posix_host_fs(), parent.file("quiveopt"), installed.dir.path(), made),
            "");
  EXPECT_FALSE(made);
  EXPECT_EQ(parent.names(), std::vector<std::string>{"quiveopt"});
  // The help file and the picture are not merged into the other program's folder, and the listing
  // above shows that no temporary folder was left beside it.
  EXPECT_EQ(parent.names("quiveopt"), std::vector<std::string>{"QUIVELON.OPT"});
  EXPECT_EQ(parent.read("quiveopt/QUIVELON.OPT"), "theirs");
}

// A fill that fails at any step leaves neither the folder nor a part of it behind.
TEST(DataFolder, AFillThatFailsPartWayLeavesNothing) {
  struct Case {
    const char* name;
    FaultRule rule;
    const char* reason;
  };
  // The first number of a rule says which call of that kind fails. The sixth open is the third
  // file's copy, as each file takes one open to read and one to write. The last case has no errno:
  // a write that makes no progress must end as a full disk, not repeat for ever.
  const Case cases[] = {
      {"the disk fills part way", {HostOp::Write, 2, ENOSPC, 0, ""}, "No space left on device"},
      {"the third file cannot be made", {HostOp::Open, 6, EMFILE, 0, ""}, "Too many open files"},
      {"a read of the installed folder fails", {HostOp::Read, 3, EIO, 0, ""}, "Input/output error"},
      {"the sync of a copy fails", {HostOp::Fsync, 2, EIO, 0, ""}, "Input/output error"},
      {"the folder cannot be listed", {HostOp::ListDir, 1, EACCES, 0, ""}, "Permission denied"},
      {"a write takes nothing", {HostOp::Write, 1, 0, 70000, ""}, "No space left on device"},
  };
  Installed installed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir parent;
    // A new one for each case, so the calls are counted from the start and a rule from an earlier
    // case can't fire.
    FaultHostFs fs;
    fs.add(c.rule);
    bool made = true;
    const std::string why =
        make_data_folder(fs, parent.file("quiveopt"), installed.dir.path(), made);
    // The reason is searched for inside the message, since the text around it may name the path or
    // the step.
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_FALSE(made);
    EXPECT_EQ(parent.names(), std::vector<std::string>{}) << "nothing half made";
    // An early return must also close what it had open, both the file being read and its copy.
    EXPECT_EQ(fs.open_descriptors(), 0u);
  }
}

TEST(DataFolder, AFolderThatCannotBeMadeSaysWhy) {
  Installed installed;
  TempDir parent;
  // A plain file stands where a parent folder is needed, so making the folder under it fails with
  // ENOTDIR.
  parent.write("file", "x");
  bool made = true;
  const std::string why =
      make_data_folder(posix_host_fs(), parent.file("file/quiveopt"), installed.dir.path(), made);
  EXPECT_NE(why.find("Not a directory"), std::string::npos) << why;
  EXPECT_FALSE(made);
}

// The order matters: missing_files gives the lacking names in the order it was asked for them, and
// the comparison of vectors checks that.
const std::vector<std::string> kNames{"QUIVELON.OPT", "QUIVELON.HLP", "QUIV0001.PIC"};

TEST(DataFolder, NamesTheFilesAFolderLacksWhateverTheirCase) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {"empty", {}, kNames},
      {"all", kNames, {}},
      {"in lower case", {"quivelon.opt", "Quivelon.Hlp", "quiv0001.pic"}, {}},
      {"a picture deleted", {"QUIVELON.OPT", "QUIVELON.HLP", "README"}, {"QUIV0001.PIC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    for (const std::string& f : c.files) folder.write(f, "x");
    EXPECT_EQ(missing_files(folder.path(), kNames), c.missing);
  }
}

// The note's command, run by the shell on a fresh account, copies what is missing into the
// folder it names, spaces and all.
TEST(DataFolder, TheNotesCommandCopiesTheMissingFiles) {
  Installed installed;
  TempDir home;
  // The blank in the name breaks the command unless it is quoted for the shell. The folder doesn't
  // exist yet, so the command has to make it before it copies.
  const fs::path folder = home.file("my data/quiveopt");
  const std::string note =
      missing_data_note("prog", folder, installed.dir.path(), {"QUIVELON.HLP", "QUIV0001.PIC"});
  const std::string head = "prog: QUIVELON.HLP, QUIV0001.PIC not in " + folder.string() +
                           "\nprog: to copy the installed ones: ";
  // Fatal, because the command is cut out of the note by the length of this head.
  ASSERT_EQ(note.rfind(head, 0), 0u) << note;
  ASSERT_EQ(note.back(), '\n');
  // What lies between the head and the final newline is the command, exactly as a user would paste
  // it.
  const std::string command = note.substr(head.size(), note.size() - head.size() - 1);
  const ChildExit r = run_child("/bin/sh", {"-c", command}, home.path());
  ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
  // The installed folder also holds QUIVELON.OPT, but the note didn't list it, so it must not be
  // copied.
  EXPECT_EQ(home.names("my data/quiveopt"),
            (std::vector<std::string>{"QUIV0001.PIC", "QUIVELON.HLP"}));
  EXPECT_EQ(home.read("my data/quiveopt/QUIV0001.PIC"), installed.dir.read("QUIV0001.PIC"));
}

// Folder names come from outside: they are written out, not sent to the terminal.
TEST(DataFolder, EscapesTheFoldersItNames) {
  // The names hold ESC and BEL, and the single byte 0x9B, which some terminals take as the start
  // of a control sequence just like ESC and [.
  const std::string note =
      missing_data_note("prog", "/h/a\x1b]0;x\x07", "/opt/\x9b/share", {"QUIVELON.OPT"});
  EXPECT_EQ(note.find('\x1b'), std::string::npos) << note;
  EXPECT_EQ(note.find('\x9b'), std::string::npos) << note;
  // The bytes appear as a backslash, x and two upper-case hex digits, so the name can still be
  // read: ESC is printed as the four characters \x1B.
  EXPECT_NE(note.find("a\\x1B]0;x\\x07"), std::string::npos) << note;
  const std::string line =
      data_folder_help_line(find_data_folder("/h/a\x1b]0;x", {"/", {}, {}, {}}));
  EXPECT_EQ(line, "Data folder: /h/a\\x1B]0;x");
}

}  // namespace
