/*
 * Settles which folder the data files come from. One function changes the working directory, one
 * finds the installed folder from the running executable's path, and one builds the advice to
 * print when the working folder has none of the files. Failure shows in the return value: a
 * message, no path, or an empty note.
 */
#include "platform/data_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/safe_text.h"

namespace {

namespace fs = std::filesystem;

constexpr char kInstalledDir[] = DATA_INSTALLED_DIR;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// DOS finds a file whatever the case of its host name.
bool holds_any(const fs::path& dir, const std::vector<std::string>& names) {
  // A folder that cannot be listed ends the loop and counts as holding nothing. Only the host's
  // names are upper-cased here, so the wanted names must already be in upper case.
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = upper(it->path().filename().string());
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
  }
  return false;
}

}  // namespace

std::string enter_data_dir(const std::string& dir) {
  if (chdir(dir.c_str()) == 0) return {};
  return "-C " + safe_text(dir) + ": " + std::strerror(errno);
}

std::optional<fs::path> installed_data_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // The dots are folded in the text alone: an executable in /usr/bin with ../share/quiveopt gives
  // /usr/share/quiveopt.
  const fs::path dir = (exe.parent_path() / kInstalledDir).lexically_normal();
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

std::string missing_data_note(std::string_view program, const fs::path& here,
                              const fs::path& installed, const std::vector<std::string>& names) {
  if (holds_any(here, names)) return {};
  std::string listed;
  for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
  const std::string p(program);
  const std::string from = safe_text(installed.string());
  return p + ": none of its files (" + listed + ") is in " + safe_text(here.string()) + "\n" + p +
         ": the installed ones are in " + from + ": " + p + " -C " + from + "\n" + p +
         ": for a copy of your own: cp -r " + from + " ~/.local/share/" + p + " && " + p +
         " -C ~/.local/share/" + p + "\n";
}
