// What the user saved and made survives every install: the real `cmake --install` of this
// build into ~/.local of a fresh account, whose share/quiveopt is the user's own folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/install/install_tree.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each file of a folder, its bytes and mode; and the folder's own mode.
struct FolderState {
  unsigned mode = 0;
  std::map<std::string, std::pair<std::string, unsigned>> files;
};

FolderState state_of(const fs::path& folder) {
  FolderState state{mode_of(folder), {}};
  for (const auto& e : fs::directory_iterator(folder)) {
    state.files[e.path().filename()] = {read_file(e.path()), mode_of(e.path())};
  }
  return state;
}

// The folder as it was: the same names (nothing added, nothing gone), each byte-identical
// and of the same mode.
void expect_unchanged(const FolderState& before, const fs::path& folder) {
  const FolderState now = state_of(folder);
  EXPECT_EQ(now.mode, before.mode) << folder;
  std::vector<std::string> names_before, names_now;
  for (const auto& [name, file] : before.files) names_before.push_back(name);
  for (const auto& [name, file] : now.files) names_now.push_back(name);
  ASSERT_EQ(names_now, names_before) << folder;
  for (const auto& [name, file] : before.files) {
    EXPECT_TRUE(now.files.at(name).first == file.first) << name << " changed";
    EXPECT_EQ(now.files.at(name).second, file.second) << name;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Whether any line names a path at or under `dir`.
bool names_under(const std::string& text, const fs::path& dir) {
  const std::string at = dir.string();
  for (const std::string& line : lines_of(text)) {
    const std::size_t found = line.find(at);
    if (found == std::string::npos) continue;
    const std::size_t end = found + at.size();
    if (end == line.size() || line[end] == '/') return true;
  }
  return false;
}

// The README's uninstall, the manifest in the folder it is run from.
constexpr char kUninstall[] = "xargs -d '\\n' rm -f -- < install_manifest.txt";

// A fresh account, HOME a new folder and XDG_DATA_HOME unset, that installs into ~/.local.
class UserFiles : public testing::Test {
 protected:
  fs::path prefix() const { return home_.path() / ".local"; }
  fs::path folder() const { return prefix() / "share/quiveopt"; }
  fs::path starter() const { return prefix() / QUIVEOPT_INSTALL_STARTER_DIR; }
  fs::path program(const std::string& name) const { return prefix() / "bin" / name; }
  std::vector<std::string> account() const { return {"HOME=" + home_.str(), "XDG_DATA_HOME"}; }
  const TempDir& anywhere() const { return anywhere_; }

  // Installs as the user would, and nothing of it into the user's folder.
  InstallRun install() const {
    InstallRun r = install_build(prefix(), account());
    EXPECT_EQ(r.exit.status, 0) << r.exit.out << r.exit.err;
    EXPECT_FALSE(names_under(r.exit.out, folder())) << r.exit.out;
    EXPECT_FALSE(names_under(r.manifest, folder())) << r.manifest;
    return r;
  }

  // Picture 4 and an activate delay of 1234 s saved through the menu; a picture of one's own
  // made as picture 4, from the PNG of `from`.
  void save_and_make_picture(const fs::path& from) const {
    const ChildExit saved =
        run_child(program("quiveopt"), {"--headless", "--keys", "\\r1\\r4\\r5\\r1234\\r8\\r"},
                  anywhere_.path(), account());
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_EQ(run_child(program("quivepic"), {"decode", from.string(), "mine.png"},
                        anywhere_.path(), account())
                  .status,
              0);
    const ChildExit made = run_child(program("quivepic"), {"encode", "mine.png", "--picture", "4"},
                                     anywhere_.path(), account());
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(lines_of(made.out).back(), "wrote " + (folder() / "QUIV0004.PIC").string());
  }

  // The saver still takes the saved options from the user's folder.
  void expect_saver_reads_the_saved_options() const {
    const ChildExit tmux = run_child(program("quivelon"), {"--tmux"}, anywhere_.path(), account());
    EXPECT_EQ(tmux.status, 0) << tmux.err;
    EXPECT_NE(tmux.out.find("set -g lock-after-time 1234\n"), std::string::npos) << tmux.out;
  }

  // The README's uninstall, with `manifest` in the folder it is run from.
  void uninstall(const std::string& manifest) const {
    anywhere_.write("install_manifest.txt", manifest);
    const ChildExit r = run_child("/bin/sh", {"-c", kUninstall}, anywhere_.path());
    EXPECT_EQ(r.status, 0) << r.err;
  }

 private:
  TempDir home_, anywhere_;
};

// Every starter file made older and different, as a newer build's are: the next install
// writes each of them again.
void age_starter_files(const fs::path& starter) {
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (const auto& e : fs::directory_iterator(starter)) {
    fs::resize_file(e.path(), 1);
    fs::last_write_time(e.path(), long_ago);
  }
}

TEST_F(UserFiles, InstallingAgainKeepsWhatTheUserSavedAndMade) {
  const InstallRun first = install();
  ASSERT_EQ(first.exit.status, 0);
  save_and_make_picture(starter() / "QUIV0003.PIC");
  EXPECT_EQ(read_file(folder() / "QUIVELON.OPT").substr(1, 12), "QUIV0004.PIC") << "saved";
  EXPECT_NE(read_file(folder() / "QUIV0004.PIC"), read_file(starter() / "QUIV0004.PIC"));
  EXPECT_EQ(mode_of(folder()), 0700u);
  const FolderState mine = state_of(folder());

  install();
  expect_unchanged(mine, folder());

  age_starter_files(starter());
  const InstallRun newer = install();
  for (const char* name : {"QUIVELON.OPT", "QUIV0004.PIC"}) {
    EXPECT_NE(newer.exit.out.find("-- Installing: " + (starter() / name).string() + "\n"),
              std::string::npos)
        << name << " not installed again: " << newer.exit.out;
  }
  expect_unchanged(mine, folder());
  expect_saver_reads_the_saved_options();

  uninstall(newer.manifest);
  EXPECT_FALSE(fs::exists(program("quiveopt")));
  EXPECT_FALSE(fs::exists(starter() / "QUIVELON.OPT"));
  expect_unchanged(mine, folder());
}

// An install of the old layout shipped its files into share/quiveopt itself, the user's
// folder under ~/.local, and its manifest lists them. The new install over it re-seeds
// nothing there and changes no mode of it; the new manifest lists none of it.
TEST_F(UserFiles, TheNewLayoutOverTheOldKeepsTheUsersFiles) {
  TempDir scratch;
  const InstallRun shipped = install_build(scratch.path(), account());
  ASSERT_EQ(shipped.exit.status, 0) << shipped.exit.err;
  fs::create_directories(prefix());
  fs::copy(scratch.path(), prefix(), fs::copy_options::recursive);
  fs::rename(starter(), folder());
  fs::permissions(folder(), fs::perms(0755));
  for (const auto& e : fs::directory_iterator(folder())) fs::permissions(e, fs::perms(0644));
  save_and_make_picture(folder() / "QUIV0003.PIC");
  EXPECT_EQ(mode_of(folder() / "QUIVELON.OPT"), 0644u) << "a save keeps the file's mode";
  const FolderState mine = state_of(folder());

  const InstallRun over = install();
  expect_unchanged(mine, folder());
  expect_saver_reads_the_saved_options();
  uninstall(over.manifest);
  EXPECT_FALSE(fs::exists(program("quivelon")));
  expect_unchanged(mine, folder());
}

// An install whose folders would be the user's folder or below it writes nothing at all.
TEST_F(UserFiles, AnInstallIntoTheUsersFolderIsRefused) {
  TempDir home, links;
  const fs::path user = home.path() / ".local/share/quiveopt";
  fs::create_directories(user);
  home.write(".local/share/quiveopt/QUIVELON.OPT", "saved");
  fs::create_directory_symlink(user, links.file("to-user"));
  struct Case {
    const char* name;
    fs::path prefix;
    std::vector<std::string> env;
  };
  const std::string h = "HOME=" + home.str();
  const Case cases[] = {
      {"the prefix is the user's folder", user, {h, "XDG_DATA_HOME"}},
      {"the prefix is below it", user / "usr", {h, "XDG_DATA_HOME"}},
      {"the prefix is a link to it", links.file("to-user"), {h, "XDG_DATA_HOME"}},
      {"an XDG_DATA_HOME of its own",
       home.path() / "xdg/quiveopt",
       {h, "XDG_DATA_HOME=" + home.str() + "/xdg"}},
      {"the module folder is the user's",
       home.path() / "p",
       {h, "XDG_DATA_HOME=" + home.str() + "/p/lib"}},
      {"DESTDIR puts it there", "/usr", {h, "XDG_DATA_HOME", "DESTDIR=" + user.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InstallRun r = install_build(c.prefix, c.env);
    EXPECT_NE(r.exit.status, 0);
    EXPECT_NE(r.exit.err.find("not installing into"), std::string::npos) << r.exit.err;
    EXPECT_EQ(r.exit.out.find("-- Installing"), std::string::npos) << r.exit.out;
    EXPECT_EQ(home.names(".local/share/quiveopt"), std::vector<std::string>{"QUIVELON.OPT"});
    EXPECT_EQ(home.read(".local/share/quiveopt/QUIVELON.OPT"), "saved");
  }
  EXPECT_FALSE(fs::exists(home.path() / "xdg"));
  EXPECT_FALSE(fs::exists(home.path() / "p"));
}

}  // namespace
