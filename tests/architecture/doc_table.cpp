/*
 * Picks Markdown tables out of a document line by line, with no state but the current section and
 * the rows so far. Cells come back as raw text, which quoted_names then searches for names.
 */
#include "tests/architecture/doc_table.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace {

// The row must start with '|'. "| a | b |" gives " a " and " b ": spaces stay, and the closing '|'
// adds no empty cell.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream in(row.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) out.push_back(cell);
  return out;
}

}  // namespace

std::vector<std::vector<std::string>> table_rows(const std::filesystem::path& doc,
                                                 std::string_view section) {
  std::ifstream in(doc);
  std::vector<std::vector<std::string>> rows;
  bool in_section = false;
  for (std::string line; std::getline(in, line);) {
    // A "### " heading does not match, so subsections still belong to the section.
    if (line.starts_with("## ")) in_section = line.substr(3) == section;
    if (!in_section || !line.starts_with("|")) continue;
    if (line.starts_with("|---")) {
      if (!rows.empty()) rows.pop_back();  // the heading row above the rule
      continue;
    }
    rows.push_back(cells(line));
  }
  return rows;
}

std::vector<std::string> quoted_names(const std::string& cell) {
  std::vector<std::string> out;
  static const std::regex kName("`([^`]+)`");
  for (std::sregex_iterator it(cell.begin(), cell.end(), kName), end; it != end; ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}
