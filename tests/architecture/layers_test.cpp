// The table of layers against this tree, and the check itself on small trees of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/architecture/behaviour_table.h"
#include "tests/architecture/layering.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each fault is added as its own non-fatal failure, so one run lists them together; an empty list
// passes. The root is the folder compiled in as QUIVEOPT_SOURCE_DIR, so the result doesn't depend
// on where the test is started.
TEST(Architecture, EveryFolderHasARowAndIncludesOnlyWhatItAllows) {
  for (const std::string& fault : layering_faults(QUIVEOPT_SOURCE_DIR)) ADD_FAILURE() << fault;
}

// The same loop over the second table of docs/ARCHITECTURE.md: a renamed or deleted file must be
// changed there too, or this fails.
TEST(Architecture, EveryFileTheBehavioursNameIsInTheTree) {
  for (const std::string& fault : behaviour_table_faults(QUIVEOPT_SOURCE_DIR)) {
    ADD_FAILURE() << fault;
  }
}

// A tree of its own that holds: a program, a frontend and the platform; a case adds to it.
constexpr char kTable[] =
    "# Architecture\n\n## Layers and libraries\n\n"
    "| Layer | Folder | Library | May include |\n"
    "|---|---|---|---|\n"
    "| Options program | `quiveopt/` | `quiveopt_core` | `platform/`, `platform/terminal/` |\n"
    "| Frontends | `platform/terminal/` | `platform_terminal` | `platform/` |\n"
    "| Platform | `platform/` | `platform` | nothing |\n"
    "| Build | `./` | none | nothing |\n\n"
    "## Where each behaviour lives\n\n| Behaviour | File |\n|---|---|\n"
    "| Menu, its machine | `quiveopt/menu.*`, `platform/pc.h` |\n";

// The constructor lays down a small tree that kTable describes without fault, so a fault in a case
// comes from what the case adds. menu.cpp includes its header both by full path and by bare name,
// since both forms are allowed within a folder. The files live in a folder of their own, one per
// Tree.
class Tree {
 public:
  Tree() {
    put("docs/ARCHITECTURE.md", kTable);
    put("CMakeLists.txt", "add_subdirectory(platform)\n");
    put("quiveopt/menu.h", "#pragma once\n#include \"platform/pc.h\"\n");
    put("quiveopt/menu.cpp", "#include \"quiveopt/menu.h\"\n#include \"menu.h\"\n");
    put("platform/pc.h", "#pragma once\n#include <vector>\n");
    put("platform/terminal/terminal.cpp", "#include \"platform/pc.h\"\n");
  }
  // Parent folders are made first, so a case may name a file at any depth. Putting a name that is
  // already there replaces its text, which is how cases swap the table itself. The executable bit
  // is added to the mode the file already has.
  void put(const std::string& name, const std::string& text, bool executable = false) const {
    fs::create_directories(dir_.file(name).parent_path());
    dir_.write(name, text);
    if (executable) fs::permissions(dir_.file(name), fs::perms::owner_exec, fs::perm_options::add);
  }
  std::vector<std::string> faults() const { return layering_faults(dir_.path()); }
  std::vector<std::string> behaviour_faults() const { return behaviour_table_faults(dir_.path()); }

 private:
  TempDir dir_;
};

TEST(Layering, HoldsWhenEveryIncludeIsAllowed) {
  const Tree tree;
  EXPECT_EQ(tree.faults(), std::vector<std::string>{});
  EXPECT_EQ(tree.behaviour_faults(), std::vector<std::string>{});
}

// None of these folders has a row in kTable, so a scan that entered them would report a fault. The
// hook is as much an executable script as .ci/run, which does count in the next test. The seed
// begins with #! but is not executable, and must not turn fuzz/ into a folder of sources.
TEST(Layering, LeavesBuildTreesGitAndDataAlone) {
  const Tree tree;
  tree.put("build/default/CMakeCache.txt", "");
  tree.put("build/default/generated/font.cpp", "#include \"quiveopt/menu.h\"\n");
  tree.put(".git/hooks/pre-commit", "#!/bin/sh\n", true);
  tree.put("fuzz/corpus/parser/seed", "#!\x1b[A");
  EXPECT_EQ(tree.faults(), std::vector<std::string>{});
}

TEST(Layering, FindsWhatBreaksTheTable) {
  struct Case {
    const char* file;
    const char* text;
    const char* fault;
    bool executable = false;
  };
  // A bare name is looked for beside the file that includes it: in platform/y.cpp "pc.h" passes,
  // even with blanks around the #, while "menu.h" is a fault because it lies in quiveopt/. The
  // cases that write docs/ARCHITECTURE.md replace the whole table.
  const Case cases[] = {
      // A folder of its own, at any depth, and scripts and CMake files too.
      {"platform/audio/beep.cpp", "#include \"quiveopt/menu.h\"\n",
       "platform/audio/: holds sources, has no row"},
      {"platform/terminal/deep/er/x.h", "#pragma once\n",
       "platform/terminal/deep/er/: holds sources"},
      {"data/CMakeLists.txt", "install(FILES X)\n", "data/: holds sources, has no row"},
      {"tools/make.sh", "echo\n", "tools/: holds sources, has no row"},
      {".ci/run", "#!/bin/sh\n", ".ci/: holds sources, has no row", true},
      // Upward, sideways, or a bare name that is not the file's own folder's.
      {"platform/terminal/x.cpp", "#include \"quiveopt/menu.h\"\n",
       "platform/terminal/x.cpp includes quiveopt/menu.h, which its row does not allow"},
      {"platform/x.cpp", "#include \"platform/terminal/terminal.h\"\n",
       "platform/x.cpp includes platform/terminal/terminal.h"},
      {"platform/y.cpp", "  #  include \"pc.h\"\n#include \"menu.h\"\n",
       "platform/y.cpp includes menu.h"},
      {"x.cpp", "#include \"quiveopt/menu.h\"\n", "x.cpp includes quiveopt/menu.h"},
      // A row that names what is not there.
      {"docs/ARCHITECTURE.md",
       "## Layers and libraries\n| L | F | Li | M |\n|---|---|---|---|\n| P | `platform/` | p | "
       "nothing |\n| Q | `quiveopt/` | q | `platform/`, `platform/window/config.h` |\n",
       "platform/window/config.h: a row allows it, not in the tree"},
      {"docs/ARCHITECTURE.md",
       "## Layers and libraries\n| L | F | Li | M |\n|---|---|---|---|\n| P | `platform/`, "
       "`platform/gone/` | p | nothing |\n",
       "platform/gone/: a row names it, not in the tree"},
      {"docs/ARCHITECTURE.md", "# Architecture\n", "no table of layers"},
      {"docs/ARCHITECTURE.md",
       "## Layers and libraries\n| L | F | Li | M |\n|---|---|---|---|\n| P | `platform/` | p | "
       "nothing |\n| Q | `quiveopt/`, `platform/` | q | `platform/` |\n",
       "platform/: in two rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Tree tree;
    tree.put(c.file, c.text, c.executable);
    const std::vector<std::string> found = tree.faults();
    // One match is enough, because a replaced table can bring further faults: the one with a row
    // for `platform/` alone also leaves quiveopt/ without a row. The expected text is a prefix, so
    // the end of a message may change.
    const bool named = std::any_of(found.begin(), found.end(),
                                   [&](const std::string& f) { return f.starts_with(c.fault); });
    EXPECT_TRUE(named) << "found: " << ::testing::PrintToString(found);
  }
}

TEST(BehaviourTable, FindsNamesThatAreNotInTheTree) {
  struct Case {
    const char* file_cell;
    const char* fault;  // empty: none
  };
  // A bare name belongs to the folder of the name before it in the cell: after
  // `quiveopt/menu.cpp`, `pc.cpp` means quiveopt/pc.cpp, although the cell began in platform/.
  const Case cases[] = {
      {"`quiveopt/menu.*`, `menu.h`", ""},
      {"`platform/terminal/`, `quiveopt/`", ""},
      {"`quiveopt/gone.*`", "quiveopt/gone.*: the table of behaviours names it"},
      {"`quiveopt/menu.h`, `options.cpp`", "quiveopt/options.cpp: the table"},
      {"`platform/pc.h`, `quiveopt/menu.cpp`, `pc.cpp`", "quiveopt/pc.cpp: the table"},
      {"`platform/x11/`", "platform/x11/: the table"},
      {"`quiveopt/m+nu.*`", "quiveopt/m+nu.*: the table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_cell);
    const Tree tree;
    // kTable ends inside the table of behaviours, so the appended line becomes its last row.
    tree.put("docs/ARCHITECTURE.md", std::string(kTable) + "| More | " + c.file_cell + " |\n");
    const std::vector<std::string> found = tree.behaviour_faults();
    if (*c.fault == '\0') {
      EXPECT_EQ(found, std::vector<std::string>{});
    } else {
      // Stops here unless there is exactly one fault, as the next line reads found[0].
      ASSERT_EQ(found.size(), 1U) << ::testing::PrintToString(found);
      EXPECT_TRUE(found[0].starts_with(c.fault)) << found[0];
    }
  }
}

}  // namespace
