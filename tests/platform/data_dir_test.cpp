// The note for an installed program started in a folder without its files.

#include "platform/data_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Checks missing_data_note, which returns text only when the folder holds none of the listed names
// and an empty string otherwise. Each table case gets its own temporary folder, so files of one
// case cannot silence the next. The second test covers how folder names are spelled in the text.
const std::vector<std::string> kNames{"PROG.OPT", "PROG.HLP"};

TEST(DataDir, NotesAFolderWithNoneOfTheFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // what the folder holds
    bool noted;
  };
  // One match is enough to silence the note, and letter case is ignored. The whole name has to
  // match, so PROG.OPT.bak does not count as PROG.OPT.
  const Case cases[] = {
      {"empty", {}, true},
      {"other files only", {"README", "PROG.OPT.bak"}, true},
      {"one of them", {"PROG.HLP"}, false},
      {"one of them in lower case", {"prog.opt"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    for (const std::string& f : c.files) here.write(f, "x");
    const std::string note = missing_data_note("prog", here.path(), "/usr/share/prog", kNames);
    if (!c.noted) {
      EXPECT_EQ(note, "");
      continue;
    }
    EXPECT_EQ(note, "prog: none of its files (PROG.OPT, PROG.HLP) is in " + here.str() +
                        "\n"
                        "prog: the installed ones are in /usr/share/prog: prog -C /usr/share/prog\n"
                        "prog: for a copy of your own: cp -r /usr/share/prog ~/.local/share/prog "
                        "&& prog -C ~/.local/share/prog\n");
  }
}

// Folder names come from outside: they are written out, not sent to the terminal.
TEST(DataDir, EscapesTheFoldersItNames) {
  TempDir base;
  const std::filesystem::path here = base.file("a\x1b]0;x\x07");
  std::filesystem::create_directory(here);
  const std::string note = missing_data_note("prog", here, "/opt/\x9b/share", kNames);
  EXPECT_EQ(note.find('\x1b'), std::string::npos) << note;
  EXPECT_EQ(note.find('\x9b'), std::string::npos) << note;
  // The escape byte must come out as four printable characters, a backslash, x, 1 and B, with
  // upper-case hex digits.
  EXPECT_NE(note.find("a\\x1B]0;x\\x07"), std::string::npos) << note;
}

}  // namespace
