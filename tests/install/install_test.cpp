// The installed tree, made by `cmake --install` of this build into an empty prefix: its
// files, its man pages as man renders them, and the installed programs run from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/starter_record.h"
#include "tests/install/install_tree.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms{"quiveopt", "quivelon", "quivepic"};

class Installed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = std::make_unique<TempDir>();
    const InstallRun r = install_build(prefix_->path());
    ASSERT_EQ(r.exit.status, 0) << r.exit.out << r.exit.err;
  }
  static void TearDownTestSuite() { prefix_.reset(); }

  static fs::path prefix() { return prefix_->path(); }
  static fs::path starter_dir() { return prefix() / QUIVEOPT_INSTALL_STARTER_DIR; }
  static fs::path program(const std::string& name) { return prefix() / "bin" / name; }
  // Where XScreenSaver's settings look for a hack's description, under the prefix.
  static fs::path xscreensaver_description() {
    return prefix() / "share/xscreensaver/config/quivelon.xml";
  }

 private:
  static std::unique_ptr<TempDir> prefix_;
};

std::unique_ptr<TempDir> Installed::prefix_;

TEST_F(Installed, HoldsEveryFileWhereItsProgramsLook) {
  std::vector<fs::path> files;
  for (const std::string& p : kPrograms) {
    files.push_back(program(p));
    files.push_back(prefix() / "share/man/man1" / (p + ".1"));
    files.push_back(prefix() / "share/bash-completion/completions" / p);
  }
  for (const char* name : {"QUIVELON.HLP", "QUIVELON.OPT"}) files.push_back(starter_dir() / name);
  files.push_back(xscreensaver_description());
  for (int n = 1; n <= 9; ++n) {
    files.push_back(starter_dir() / ("QUIV000" + std::to_string(n) + ".PIC"));
  }
#ifdef QUIVEOPT_WINDOW_MODULE
  // Where the program's loader looks once installed: this directory from the executable's.
  files.push_back(program("quiveopt").parent_path() / WINDOW_MODULE_INSTALLED_DIR /
                  WINDOW_MODULE_FILE);
#endif
#ifdef QUIVEOPT_X11_MODULE
  files.push_back(program("quivelon").parent_path() / WINDOW_MODULE_INSTALLED_DIR /
                  X11_MODULE_FILE);
#endif
  for (const fs::path& file : files) {
    std::error_code ec;
    EXPECT_TRUE(fs::is_regular_file(file, ec)) << file;
    EXPECT_GT(fs::file_size(file, ec), 0u) << file;
  }
  for (const std::string& p : kPrograms) {
    const auto perms = fs::status(program(p)).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << p;
  }
}

#ifdef QUIVEOPT_WINDOW_MODULE
// The installed program loads the installed module: SDL, started with a driver it lacks,
// fails inside the module with its own message rather than the loader's.
TEST_F(Installed, WindowLoadsTheInstalledModule) {
  const ChildExit r = run_child(program("quiveopt"), {"--window"}, starter_dir(),
                                {"SDL_VIDEODRIVER=no-such-driver", "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("quiveopt: cannot open a window: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("missing"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not the window module"), std::string::npos) << r.err;
}
#endif

#ifdef QUIVEOPT_X11_MODULE
// The installed saver loads the installed X module for --root: a display that is not there
// fails inside the module, as the X display's own line.
TEST_F(Installed, RootLoadsTheInstalledXModule) {
  const ChildExit r = run_child(program("quivelon"), {"--root"}, starter_dir(),
                                {"DISPLAY=:254", "WAYLAND_DISPLAY", "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("quivelon: cannot open a window: cannot open the X display :254", 0), 0u)
      << r.err;
}
#endif

TEST_F(Installed, XScreenSaverDescriptionIsTheSaversOwn) {
  EXPECT_EQ(read_file(xscreensaver_description()),
            read_file(QUIVEOPT_SOURCE_DIR "/quivelon/xscreensaver.xml"));
}

// The build's data folder keeps what the user saved; the installed file is the starter record.
TEST_F(Installed, StarterOptionsAreTheStarterRecord) {
  const OPT_RECORD_LAYOUT r = starter_record();
  const auto* bytes = reinterpret_cast<const char*>(&r);
  EXPECT_EQ(read_file(starter_dir() / "QUIVELON.OPT"), std::string(bytes, sizeof r));
}

// man renders each page, and the page names every option of the program's --help and
// the exit table.
// The installed page as man renders it, whitespace made single spaces: filled text breaks
// lines anywhere between words.
std::string rendered_page(const fs::path& prefix, const std::string& p) {
  const fs::path page = prefix / "share/man/man1" / (p + ".1");
  const ChildExit man = run_child("/usr/bin/man", {"-l", page.string()}, "/",
                                  {"MANWIDTH=100", "MANPAGER=cat", "PAGER=cat"});
  EXPECT_EQ(man.status, 0) << p << ": " << man.err;
  return std::regex_replace(man.out, std::regex("\\s+"), " ");
}

TEST_F(Installed, ManPagesRenderWithEveryOptionAndTheExitTable) {
  // Each page's exit statuses are its program's own: quivepic has no heap to run out of and
  // reads no keys, and only quiveopt asks for a password.
  struct Exits {
    std::string program;
    std::vector<std::string> has, lacks;
    std::string next;  // the section after EXIT STATUS
  };
  const Exits pages[] = {
      {"quiveopt", {" 203 ", " 255 Ctrl-Break", " 128+N ", "wrong password"}, {}, "ENVIRONMENT"},
      {"quivelon", {" 203 ", " 128+N "}, {" 255 ", "Ctrl-Break", "wrong password"}, "ENVIRONMENT"},
      {"quivepic",
       {},
       {" 203 ", " 255 ", " 128+N ", "Ctrl-Break", "wrong password"},
       "SUBCOMMANDS"},
  };
  for (const Exits& page : pages) {
    const std::string& p = page.program;
    const ChildExit help = run_child(program(p), {"--help"}, "/");
    ASSERT_EQ(help.status, 0) << p;
    const std::string text = rendered_page(prefix(), p);
    // The folder the search found where the page was made is not the reader's.
    EXPECT_EQ(text.find("Data folder: /"), std::string::npos) << p;
    const std::string usage = "Run '" + p + " --help' for usage.";
    std::vector<std::string> parts{"NAME",        "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                   "EXIT STATUS", usage,      "EXAMPLES",    "SEE ALSO"};
    for (const std::string& part : parts) {
      EXPECT_NE(text.find(part), std::string::npos) << p << " lacks " << part;
    }
    const std::size_t exits = text.find(" EXIT STATUS ");
    const std::size_t next = text.find(" " + page.next + " ", exits);
    ASSERT_NE(next, std::string::npos) << p;
    const std::string exit_table = text.substr(exits, next - exits);
    for (const std::string& part : page.has) {
      EXPECT_NE(exit_table.find(part), std::string::npos) << p << " lacks " << part;
    }
    for (const std::string& part : page.lacks) {
      EXPECT_EQ(exit_table.find(part), std::string::npos) << p << " has " << part;
    }
    EXPECT_EQ(text.find("PROGRAM"), std::string::npos) << p;
    const std::regex option("(--[a-z][a-z-]+|-C)\\b");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         it != std::sregex_iterator(); ++it) {
      EXPECT_NE(text.find(it->str()), std::string::npos) << p << ": " << it->str();
    }
  }
}

// Each page's SYNOPSIS has every mode of the README's command lines, ENVIRONMENT every
// variable the program reads, EXAMPLES the ways it is started.
TEST_F(Installed, ManPagesNameEveryModeVariableAndExample) {
  struct Page {
    std::string program;
    std::vector<std::string> synopsis, environment, examples;
  };
  const std::vector<std::string> terminal{"TERM ", "TERMINFO, TERMINFO_DIRS", "COLORTERM",
                                          "TMUX, STY", "LC_ALL, LC_CTYPE, LANG"};
  const std::string display = "DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER";
  const std::string data = "XDG_DATA_HOME, HOME";
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Page pages[] = {
      {"quiveopt",
       {"quiveopt [-C DIR] [--colors=DEPTH] [--graphics=MODE]", "quiveopt --window [-C DIR]",
        "quiveopt --headless --keys SCRIPT [--dump FILE.json] [--screenshot FILE.png] [--seed MS]",
        "[--settle-ms MS] [--frames DIR [--frame-every N]]", "quiveopt --print-data-dir [-C DIR]",
        "quiveopt --help | --version"},
       with(terminal, {display, data}),
       {"quiveopt -C ~/saver --colors=256", "quiveopt --headless --keys '\\r7\\r' --screenshot",
        "quiveopt -C ~/saver", "cd ~/saver && quiveopt"}},
      {"quivelon",
       {"quivelon [-C DIR] [--colors=DEPTH] [--graphics=MODE]",
        "quivelon --window [--windowed] [-C DIR]",
        "quivelon --root | --window-id ID [-C DIR] (also -root, -window-id)",
        "quivelon --tmux | --screen [-C DIR]", "quivelon --screen-blanker [-C DIR]",
        "quivelon --headless --keys SCRIPT [--dump FILE.json]",
        "quivelon --print-data-dir [-C DIR]", "quivelon --help | --version"},
       with(terminal, {display, data, "XSCREENSAVER_WINDOW"}),
       {"quivelon -C ~/saver --tmux >> ~/.tmux.conf", "set -g lock-command",
        "quivelon -C ~/saver --screen >> ~/.screenrc", "blankerprg",
        "programs: quivelon -root -C /home/you/saver",
        "XSECURELOCK_SAVER=$HOME/bin/quivelon-saver xsecurelock", "quivelon --window --windowed"}},
      {"quivepic",
       {"quivepic decode IN.PIC OUT.png [--palette N] [--seed MS]",
        "quivepic encode IN.png OUT.PIC | --picture N [--indices] [--ident XYZ]",
        "quivepic info IN.PIC", "quivepic generate N OUT.PIC", "quivepic starter-options DIR",
        "quivepic [-C DIR] SUBCOMMAND ...", "quivepic --print-data-dir | --help | --version"},
       {data},
       {"quivepic encode mine.png --picture 1", "quivepic encode --indices four.png",
        "quivepic info QUIV0001.PIC"}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.program);
    const std::string text = rendered_page(prefix(), page.program);
    const std::size_t synopsis = text.find(" SYNOPSIS ");
    const std::size_t description = text.find(" DESCRIPTION ");
    const std::size_t environment = text.find(" ENVIRONMENT ");
    // FILES is named above its own section too: each heading after the one before it.
    const std::size_t files = text.find(" FILES ", environment);
    const std::size_t examples = text.find(" EXAMPLES ", files);
    const std::size_t see_also = text.find(" SEE ALSO ", examples);
    ASSERT_LT(synopsis, description);
    ASSERT_LT(environment, files);
    ASSERT_LT(examples, see_also);
    const std::string parts[] = {text.substr(synopsis, description - synopsis),
                                 text.substr(environment, files - environment),
                                 text.substr(examples, see_also - examples)};
    const std::vector<std::string>* wanted[] = {&page.synopsis, &page.environment, &page.examples};
    for (int i = 0; i < 3; ++i) {
      for (const std::string& w : *wanted[i]) {
        EXPECT_NE(parts[i].find(w), std::string::npos) << w << " not in: " << parts[i];
      }
    }
  }
}

// quivepic's page shows each subcommand's own help, options included.
TEST_F(Installed, QuivepicsPageHoldsEachSubcommandsHelp) {
  const fs::path page = prefix() / "share/man/man1/quivepic.1";
  const ChildExit man = run_child("/usr/bin/man", {"-l", page.string()}, "/",
                                  {"MANWIDTH=100", "MANPAGER=cat", "PAGER=cat"});
  ASSERT_EQ(man.status, 0) << man.err;
  for (const char* sub : {"decode", "encode", "info", "generate", "starter-options"}) {
    const ChildExit help = run_child(program("quivepic"), {sub, "--help"}, "/");
    ASSERT_EQ(help.status, 0) << sub;
    // Each line of it, as man indents it.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      EXPECT_NE(man.out.find(line), std::string::npos) << sub << ": " << line;
    }
  }
}

// Installed and started elsewhere: -C names the installed data folder, and the menu shows
// the starter options read from there.
TEST_F(Installed, RunsHeadlessFromAnotherFolderWithMinusC) {
  TempDir elsewhere;
  for (const char* flag : {"-C", "--data-dir"}) {
    SCOPED_TRACE(flag);
    const fs::path dump = elsewhere.file(std::string("dump") + flag + ".json");
    const ChildExit r = run_child(
        program("quiveopt"),
        {flag, starter_dir().string(), "--headless", "--keys", "\\r", "--dump", dump.string()},
        elsewhere.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(read_file(dump).find("Fractal Number (1-9):  1 "), std::string::npos);
  }
  EXPECT_EQ(elsewhere.names().size(), 2u) << "nothing written but the dumps";
}

// A fresh account: HOME a new folder, XDG_DATA_HOME unset.
std::vector<std::string> fresh_account(const TempDir& home) {
  return {"HOME=" + home.str(), "XDG_DATA_HOME"};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The user's folder holds each installed file, each as it was installed but `changed`, and
// each the user's alone.
void expect_copy_of(const fs::path& folder, const fs::path& installed,
                    const std::string& changed = {}) {
  std::vector<std::string> want, have;
  for (const auto& e : fs::directory_iterator(installed)) want.push_back(e.path().filename());
  for (const auto& e : fs::directory_iterator(folder)) have.push_back(e.path().filename());
  std::sort(want.begin(), want.end());
  std::sort(have.begin(), have.end());
  EXPECT_EQ(have, want) << folder;
  for (const std::string& name : want) {
    EXPECT_EQ(mode_of(folder / name), 0600u) << name;
    if (name == changed) continue;
    EXPECT_EQ(read_file(folder / name), read_file(installed / name)) << name;
  }
}

// Started anywhere on a fresh account, the first program makes the user's folder from the
// installed one, says so once, and the other program reads the options the first saved.
TEST_F(Installed, TheFirstRunMakesOneFolderThatBothProgramsShare) {
  TempDir home, anywhere, elsewhere;
  const fs::path folder = home.path() / ".local/share/quiveopt";
  const ChildExit where =
      run_child(program("quivelon"), {"--print-data-dir"}, anywhere.path(), fresh_account(home));
  EXPECT_EQ(where.status, 0);
  EXPECT_EQ(where.out, folder.string() + "\n");
  EXPECT_FALSE(fs::exists(home.path() / ".local")) << "printing makes nothing";

  // The empty password, an activate delay of 1234 s, save; the dump stays where it started.
  const ChildExit saved = run_child(
      program("quiveopt"), {"--headless", "--keys", "\\r5\\r1234\\r8\\r", "--dump", "d.json"},
      anywhere.path(), fresh_account(home));
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.err, "quiveopt: made the data folder " + folder.string() + " from " +
                           starter_dir().lexically_normal().string() + "\n");
  for (const char* made : {".local", ".local/share", ".local/share/quiveopt"}) {
    EXPECT_EQ(mode_of(home.path() / made), 0700u) << made;
  }
  EXPECT_EQ(anywhere.names(), std::vector<std::string>{"d.json"}) << "only the dump";
  EXPECT_NE(read_file(anywhere.file("d.json")).find("Activate Delay (sec):  1234 "),
            std::string::npos);
  expect_copy_of(folder, starter_dir(), "QUIVELON.OPT");

  const ChildExit tmux =
      run_child(program("quivelon"), {"--tmux"}, elsewhere.path(), fresh_account(home));
  EXPECT_EQ(tmux.status, 0) << tmux.err;
  EXPECT_EQ(tmux.err, "") << "no note: its folder is there, complete";
  EXPECT_NE(tmux.out.find("set -g lock-after-time 1234\n"), std::string::npos) << tmux.out;
  for (const std::string& p : kPrograms) {
    const ChildExit help = run_child(program(p), {"--help"}, elsewhere.path(), fresh_account(home));
    const std::string want = p == "quivepic" ? "the current one, or -C's" : folder.string();
    EXPECT_EQ(lines_of(help.out).back(), "Data folder: " + want) << p;
  }
}

// On a fresh account quivepic puts a picture of one's own into the folder the programs
// share, made first from the installed one as they make it.
TEST_F(Installed, OnAFreshAccountAPictureGoesWhereTheProgramsLook) {
  TempDir home, anywhere;
  const fs::path folder = home.path() / ".local/share/quiveopt";
  const std::string shipped = (starter_dir() / "QUIV0003.PIC").string();
  ASSERT_EQ(
      run_child(program("quivepic"), {"decode", shipped, "three.png"}, anywhere.path()).status, 0);
  ASSERT_EQ(
      run_child(program("quivepic"), {"encode", "three.png", "plain.pic"}, anywhere.path()).status,
      0);
  const ChildExit r = run_child(program("quivepic"), {"encode", "three.png", "--picture", "2"},
                                anywhere.path(), fresh_account(home));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "quivepic: made the data folder " + folder.string() + " from " +
                       starter_dir().lexically_normal().string() + "\n");
  // Square pixels are 6/5 as wide in mode 13h: 384x200, then 320 wide at most.
  EXPECT_EQ(r.out, "scaled 320x200 to 320x167, centred; 240 levels of luma\nwrote " +
                       (folder / "QUIV0002.PIC").string() + "\n");
  expect_copy_of(folder, starter_dir(), "QUIV0002.PIC");
  EXPECT_EQ(read_file(folder / "QUIV0002.PIC"), read_file(anywhere.file("plain.pic")));
}

// Programs started together on a fresh account make one folder, complete, and one of them
// says so.
TEST_F(Installed, ProgramsStartingAtOnceMakeOneCompleteFolder) {
  constexpr int kRounds = 4;
  constexpr int kEach = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir home, anywhere;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < kEach; ++i) {
      children.push_back(std::make_unique<ChildProcess>(
          program("quiveopt"), std::vector<std::string>{"--headless", "--keys", "\\r9\\r"},
          anywhere.path(), fresh_account(home)));
      children.push_back(std::make_unique<ChildProcess>(
          program("quivelon"), std::vector<std::string>{"--headless", "--keys", "x"},
          anywhere.path(), fresh_account(home)));
    }
    int made = 0;
    for (auto& child : children) {
      const ChildExit r = child->wait();
      EXPECT_EQ(r.status, 0) << r.err;
      if (r.err.find(": made the data folder ") != std::string::npos) ++made;
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(home.names(".local/share"), std::vector<std::string>{"quiveopt"});
    expect_copy_of(home.path() / ".local/share/quiveopt", starter_dir());
  }
}

// A folder that cannot be made, and a program copied without its installed data folder,
// end the run at once: one line naming the folder and why, status 1, nothing made.
TEST_F(Installed, WhereNoFolderCanBeMadeItIsOneLineAndNothingIsMade) {
  TempDir home, anywhere, alone;
  home.write("file", "x");
  fs::create_directory(alone.file("bin"));
  for (const char* p : {"quiveopt", "quivelon"}) {
    fs::copy_file(program(p), alone.file("bin") / p);
  }
  struct Case {
    const char* name;
    fs::path program;
    std::vector<std::string> env;
    std::string err;  // its start, then the rest is the reason
  };
  const std::string under_file = home.str() + "/file/quiveopt";
  const std::string in_home = home.str() + "/.local/share/quiveopt";
  const Case cases[] = {
      {"XDG_DATA_HOME is a file",
       program("quiveopt"),
       {"XDG_DATA_HOME=" + home.str() + "/file"},
       "quiveopt: cannot make the data folder " + under_file + ": "},
      {"the saver, under a file",
       program("quivelon"),
       {"XDG_DATA_HOME=" + home.str() + "/file"},
       "quivelon: cannot make the data folder " + under_file + ": "},
      {"copied alone", alone.file("bin/quiveopt"), fresh_account(home),
       "quiveopt: no data folder at " + in_home + ", and no installed one at " + alone.str() +
           "/share/quiveopt-starter to make it from\n"},
      {"the saver copied alone", alone.file("bin/quivelon"), fresh_account(home),
       "quivelon: no data folder at " + in_home + ", and no installed one at " + alone.str() +
           "/share/quiveopt-starter to make it from\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = c.env;
    env.push_back("HOME=" + home.str());
    const ChildExit r = run_child(c.program, {"--headless", "--keys", "\\r"}, anywhere.path(), env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(home.names(), std::vector<std::string>{"file"});
    EXPECT_EQ(anywhere.names(), std::vector<std::string>{});
  }
}

// A folder that is there is the user's as it is: what it lacks is said after the run, with
// the command that copies it; nothing is copied unasked.
TEST_F(Installed, AFolderThatLacksFilesIsUsedAsItIsAndTheNoteCopiesThem) {
  TempDir home, anywhere;
  const fs::path folder = home.path() / ".local/share/quiveopt";
  fs::create_directories(folder);
  fs::copy_file(starter_dir() / "QUIVELON.OPT", folder / "QUIVELON.OPT");
  fs::copy_file(starter_dir() / "QUIV0001.PIC", folder / "quiv0001.pic");
  const ChildExit r = run_child(program("quiveopt"), {"--headless", "--keys", "\\r"},
                                anywhere.path(), fresh_account(home));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> note = lines_of(r.err);
  ASSERT_EQ(note.size(), 2u) << r.err;
  EXPECT_EQ(note[0],
            "quiveopt: QUIVELON.HLP, QUIV0002.PIC, QUIV0003.PIC, QUIV0004.PIC, "
            "QUIV0005.PIC, QUIV0006.PIC, QUIV0007.PIC, QUIV0008.PIC, QUIV0009.PIC not in " +
                folder.string());
  EXPECT_EQ(home.names(".local/share/quiveopt"),
            (std::vector<std::string>{"QUIVELON.OPT", "quiv0001.pic"}));
  const std::string head = "quiveopt: to copy the installed ones: ";
  ASSERT_EQ(note[1].rfind(head, 0), 0u) << note[1];
  const ChildExit copy = run_child("/bin/sh", {"-c", note[1].substr(head.size())}, anywhere.path());
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(run_child(program("quiveopt"), {"--headless", "--keys", "\\r"}, anywhere.path(),
                      fresh_account(home))
                .err,
            "");
}

}  // namespace
