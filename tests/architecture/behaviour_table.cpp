/*
 * Looks up the names from the last column of the behaviours table in the source tree and gives one
 * line for each that is missing. table_rows and quoted_names supply the names in order, which
 * matters because a bare name takes its folder from the one before it.
 */
#include "tests/architecture/behaviour_table.h"

#include <algorithm>
#include <regex>
#include <string_view>

#include "tests/architecture/doc_table.h"

namespace {

namespace fs = std::filesystem;

// Whether a file in `path`'s folder has its name, a `*` standing for any part of it.
bool matches_a_file(const fs::path& path) {
  const fs::path folder = path.parent_path();
  // directory_iterator would throw on a missing folder; false turns it into an ordinary fault
  // line.
  if (!fs::is_directory(folder)) return false;
  static constexpr std::string_view kSpecial = R"(.^$|()[]{}+?\)";
  std::string pattern;
  for (const char c : path.filename().string()) {
    if (c == '*') {
      pattern += ".*";
      continue;
    }
    // Escaped, a dot matches just a dot: `pc.*` becomes `pc\..*`, which takes pc.cpp but not
    // pcx.cpp.
    if (kSpecial.find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  const std::regex name(pattern);
  return std::any_of(fs::directory_iterator(folder), fs::directory_iterator(),
                     [&](const fs::directory_entry& e) {
                       return std::regex_match(e.path().filename().string(), name);
                     });
}

bool in_tree(const fs::path& path) {
  return path.filename().string().find('*') != std::string::npos ? matches_a_file(path)
                                                                 : fs::exists(path);
}

}  // namespace

std::vector<std::string> behaviour_table_faults(const fs::path& root) {
  std::vector<std::string> faults;
  const auto rows = table_rows(root / "docs" / "ARCHITECTURE.md", "Where each behaviour lives");
  if (rows.empty()) return {"no table of behaviours in docs/ARCHITECTURE.md"};
  for (const std::vector<std::string>& row : rows) {
    if (row.empty()) continue;
    std::string folder;  // of the name before, with its '/'
    for (const std::string& name : quoted_names(row.back())) {
      const std::string path = name.find('/') == std::string::npos ? folder + name : name;
      // A name ending in '/' becomes the folder itself. Without any '/', rfind gives npos, and
      // npos + 1 wraps to 0, so folder is empty and the next bare name is sought in root.
      folder = path.substr(0, path.rfind('/') + 1);
      if (!in_tree(root / path))
        faults.push_back(path + ": the table of behaviours names it, not in the tree");
    }
  }
  return faults;
}
