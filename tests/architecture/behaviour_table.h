#pragma once
// docs/ARCHITECTURE.md's table of where each behaviour lives, held against a source tree:
// every file and folder its last column names is there. A bare name is in the folder of
// the name before it in the same cell (`platform/pc.h`, `pc.cpp`); `*` stands for any part
// of a file's name.

#include <filesystem>
#include <string>
#include <vector>

// The names under `root` the table gives that are not in the tree, one line each.
std::vector<std::string> behaviour_table_faults(const std::filesystem::path& root);
