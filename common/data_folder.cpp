/*
 * Decides which folder holds the program's data, makes the user's own from the installed one when
 * it is absent, and words the messages about it. find_data_folder works from the places handed to
 * it and changes nothing on disk; ensure_user_folder calls make_data_folder only when the folder
 * does not exist. That fills a hidden temporary folder beside the target and renames it, so a
 * half-filled folder does not appear under the final name. Most steps report failure as a text,
 * where empty means success.
 */
#include "common/data_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/data_files.h"
#include "platform/safe_text.h"

namespace {

namespace fs = std::filesystem;

constexpr char kInstalledDir[] = DATA_INSTALLED_DIR;
constexpr char kFolderName[] = "quiveopt";
// Applies to folders that mkdir creates here; the umask can narrow it further, and folders that
// already exist keep their mode.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr std::size_t kCopyChunk = 64 * 1024;

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char above 0x7F can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// DOS finds a file whatever the case of its host name.
std::vector<std::string> upper_names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms do not throw: a folder that is absent or cannot be read gives an empty
  // list, the same as one with no files.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    names.push_back(upper(it->path().filename().string()));
  }
  return names;
}

// One match is enough. Only the folder's side is converted, so `names` must already be in upper
// case: a file quiv0001.pic is found as QUIV0001.PIC.
bool holds_any(const fs::path& dir, const std::vector<std::string>& names) {
  const std::vector<std::string> here = upper_names_in(dir);
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return std::find(here.begin(), here.end(), name) != here.end();
  });
}

// Keeps unset (nullopt) apart from set but empty, and copies the value, as the environment's own
// storage may change later.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// getpwuid returns static storage that a later call may overwrite, so the home is copied out at
// once.
std::optional<std::string> passwd_home() {
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr || entry->pw_dir == nullptr) return std::nullopt;
  return std::string(entry->pw_dir);
}

// The XDG rule: a variable that is unset, empty or relative counts as unset.
std::optional<fs::path> absolute_path(const std::optional<std::string>& value) {
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return fs::path(*value);
}

// Takes the first usable of XDG_DATA_HOME, HOME and the passwd home. Only the last two get the
// suffix: HOME=/home/u gives /home/u/.local/share, while an XDG value is already the data home.
std::optional<fs::path> user_data_home(const UserPlaces& places) {
  if (const std::optional<fs::path> xdg = absolute_path(places.xdg_data_home)) return *xdg;
  std::optional<fs::path> home = absolute_path(places.home);
  if (!home) home = absolute_path(places.passwd_home);
  if (!home) return std::nullopt;
  return *home / ".local/share";
}

// A word for the shell, quoted only where it needs to be.
std::string shell_word(const std::string& text) {
  // An empty text is not plain: unquoted, it would vanish from the command instead of standing as
  // an argument.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:@%=", c);
  });
  return plain ? text : shell_quote(text);
}

std::string why(const std::string& step, int error) {
  return step + ": " + std::strerror(error);
}

// Makes each missing folder of `dir`, outermost first, private to the user.
std::string make_parents(const fs::path& dir) {
  fs::path made;
  for (const fs::path& part : dir) {
    made /= part;
    // EEXIST is the normal answer for the leading parts, starting with "/". It also comes back
    // when a plain file has the name, which is why the whole path is checked with stat after the
    // loop.
    if (::mkdir(made.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
      return why("mkdir " + safe_text(made.string()), errno);
    }
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return why(safe_text(dir.string()), errno);
  if (!S_ISDIR(st.st_mode)) return why(safe_text(dir.string()), ENOTDIR);
  return {};
}

// Writes all of `data` to `fd`; a write that takes nothing is a full disk. The errno, or 0.
int write_all(HostFs& fs, int fd, const char* data, std::size_t size) {
  // A write may take only part of the data, so each round goes on from `done`: if the first of
  // 65536 bytes takes 4096, the next offers 61440. A write of zero has to leave the loop, or it
  // would repeat without end.
  for (std::size_t done = 0; done < size;) {
    const HostResult put = fs.write(fd, data + done, size - done);
    if (!put.ok()) return put.error;
    if (put.value == 0) return ENOSPC;
    done += static_cast<std::size_t>(put.value);
  }
  return 0;
}

// Copies what is left of `in` to `out`: the reason it failed, else empty.
std::string copy_bytes(HostFs& fs, int in, int out, const std::string& from,
                       const std::string& to) {
  std::array<char, kCopyChunk> buf{};
  for (;;) {
    // A short read is no end; only a read of zero bytes is.
    const HostResult got = fs.read(in, buf.data(), buf.size());
    if (!got.ok()) return why(safe_text(from), got.error);
    if (got.value == 0) return {};
    if (const int error = write_all(fs, out, buf.data(), static_cast<std::size_t>(got.value))) {
      return why(safe_text(to), error);
    }
  }
}

// Copies `from` to the new file `to`, synced.
std::string copy_file(HostFs& fs, const std::string& from, const std::string& to) {
  const RegularOpen in = open_regular(fs, from, O_RDONLY, 0, false);
  if (!in.ok()) return why(safe_text(from), in.error);
  // O_EXCL makes the open fail if the name already exists, so no file is overwritten. From here on
  // `in.fd` is closed by hand on each way out.
  const HostResult out = fs.open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (!out.ok()) {
    fs.close(in.fd);
    return why(safe_text(to), out.error);
  }
  const int out_fd = static_cast<int>(out.value);
  std::string failed = copy_bytes(fs, in.fd, out_fd, from, to);
  // The sync and both closes run even after a failed copy, but `failed` keeps the first reason.
  // The close of the output is checked too, because a file system may report a write error only
  // then.
  if (const HostResult synced = fs.fsync(out_fd); failed.empty() && !synced.ok()) {
    failed = why(safe_text(to), synced.error);
  }
  fs.close(in.fd);
  if (const HostResult closed = fs.close(out_fd); failed.empty() && !closed.ok()) {
    failed = why(safe_text(to), closed.error);
  }
  return failed;
}

// Fills `dir` with every regular file of `installed`; the names written go to `written`.
std::string fill(HostFs& fs, const fs::path& dir, const fs::path& installed,
                 std::vector<std::string>& written) {
  std::vector<std::string> names;
  if (const HostResult listed = fs.list_dir(installed.string(), names); !listed.ok()) {
    return why(safe_text(installed.string()), listed.error);
  }
  for (const std::string& name : names) {
    HostStat st;
    const std::string from = (installed / name).string();
    if (!fs.stat(from, st, true).ok() || !st.is_regular) continue;
    // Noted before the copy, so that a file left half written by a failure is also removed by
    // remove_filled.
    written.push_back(name);
    if (std::string failed = copy_file(fs, from, (dir / name).string()); !failed.empty()) {
      return failed;
    }
  }
  // Syncs the folder's entries before the caller renames it; the fsync in copy_file covers only
  // the files' contents.
  if (const HostResult synced = fs.sync_dir(dir.string()); !synced.ok()) {
    return why(safe_text(dir.string()), synced.error);
  }
  return {};
}

// Never over a folder that arrived meanwhile; where the file system cannot promise that,
// a plain rename, which still fails over a folder with anything in it. The errno, or 0.
int rename_into_place(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// rmdir removes only an empty folder, so `written` has to name everything fill put there. Errors
// are ignored, as the caller already has a reason to report.
void remove_filled(HostFs& fs, const fs::path& dir, const std::vector<std::string>& written) {
  for (const std::string& name : written) fs.unlink((dir / name).string());
  ::rmdir(dir.c_str());
}

}  // namespace

// Gathers everything about the process that the search depends on, so find_data_folder can be run
// on other places as well.
UserPlaces process_places() {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  return {std::move(current), variable("XDG_DATA_HOME"), variable("HOME"), passwd_home()};
}

// The order is -C, then the current folder if it holds at least one saver file, then the user's
// folder. A -C folder is neither checked nor compared with the others; a relative one is joined to
// the current folder, an absolute one replaces it. With no home at all the path is empty and
// `error` is set, so callers look at `error` first.
DataFolder find_data_folder(const std::string& given, const UserPlaces& places) {
  if (!given.empty()) return {places.current / given, DataFolderSource::Given, {}};
  if (holds_any(places.current, saver_file_names())) {
    return {places.current, DataFolderSource::Current, {}};
  }
  if (const std::optional<fs::path> data_home = user_data_home(places)) {
    return {*data_home / kFolderName, DataFolderSource::User, {}};
  }
  return {
      {}, DataFolderSource::User, "no home folder: HOME is unset and the passwd entry has none"};
}

std::string data_folder_help_line(const DataFolder& folder) {
  if (!folder.error.empty()) return "Data folder: none (" + folder.error + ")";
  return "Data folder: " + safe_text(folder.path.string());
}

fs::path installed_data_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // The installed folder is taken relative to the running program, so the tree can be moved as a
  // whole. With /opt/a/bin/prog, a value of "../share/x" would give /opt/a/share/x.
  return (exe.parent_path() / kInstalledDir).lexically_normal();
}

std::string make_data_folder(HostFs& fs, const fs::path& folder, const fs::path& installed,
                             bool& made) {
  made = false;
  const fs::path parent = folder.parent_path();
  if (std::string failed = make_parents(parent); !failed.empty()) return failed;
  // Appended, not "." + name: GCC 12 at -O3 warns falsely of an overlap in that.
  std::string hidden = ".";
  hidden.append(folder.filename().string()).append(".XXXXXX");
  // The temporary folder lies in the same parent as the target because rename cannot cross file
  // systems. mkdtemp replaces the X's in `pattern` itself, which then holds the real name.
  std::string pattern = (parent / hidden).string();
  if (::mkdtemp(pattern.data()) == nullptr) return why("mkdir " + safe_text(pattern), errno);
  const fs::path filling = pattern;
  std::vector<std::string> written;
  if (std::string failed = fill(fs, filling, installed, written); !failed.empty()) {
    remove_filled(fs, filling, written);
    return failed;
  }
  // Losing the race to another program counts as success, but `made` stays false, so the caller
  // does not claim to have made the folder.
  if (const int error = rename_into_place(filling, folder); error != 0) {
    remove_filled(fs, filling, written);
    // A second program's folder, as complete as ours.
    if (error == EEXIST || error == ENOTEMPTY) return {};
    return why("rename to " + safe_text(folder.string()), error);
  }
  made = true;
  // Makes the rename itself last through a crash. Its result is ignored, since the folder is
  // already in place and usable.
  fs.sync_dir(parent.string());
  return {};
}

std::string ensure_user_folder(const fs::path& folder, const fs::path& installed,
                               const std::string& program, std::string& note) {
  std::error_code ec;
  // An existing folder is left as it is, even an empty one; nothing is added to it here.
  if (fs::exists(folder, ec)) return {};
  const std::string where = safe_text(folder.string());
  if (!fs::is_directory(installed, ec)) {
    return "no data folder at " + where + ", and no installed one at " +
           safe_text(installed.string()) + " to make it from";
  }
  bool made = false;
  if (const std::string why = make_data_folder(posix_host_fs(), folder, installed, made);
      !why.empty()) {
    return "cannot make the data folder " + where + ": " + why;
  }
  if (made) {
    note = program + ": made the data folder " + where + " from " + safe_text(installed.string()) +
           "\n";
  }
  return {};
}

// Keeps the order of `names`, which must be in upper case. A folder that cannot be read lacks them
// all.
std::vector<std::string> missing_files(const fs::path& folder,
                                       const std::vector<std::string>& names) {
  const std::vector<std::string> here = upper_names_in(folder);
  std::vector<std::string> missing;
  for (const std::string& name : names) {
    if (std::find(here.begin(), here.end(), name) == here.end()) missing.push_back(name);
  }
  return missing;
}

std::string missing_data_note(std::string_view program, const fs::path& folder,
                              const fs::path& installed, const std::vector<std::string>& missing) {
  std::string listed, sources;
  for (const std::string& name : missing) {
    listed += (listed.empty() ? "" : ", ") + name;
    // Each source brings its own leading space, so "cp" is joined to them directly. With A missing
    // from /home/u/q and /inst as the installed folder, the command reads "mkdir -p /home/u/q &&
    // cp /inst/A /home/u/q/".
    sources.append(" ").append(shell_word((installed / name).string()));
  }
  const std::string p(program);
  const std::string to = shell_word(folder.string());
  return p + ": " + listed + " not in " + safe_text(folder.string()) + "\n" + p +
         ": to copy the installed ones: " +
         safe_text("mkdir -p " + to + " && cp" + sources + " " + to + "/") + "\n";
}

std::string enter_data_dir(const std::string& dir) {
  if (chdir(dir.c_str()) == 0) return {};
  return "-C " + safe_text(dir) + ": " + std::strerror(errno);
}
