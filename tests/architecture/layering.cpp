/*
 * Compares the includes and folders of a source tree with the layers table in
 * docs/ARCHITECTURE.md. layers_of turns the table into Layer values, rows_by_folder indexes them
 * by folder and checks that the names in them exist, and sources_by_folder walks the tree.
 * layering_faults then joins the two by folder name, so both sides must spell a folder alike:
 * relative to root, with '/' at the end. Faults are gathered in one shared vector, and a fault
 * does not stop the checks after it.
 */
#include "tests/architecture/layering.h"

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "tests/architecture/doc_table.h"

namespace {

namespace fs = std::filesystem;

constexpr char kTop[] = "./";  // how the table names the top folder

// One row of the table; its folders share the same permissions.
struct Layer {
  std::vector<std::string> folders;  // "platform/terminal/"
  std::set<std::string> allowed;     // folders and single files
  // Lifts the include check for the row's folders; the names in allowed must still exist.
  bool anything = false;
};

// The rows of the table under "## Layers and libraries".
std::vector<Layer> layers_of(const fs::path& doc) {
  std::vector<Layer> layers;
  for (const std::vector<std::string>& row : table_rows(doc, "Layers and libraries")) {
    // Cells 1 and 3 are read below, so a shorter row is passed over.
    if (row.size() < 4) continue;
    Layer layer;
    for (const std::string& name : quoted_names(row[1])) {
      // A name without the closing '/' is not taken as a folder.
      if (name.ends_with('/')) layer.folders.push_back(name);
    }
    for (const std::string& name : quoted_names(row[3])) layer.allowed.insert(name);
    layer.anything = row[3].find("anything") != std::string::npos;
    layers.push_back(layer);
  }
  return layers;
}

// The quoted includes of a source file.
std::vector<std::string> includes_of(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  static const std::regex kInclude(R"re(^\s*#\s*include\s+"([^"]+)")re");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, m, kInclude)) out.push_back(m[1]);
  }
  return out;
}

bool is_cpp(const fs::path& p) {
  static const std::set<std::string> kExtensions = {".cpp", ".h", ".cc", ".c", ".hpp"};
  return kExtensions.contains(p.extension().string());
}

// An executable that starts with "#!"; a seed of a fuzz corpus may start so too, but is no
// program.
bool is_script(const fs::path& p) {
  // Tested first, so files the owner cannot execute are not opened.
  if ((fs::status(p).permissions() & fs::perms::owner_exec) == fs::perms::none) return false;
  std::ifstream in(p, std::ios::binary);
  char start[2] = {};
  // A file shorter than two bytes fails the read and is no script.
  return in.read(start, 2) && start[0] == '#' && start[1] == '!';
}

bool is_source(const fs::path& p) {
  static const std::set<std::string> kExtensions = {".cmake", ".sh", ".bash"};
  return is_cpp(p) || kExtensions.contains(p.extension().string()) ||
         p.filename() == "CMakeLists.txt" || is_script(p);
}

bool is_outside_the_tree(const fs::path& dir) {
  return dir.filename() == ".git" || fs::exists(dir / "CMakeCache.txt");
}

// "platform/terminal/" for root/platform/terminal, kTop for root itself.
std::string folder_name(const fs::path& root, const fs::path& dir) {
  const std::string relative = fs::relative(dir, root).generic_string();
  return relative == "." ? kTop : relative + "/";
}

// Every source of the tree, by the folder it is in.
std::map<std::string, std::vector<fs::path>> sources_by_folder(const fs::path& root) {
  std::map<std::string, std::vector<fs::path>> out;
  fs::recursive_directory_iterator it(root), end;
  for (; it != end; ++it) {
    if (it->is_directory()) {
      // Must be called before the next ++it, which would otherwise descend into the folder. Root
      // itself is not tested, as the iterator yields just what lies below it.
      if (is_outside_the_tree(it->path())) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && is_source(it->path())) {
      out[folder_name(root, it->path().parent_path())].push_back(it->path());
    }
  }
  return out;
}

// A bare name is the including file's own folder's only where the file is there.
bool include_allowed(const fs::path& file, const std::string& include, const std::string& folder,
                     const Layer& layer) {
  // "platform/pc.h" gives "platform/", while a bare "pc.h" gives "/", the mark for having no
  // folder.
  const std::string owner = fs::path(include).parent_path().generic_string() + "/";
  if (owner == "/") return fs::exists(file.parent_path() / include);
  // Folders are compared whole: allowing `platform/` admits "platform/pc.h" but not
  // "platform/terminal/terminal.h", which needs `platform/terminal/` or the file's own name.
  return owner == folder || layer.allowed.contains(owner) || layer.allowed.contains(include);
}

void check_includes(const fs::path& root, const std::string& folder,
                    const std::vector<fs::path>& files, const Layer& layer,
                    std::vector<std::string>& faults) {
  if (layer.anything) return;
  for (const fs::path& file : files) {
    // CMake files and scripts make their folder need a row, but have no includes to check.
    if (!is_cpp(file)) continue;
    for (const std::string& include : includes_of(file)) {
      if (!include_allowed(file, include, folder, layer)) {
        faults.push_back(fs::relative(file, root).generic_string() + " includes " + include +
                         ", which its row does not allow");
      }
    }
  }
}

// Each folder's row; a folder or an allowed name that is not in the tree is a fault.
std::map<std::string, const Layer*> rows_by_folder(const fs::path& root,
                                                   const std::vector<Layer>& layers,
                                                   std::vector<std::string>& faults) {
  // The values point into layers, so that vector must outlive the map and not change meanwhile.
  std::map<std::string, const Layer*> out;
  for (const Layer& layer : layers) {
    for (const std::string& folder : layer.folders) {
      if (!fs::is_directory(root / folder))
        faults.push_back(folder + ": a row names it, not in the tree");
      // emplace keeps the first entry, so a folder in two rows is reported and then checked
      // against the earlier one.
      if (!out.emplace(folder, &layer).second) faults.push_back(folder + ": in two rows");
    }
    for (const std::string& name : layer.allowed) {
      if (!fs::exists(root / name)) faults.push_back(name + ": a row allows it, not in the tree");
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> layering_faults(const fs::path& root) {
  std::vector<std::string> faults;
  const std::vector<Layer> layers = layers_of(root / "docs" / "ARCHITECTURE.md");
  // Without this, a lost or renamed table would show up as a missing row for each source folder.
  if (layers.empty()) return {"no table of layers in docs/ARCHITECTURE.md"};
  const std::map<std::string, const Layer*> rows = rows_by_folder(root, layers, faults);
  for (const auto& [folder, files] : sources_by_folder(root)) {
    // The match is exact: a row for `platform/` does not cover sources in `platform/terminal/`.
    const auto row = rows.find(folder);
    if (row == rows.end()) {
      faults.push_back(folder + ": holds sources, has no row");
      continue;
    }
    check_includes(root, folder, files, *row->second, faults);
  }
  return faults;
}
