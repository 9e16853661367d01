// docs/ARCHITECTURE.md's table of layers against the tree: every folder it names exists,
// and every source in a folder includes only its own folder and what its row allows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build passes the root of the tree in as a macro; the table's folder names are taken from
// there.
const fs::path kSource = QUIVEOPT_SOURCE_DIR;

// One row of the table. The names are compared as whole strings, so a folder has to keep its
// closing slash.
struct Layer {
  std::vector<std::string> folders;  // "platform/terminal/"
  std::set<std::string> allowed;     // folders and single files
  bool anything = false;
};

std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  // Dropping the leading bar puts the first cell at index 0. "| A | `a/` | x | `b/` |" gives four
  // cells, as nothing follows the last bar. The row must not be empty, which the caller's test for
  // a leading bar ensures.
  std::stringstream in(row.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) out.push_back(cell);
  return out;
}

std::vector<std::string> quoted_names(const std::string& cell) {
  std::vector<std::string> out;
  static const std::regex kName("`([^`]+)`");
  for (std::sregex_iterator it(cell.begin(), cell.end(), kName), end; it != end; ++it) {
    // Group 1 is the name without its backticks.
    out.push_back((*it)[1]);
  }
  return out;
}

// The rows of the table under "## Layers and libraries".
std::vector<Layer> layers_of(const fs::path& doc) {
  std::ifstream in(doc);
  std::vector<Layer> layers;
  bool in_section = false;
  for (std::string line; std::getline(in, line);) {
    // The next "## " heading ends the section. A "### " heading does not match, so a table below
    // one still counts.
    if (line.starts_with("## ")) in_section = line == "## Layers and libraries";
    if (!in_section || !line.starts_with("|") || line.starts_with("|---")) continue;
    const std::vector<std::string> row = cells(line);
    // The fourth cell is read below, so shorter rows are skipped too.
    if (row.size() < 4 || row[1].find('`') == std::string::npos) continue;  // the heading
    Layer layer;
    for (const std::string& name : quoted_names(row[1])) {
      // A name without a closing slash is left out here, so single files in this cell are not
      // checked.
      if (name.ends_with('/')) layer.folders.push_back(name);
    }
    for (const std::string& name : quoted_names(row[3])) layer.allowed.insert(name);
    // The word anywhere in the fourth cell lifts the include check for the whole row.
    layer.anything = row[3].find("anything") != std::string::npos;
    layers.push_back(layer);
  }
  return layers;
}

// The quoted includes of a source file.
std::vector<std::string> includes_of(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  // Includes in angle brackets do not match, so system and library headers are not judged. The
  // anchor also passes over an include behind a comment sign.
  static const std::regex kInclude(R"re(^\s*#\s*include\s+"([^"]+)")re");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, m, kInclude)) out.push_back(m[1]);
  }
  return out;
}

bool is_source(const fs::path& p) {
  return p.extension() == ".cpp" || p.extension() == ".h";
}

TEST(Architecture, EveryFolderOfTheTableExistsAndIncludesOnlyWhatItsRowAllows) {
  const std::vector<Layer> layers = layers_of(kSource / "docs" / "ARCHITECTURE.md");
  // With no rows the loops below would run zero times and the test would pass without checking
  // anything.
  ASSERT_FALSE(layers.empty()) << "no table of layers in docs/ARCHITECTURE.md";
  for (const Layer& layer : layers) {
    for (const std::string& folder : layer.folders) {
      SCOPED_TRACE(folder);
      // Stops the test here, as listing a missing folder below would throw.
      ASSERT_TRUE(fs::is_directory(kSource / folder)) << "named but not in the tree";
      if (layer.anything) continue;
      // Subfolders are not entered: "platform/terminal/" is checked only if the table names it
      // itself.
      for (const fs::directory_entry& e : fs::directory_iterator(kSource / folder)) {
        if (!e.is_regular_file() || !is_source(e.path())) continue;
        for (const std::string& include : includes_of(e.path())) {
          // "platform/pc.h" gives "platform/". A bare "menu.h" gives "/", which counts as the
          // file's own folder.
          const std::string owner = fs::path(include).parent_path().string() + "/";
          const bool own = owner == "/" || owner == folder;
          // A row can allow a whole folder or one header by its full path; allowing "platform/"
          // does not cover "platform/testing/".
          EXPECT_TRUE(own || layer.allowed.contains(owner) || layer.allowed.contains(include))
              << e.path().filename().string() << " includes " << include;
        }
      }
    }
  }
}

}  // namespace
