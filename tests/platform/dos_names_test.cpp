// Drive C:, FEXPAND, and names resolved on the host without regard to case.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/dos_sandbox.h"

namespace {

namespace fs = std::filesystem;

// Checks how the DOS layer turns names into full upper-case C: paths, and those into host paths.
// FEXPAND works from the current directory that set_current_directory gave it, while host_path
// also looks at the directories on disk and picks the spelling found there. The tests need both to
// agree: a name and its expansion must lead to the same host file, and a save and a load under
// different spellings must meet in one file. Most tests get their directory from DosSandbox; the
// others call set_current_directory before any lookup.
TEST(DosNames, FexpandFollowsTheCurrentDirectory) {
  struct Case {
    std::string cwd;
    std::string name;
    std::string expanded;
  };
  const std::string fits(239, 'a');      // C:\ + 239 + \PROGRAM1.EXE is 255 characters
  const std::string too_long(240, 'a');  // one more does not fit
  const Case cases[] = {
      {"/", "QUIVEOPT.EXE", "C:\\QUIVEOPT.EXE"},
      {"/tmp/ab", "QUIVEOPT.EXE", "C:\\TMP\\AB\\QUIVEOPT.EXE"},
      {"/tmp/ab/", "quiveopt.exe", "C:\\TMP\\AB\\QUIVEOPT.EXE"},
      {"/tmp/ab", "", "C:\\TMP\\AB"},
      {"/", "", "C:\\"},
      {"/tmp/ab", "..\\x.dat", "C:\\TMP\\X.DAT"},
      {"/tmp/ab", "..\\..\\..\\x.dat", "C:\\X.DAT"},
      {"/tmp/ab", "sub/./y.txt", "C:\\TMP\\AB\\SUB\\Y.TXT"},
      {"/tmp/ab", "\\abs\\f", "C:\\ABS\\F"},
      {"/tmp/ab", "c:rel", "C:\\TMP\\AB\\REL"},
      {"/tmp/ab", "c:\\x", "C:\\X"},
      {"/tmp/./cd/../ab", "X", "C:\\TMP\\AB\\X"},
      {"/tmp/Mixed Case~1", "X", "C:\\TMP\\MIXED CASE~1\\X"},
      {"/tmp/a*b", "QUIVEOPT.EXE", "C:\\QUIVEOPT.EXE"},
      {"/tmp/a|b/c", "QUIVEOPT.EXE", "C:\\QUIVEOPT.EXE"},
      {"/tmp/caf\xC3\xA9", "QUIVEOPT.EXE", "C:\\QUIVEOPT.EXE"},
      {"/tmp/tab\there", "QUIVEOPT.EXE", "C:\\QUIVEOPT.EXE"},
      {"/tmp/a*b", "..\\X", "C:\\X"},
      {"/" + fits, "QUIVEOPT.EXE", "C:\\" + std::string(239, 'A') + "\\QUIVEOPT.EXE"},
      {"/" + too_long, "QUIVEOPT.EXE", "C:\\QUIVEOPT.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.cwd) + " " + testing::PrintToString(c.name));
    Dos dos;
    dos.set_current_directory(c.cwd, kSandboxProgram);
    EXPECT_EQ(dos.FEXPAND(c.name), c.expanded);
  }
}

TEST(DosNames, BareNames) {
  struct Case {
    std::string name;
    bool bare;
  };
  // Separators, a colon, control bytes and 0x7F rule a name out, while bytes from 0x80 up are
  // accepted. Only ".." is refused for its dots; "..." passes. The last row gives its length
  // because a plain literal would stop at the NUL and test "A" instead.
  const Case cases[] = {
      {"QUIV0001.PIC", true}, {"quivelon.opt", true},
      {"...", true},          {"A B", true},
      {"\x80\xFF", true},     {"", false},
      {"..", false},          {"..\\X", false},
      {"A/B", false},         {"A\\B", false},
      {"C:X", false},         {"A\x1F", false},
      {"A\x7F", false},       {std::string("A\0B", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(Dos::is_bare_name(c.name), c.bare);
  }
}

TEST(DosNames, MatchesWithoutRegardToCaseWhateverCaseIsAsked) {
  struct Case {
    const char* name;
    std::vector<std::string> present;
    std::string reached;
  };
  // The file reached is the one that sorts first by byte value, so all upper case wins: 'U' comes
  // before 'u', and 'Q' before 'q'. An exact match for the spelling asked gets no preference.
  const Case cases[] = {
      {"three spellings", {"quivelon.opt", "QUIVELON.OPT", "Quivelon.opt"}, "QUIVELON.OPT"},
      {"no upper-case one", {"quivelon.opt", "Quivelon.opt", "quiveLon.opt"}, "Quivelon.opt"},
      {"lower case only", {"quivelon.opt"}, "quivelon.opt"},
      {"none present", {"other.opt"}, ""},
  };
  const char* asked[] = {"quivelon.opt", "QUIVELON.OPT", "QuIvElOn.OpT"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosSandbox t;
    // The host file system must tell case apart, or these writes would all land in one file.
    for (const std::string& name : c.present) t.dir.write(name, name);
    for (const char* name : asked) {
      SCOPED_TRACE(name);
      // Where nothing matches, the name as given: FEXPAND's is upper case.
      bool none = c.reached.empty();
      EXPECT_EQ(t.dos.host_path(name), t.dir.file(none ? name : c.reached).string());
      EXPECT_EQ(t.dos.host_path(t.dos.FEXPAND(name)),
                t.dir.file(none ? "QUIVELON.OPT" : c.reached).string());
    }
  }
}

TEST(DosNames, LoadAndSaveReachTheSameFile) {
  DosSandbox t;
  t.dir.write("quivelon.opt", "lower");
  t.dir.write("QUIVELON.OPT", "upper");
  t.dir.write("Quivelon.opt", "mixed");
  // Expanding an empty name gives the directory without a trailing backslash, unless it is the
  // root, so one is added here.
  std::string prefix = t.dos.FEXPAND("") + "\\";
  ASSERT_TRUE(t.dos.replace_file(prefix + "QUIVELON.OPT", "saved", 5).ok());
  DosFile f;
  t.dos.assign(f, prefix + "quivelon.opt");
  // The record size is 5, the length of "saved", so one read_record fills the buffer.
  t.dos.reset(f, 5, FileMode::ReadOnly);
  std::string got(5, '\0');
  t.dos.read_record(f, got.data());
  t.dos.close(f);
  // A failure code stays pending until it is taken, so this one check covers the replace, the
  // open, the read and the close.
  EXPECT_EQ(t.dos.IORESULT(), 0);
  EXPECT_EQ(got, "saved");
  EXPECT_EQ(t.dir.read("quivelon.opt"), "lower");
  EXPECT_EQ(t.dir.read("Quivelon.opt"), "mixed");
}

TEST(DosNames, DirectoriesOnTheWayMatchToo) {
  DosSandbox t;
  fs::create_directories(t.dir.file("Sub/inner"));
  t.dir.write("Sub/inner/file.txt", "x");
  EXPECT_EQ(t.dos.host_path("SUB\\INNER\\FILE.TXT"), t.dir.file("Sub/inner/file.txt").string());
  // The last component does not exist, so it keeps the case it was given, below directories
  // spelled as on disk.
  EXPECT_EQ(t.dos.host_path("sub/Inner/New.Txt"), t.dir.file("Sub/inner/New.Txt").string());
  EXPECT_EQ(t.dos.host_path("NoDir\\F"), t.dir.file("NoDir/F").string());
}

TEST(DosNames, TheCurrentDirectoryMapsOntoTheHostsExactly) {
  TempDir root;
  fs::create_directory(root.file("work"));
  // By the usual preference WORK would win over work, so this directory shows that the current one
  // is kept exactly and not matched again.
  fs::create_directory(root.file("WORK"));
  fs::create_directory(root.file("other"));
  Dos dos;
  dos.set_current_directory(root.file("work").string(), kSandboxProgram);
  const std::string in_cwd = root.file("work/X.DAT").string();
  EXPECT_EQ(dos.host_path("X.DAT"), in_cwd);
  EXPECT_EQ(dos.host_path(dos.FEXPAND("X.DAT")), in_cwd);
  // A way round through the parent names the same DOS directory, so it is the same one.
  EXPECT_EQ(dos.host_path("..\\work\\X.DAT"), in_cwd);
  EXPECT_EQ(dos.host_path("..\\WORK\\X.DAT"), in_cwd);
  // Outside it, every component is matched.
  EXPECT_EQ(dos.host_path("..\\OTHER\\F"), root.file("other/F").string());
}

TEST(DosNames, AnUnwritableCurrentDirectoryIsDriveC) {
  TempDir root;
  // The '*' cannot stand in a DOS path, so the directory itself becomes the root of C:, and sub
  // lies directly below it.
  fs::create_directories(root.file("a*b/sub"));
  Dos dos;
  dos.set_current_directory(root.file("a*b").string(), kSandboxProgram);
  const std::string cwd = root.file("a*b").string();
  EXPECT_EQ(dos.FEXPAND("QUIVEOPT.EXE"), "C:\\QUIVEOPT.EXE");
  EXPECT_EQ(dos.host_path("X.DAT"), cwd + "/X.DAT");
  EXPECT_EQ(dos.host_path("C:\\X.DAT"), cwd + "/X.DAT");
  // Steps to the parent stop at the root, so the host's real parent directory is not reached.
  EXPECT_EQ(dos.host_path("..\\..\\X.DAT"), cwd + "/X.DAT");
  EXPECT_EQ(dos.host_path("SUB\\X"), cwd + "/sub/X");
}

}  // namespace
