#pragma once
// The walk from a folder to a file one name at a time, never letting the host follow a
// symbolic link: a link is taken only when the user running owns it, or when it and what
// it names have one owner (such a link gives nobody more than its owner has already). The
// file's folder stays open, so a save can look at the name again and replace it there.

#include <string>
#include <vector>

#include "platform/host_fs.h"

// Why a walk stopped where the host itself would have gone on.
enum class WalkRefusal {
  None,
  ForeignLink,  // another user's link to what is not theirs
  NotRegular,   // a FIFO, device or socket where the file should be
};

// A file's folder, held open, and what was under the file's name when it was looked at.
class HeldName {
 public:
  HeldName() = default;
  ~HeldName() { release(); }
  HeldName(const HeldName&) = delete;
  HeldName& operator=(const HeldName&) = delete;

  bool held() const { return folder_fd_ >= 0; }
  int folder_fd() const { return folder_fd_; }
  const std::string& folder() const { return folder_; }
  const std::string& name() const { return name_; }
  std::string path() const;
  // Whether a regular file was there, or nothing.
  bool exists() const { return exists_; }
  // Whether `now`, what the name holds now, is still what was found.
  bool same_as(const HostStat& now) const;
  // The name a file not there yet is made by: the same name in another case.
  void spell_absent(std::string name) { name_ = std::move(name); }
  void release();

 private:
  friend class PathWalk;
  HostFs* fs_ = nullptr;
  int folder_fd_ = -1;
  std::string folder_;
  std::string name_;
  bool exists_ = false;
  HostStat found_;
};

// How a walk ended: error 0 with the name held, or the errno of the step that failed (and
// that step), or a refusal (whose error is EACCES, as the host gives a file it refuses).
struct WalkEnd {
  int error = 0;
  HostOp op = HostOp::Open;
  WalkRefusal refusal = WalkRefusal::None;
  int file_fd = -1;  // the file opened for reading, when asked for and there
  bool ok() const { return error == 0; }
};

// Walks `names` from the folder `start` (opened as it is: the user's own choice) to the
// last one, the file, which is held. `open_flags` >= 0: the file, when there, is also
// opened with them (and O_NONBLOCK, O_NOCTTY, O_CLOEXEC, O_NOFOLLOW) and looked at
// through its descriptor. A missing file is no error; a directory there is EISDIR.
WalkEnd walk_to_file(HostFs& fs, const std::string& start, const std::vector<std::string>& names,
                     int open_flags, HeldName& held);
