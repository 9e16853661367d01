/*
 * Gives a test a uniquely named directory, reaches files in it by relative name, and deletes the
 * tree at the end. Cleanup errors are dropped, as a destructor must not throw; write() throws on
 * failure, while read() gives an empty string for a file it cannot open.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "quiveopt-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `templ` holds the real name afterwards.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files and directories behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows links, so a symlink is skipped to leave its target, perhaps
    // outside this tree, alone.
    if (!it->is_symlink(ec)) {
      // Done before the iterator advances, which is when it enters a directory, so one left
      // unreadable can still be walked.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file");
}

void TempDir::write(std::string_view name, const std::vector<unsigned char>& bytes) const {
  write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::read(std::string_view name) const {
  std::ifstream in(file(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> TempDir::names(std::string_view folder) const {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(file(folder))) {
    out.push_back(entry.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool TempDir::exists(std::string_view name) const {
  std::error_code ec;
  // Looks at the link itself, so a dangling symlink counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(file(name), ec));
}
