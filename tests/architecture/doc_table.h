#pragma once
// The tables of docs/ARCHITECTURE.md as cells, and the names quoted in a cell.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The rows of the tables under the heading "## `section`", each as its cells; the heading
// row and the rule under it left out.
std::vector<std::vector<std::string>> table_rows(const std::filesystem::path& doc,
                                                 std::string_view section);

// The names in backquotes, in their order.
std::vector<std::string> quoted_names(const std::string& cell);
