#pragma once
// docs/ARCHITECTURE.md's table of layers held against a source tree. Every folder holding
// a source (C++, CMake or a script) needs a row; every C++ file in a row's folder may
// include its own folder and what the row allows: a folder (every file directly in it) or
// a single file.

#include <filesystem>
#include <string>
#include <vector>

// What in the tree under `root` breaks its table, one line each; empty when it holds.
// Folders holding a CMakeCache.txt (build trees) and .git are not the tree's.
std::vector<std::string> layering_faults(const std::filesystem::path& root);
