#pragma once
// The folder both programs take their files from, found the same way by each: -C, else the
// current folder when it holds their files, else the user's own data folder, made on the
// first run from the installed one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_fs.h"

// What the search reads from the process, passed in so that a test can give its own.
struct UserPlaces {
  std::filesystem::path current;             // the current folder
  std::optional<std::string> xdg_data_home;  // XDG_DATA_HOME, when set
  std::optional<std::string> home;           // HOME, when set
  std::optional<std::string> passwd_home;    // the home of the passwd entry, when there is one
};
// This process's places.
UserPlaces process_places();

enum class DataFolderSource {
  Given,    // -C
  Current,  // the current folder holds the options file or a picture
  User,     // XDG_DATA_HOME/quiveopt or ~/.local/share/quiveopt
};

struct DataFolder {
  std::filesystem::path path;  // absolute
  DataFolderSource source = DataFolderSource::Given;
  std::string error;  // why there is none (no home to be found); empty when there is
};

// The search: `given` is -C's folder, empty when there is none. Nothing is made.
DataFolder find_data_folder(const std::string& given, const UserPlaces& places);

// The last line of --help: where the search (without -C) finds the folder.
std::string data_folder_help_line(const DataFolder& folder);

// The installed starter files, ../share/quiveopt-starter from the executable's own folder,
// whether or not it is there: only an installed program has one. Never the user's folder,
// so installing again never touches what the user saved.
std::filesystem::path installed_data_dir();

// Puts `folder` in place with a copy of every file of `installed`, all or nothing: the copy
// is filled in a fresh folder beside it (mode 0700) and renamed into place, so a full disk,
// a kill or a second program doing the same leaves no half-filled folder. The missing
// parents are made first (0700), and the copies are 0600. Files go through `fs`; the
// reason when it fails, else empty. Another program's folder that arrives first is taken
// as it is: `made` says whether this call put it there.
std::string make_data_folder(HostFs& fs, const std::filesystem::path& folder,
                             const std::filesystem::path& installed, bool& made);

// The user's own folder, made from `installed` when it is not there yet: the reason when
// it cannot be, else empty; `note` says, in the name of `program`, when it was made.
std::string ensure_user_folder(const std::filesystem::path& folder,
                               const std::filesystem::path& installed, const std::string& program,
                               std::string& note);

// Which of `names` `folder` lacks, whatever their case there.
std::vector<std::string> missing_files(const std::filesystem::path& folder,
                                       const std::vector<std::string>& names);

// What to print after the run when `folder` lacks some of the program's files: what is
// missing and the command that copies them from `installed`.
std::string missing_data_note(std::string_view program, const std::filesystem::path& folder,
                              const std::filesystem::path& installed,
                              const std::vector<std::string>& missing);

// Enters `dir`, as `git -C` does, so that relative paths on the command line are taken from
// it. The reason when it cannot, else empty.
std::string enter_data_dir(const std::string& dir);
