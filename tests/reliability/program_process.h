#pragma once
// The real program in a child process: started in a folder with its output going nowhere,
// optionally as an unprivileged user, and waited for.

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

inline constexpr char kProgram[] = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";

// Starts the program with `args` in `folder`, its data folder whether or not it holds an
// options file yet; `unprivileged`: as nobody when we are root.
inline pid_t start_program(const std::string& folder, const std::vector<std::string>& args,
                           bool unprivileged = false) {
  ChildOptions options;
  options.unprivileged = unprivileged;
  std::vector<std::string> all{"-C", "."};
  all.insert(all.end(), args.begin(), args.end());
  return spawn_detached(kProgram, all, folder, options);
}

// The raw wait status.
inline int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

inline bool killed_by_sigkill(int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The note of the save a --dump shows, or "" when its last save was not refused (a refused
// one shows until the next selection); nullopt when the dump shows no menu.
inline std::optional<std::string> save_note_of(const std::string& dump) {
  constexpr std::string_view kBanner = "QUIVELON-V 2.1";
  constexpr std::string_view kNote = "Options not saved: ";
  std::ifstream in(dump, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  if (text.find(kBanner) == std::string::npos) return std::nullopt;
  const std::size_t at = text.find(kNote);
  if (at == std::string::npos) return "";
  const std::size_t from = at + kNote.size();
  std::string note = text.substr(from, text.find('"', from) - from);
  note.erase(note.find_last_not_of(' ') + 1);
  return note;
}
