#pragma once
// The folder a program takes its files from: -C DIR, and the note for an installed program
// started in a folder that holds none of its files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Enters `dir` before anything else, as `git -C` does, so that relative paths on the same
// command line are taken from it. The reason when it cannot, else empty.
std::string enter_data_dir(const std::string& dir);

// The installed data folder, ../share/quiveopt from the executable's own folder, when it is
// there: only an installed program has one.
std::optional<std::filesystem::path> installed_data_dir();

// What to print after the run when `here` holds none of `names` (in any case): the folder
// looked in, the installed one and how to make a copy of one's own; else empty.
std::string missing_data_note(std::string_view program, const std::filesystem::path& here,
                              const std::filesystem::path& installed,
                              const std::vector<std::string>& names);
